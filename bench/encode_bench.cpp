// The command-line renderer's PNG against its BMP of the same picture, measured in the same
// run: a whole picture painted by the fast engine and written in bands, as dappleorb-render
// does it, into memory instead of a file. tools/bench runs this and prints the ratios.
//
// Names: <format><threads>/<width>x<height>/s<step>/n<seeds>, the format "bmp" (depth 32) or
// "png" (the default level) and threads "1", "2" or "all".
#include "banding.h"
#include "encoder.h"
#include "memory_stream.h"
#include "painter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace dappleorb;
using namespace dappleorb::cli;

void registerCase(OutputFormat format, unsigned threads, std::int32_t width, std::int32_t height,
                  std::int32_t step, std::int32_t seeds) {
    RandomSource random(20261221);
    const DrawJob job = prepareDraw(width, height, step, seeds, ChannelPositions{1, 4, 2}, random);
    const std::string name = std::string(format == OutputFormat::Png ? "png" : "bmp") +
                             (threads == 0 ? "all" : std::to_string(threads)) + "/" +
                             std::to_string(width) + "x" + std::to_string(height) + "/s" +
                             std::to_string(step) + "/n" + std::to_string(seeds);
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) {
            // Keeps the bytes, as a file in the page cache would, in memory reused from run to
            // run.
            MemoryStream sink;
            const unsigned used = threads == 0 ? std::thread::hardware_concurrency() : threads;
            for (auto _ : state) {
                sink.clear();
                const auto painter = makePainter(Engine::Fast, job, width, height, used);
                const auto encoder =
                    format == OutputFormat::Png
                        ? makePngEncoder(sink, width, height, kDefaultPngCompression, used)
                        : makeBmpEncoder(sink, width, height, 32);
                renderInBands(*painter, width, height, bandRowsFor(width, height, step), *encoder,
                              [](std::uint64_t) {});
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
            registerCase(OutputFormat::Bmp, threads, 3840, 2160, step, seeds);
            registerCase(OutputFormat::Png, threads, 3840, 2160, step, seeds);
        }
    }
    benchmark::AddCustomContext("hardware threads",
                                std::to_string(std::thread::hardware_concurrency()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
