// The command-line renderer's PNG against its BMP of the same picture, measured in the same
// run: a whole picture painted by the fast engine and written in bands, as dappleorb-render
// does it, into memory instead of a file. tools/bench runs this and prints the ratios.
//
// Names: <encoder>/<threads>/<width>x<height>/s<step>/n<seeds>, threads "1", "2" or "all" (the
// processors the process may use), the encoder one of
//   bmp       depth 32, the band's rows converted on the painting threads;
//   bmprows   depth 32 row by row on the writing thread, as the renderer used to write them;
//   png       the default level (zlib's deflate);
//   png1      level 1, the fastest deflate.
#include "export/bmp_writer.h"
#include "export/encoder.h"
#include "export/memory_stream.h"
#include "render/banding.h"
#include "render/painter.h"
#include "threads/usable_processors.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace dappleorb;

// The bitmap as it was written before its rows were converted on the threads: row by row on the
// writing thread.
class RowByRowBmpEncoder : public RowEncoder {
  public:
    RowByRowBmpEncoder(OutputStream& out, std::int32_t width, std::int32_t height)
        : writer_(out, width, height, 32) {}
    bool bottomUp() const override { return true; }
    void writeRow(const ColourValue* pixels) override { writer_.writeRow(pixels); }
    void writeBand(ColourValue* pixels, std::int32_t, std::int32_t rows) override {
        writer_.writeBand(pixels, rows);
    }
    void finish() override { writer_.finish(); }

  private:
    BmpRowWriter writer_;
};

enum class Encoder { Bmp, BmpRows, Png, PngFast };

const char* nameOf(Encoder encoder) {
    switch (encoder) {
    case Encoder::Bmp:
        return "bmp";
    case Encoder::BmpRows:
        return "bmprows";
    case Encoder::Png:
        return "png";
    case Encoder::PngFast:
        return "png1";
    }
    return "";
}

std::unique_ptr<RowEncoder> makeEncoder(Encoder encoder, OutputStream& out, std::int32_t width,
                                        std::int32_t height, unsigned threads) {
    switch (encoder) {
    case Encoder::Bmp:
        return makeBmpEncoder(out, width, height, 32, threads);
    case Encoder::BmpRows:
        return std::make_unique<RowByRowBmpEncoder>(out, width, height);
    case Encoder::Png:
        return makePngEncoder(out, width, height, kDefaultPngCompression, threads);
    case Encoder::PngFast:
        return makePngEncoder(out, width, height, 1, threads);
    }
    return nullptr;
}

void registerCase(Encoder encoder, unsigned threads, std::int32_t width, std::int32_t height,
                  std::int32_t step, std::int32_t seeds) {
    RandomSource random(20261221);
    const DrawJob job = prepareDraw(width, height, step, seeds, ChannelPositions{1, 4, 2}, random);
    const std::string name = std::string(nameOf(encoder)) + "/" +
                             (threads == 0 ? "all" : std::to_string(threads)) + "/" +
                             std::to_string(width) + "x" + std::to_string(height) + "/s" +
                             std::to_string(step) + "/n" + std::to_string(seeds);
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) {
            // Keeps the bytes, as a file in the page cache would, in memory reused from run to
            // run.
            MemoryStream sink;
            const unsigned used = threads == 0 ? usableProcessorCount() : threads;
            for (auto _ : state) {
                sink.clear();
                const auto painter = makePainter(Engine::Fast, job, width, height, used);
                const auto encoding = makeEncoder(encoder, sink, width, height, used);
                renderInBands(*painter, width, height, bandRowsFor(width, height, step), *encoding,
                              used, [](std::uint64_t) {});
            }
            state.counters["file_bytes"] = static_cast<double>(sink.bytes().size());
        })
        ->MinTime(0.5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A 4K wallpaper: smooth shades at step 1, flat blocks at the default step.
    for (const auto& [step, seeds] : {std::pair{1, 99}, std::pair{3, 3}}) {
        for (const unsigned threads : {1u, 2u, 0u}) {
            for (const Encoder encoder :
                 {Encoder::Bmp, Encoder::BmpRows, Encoder::Png, Encoder::PngFast}) {
                registerCase(encoder, threads, 3840, 2160, step, seeds);
            }
        }
    }
    benchmark::AddCustomContext("processors", std::to_string(usableProcessorCount()));
    benchmark::AddCustomContext("PNG deflate", pngDeflateName());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
