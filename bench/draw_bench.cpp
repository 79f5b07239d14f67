// The fast engine against its two baselines, measured in the same run: the reference walk and a
// floor pass that writes every pixel of the same picture once with a colour from a trivial
// function. tools/bench runs this and prints the ratios.
//
// Names: <engine>/<width>x<height>/s<step>/n<seeds>, the engines being "reference", "fast1"
// (one thread), "fast2" (two threads), "fastall" (all hardware threads), "floor" and "window"
// (one whole Draw of the window's largest picture, from the click to the finished picture).
#include "draw_fast.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

using namespace dappleorb;

DrawJob jobFor(std::int32_t width, std::int32_t height, std::int32_t step, std::int32_t seeds) {
    RandomSource random(20261221);
    return prepareDraw(width, height, step, seeds, ChannelPositions{1, 4, 2}, random);
}

std::string caseName(const char* engine, std::int32_t width, std::int32_t height, std::int32_t step,
                     std::int32_t seeds) {
    return std::string(engine) + "/" + std::to_string(width) + "x" + std::to_string(height) + "/s" +
           std::to_string(step) + "/n" + std::to_string(seeds);
}

void registerCase(std::int32_t width, std::int32_t height, std::int32_t step, std::int32_t seeds,
                  bool withReference) {
    const DrawJob job = jobFor(width, height, step, seeds);
    const double blocks = static_cast<double>(blockCount(width, height, step));
    if (withReference) {
        auto* reference =
            benchmark::RegisterBenchmark(caseName("reference", width, height, step, seeds).c_str(),
                                         [job, width, height](benchmark::State& state) {
                                             Picture picture(width, height);
                                             for (auto _ : state) {
                                                 drawReference(job, picture, nullptr);
                                                 benchmark::DoNotOptimize(picture.pixels().data());
                                             }
                                         });
        // About a second per walk at the largest case: one walk per repetition is enough.
        const double distances = blocks * seeds;
        if (distances > 2e7) {
            reference->Iterations(1);
        } else {
            reference->MinTime(0.3);
        }
        reference->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    const struct {
        const char* name;
        unsigned threads;
    } variants[] = {{"fast1", 1}, {"fast2", 2}, {"fastall", 0}};
    for (const auto& variant : variants) {
        const unsigned threads = variant.threads;
        benchmark::RegisterBenchmark(caseName(variant.name, width, height, step, seeds).c_str(),
                                     [job, width, height, threads](benchmark::State& state) {
                                         Picture picture(width, height);
                                         for (auto _ : state) {
                                             drawFast(job, picture, nullptr, threads);
                                             benchmark::DoNotOptimize(picture.pixels().data());
                                         }
                                     })
            ->MinTime(0.3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void registerFloor(std::int32_t width, std::int32_t height) {
    benchmark::RegisterBenchmark(caseName("floor", width, height, 1, 0).c_str(),
                                 [width, height](benchmark::State& state) {
                                     Picture picture(width, height);
                                     for (auto _ : state) {
                                         for (std::int32_t y = 0; y < height; ++y) {
                                             TColor* row = picture.row(y);
                                             for (std::int32_t x = 0; x < width; ++x) {
                                                 row[x] =
                                                     static_cast<TColor>(x * 3 + y * 5) & 0xFFFFFF;
                                             }
                                         }
                                         benchmark::DoNotOptimize(picture.pixels().data());
                                         benchmark::ClobberMemory();
                                     }
                                 })
        ->MinTime(0.3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// What the window does between the click and the finished picture, without the display: a new
// white picture, the coefficients and seeds, and the walk on all threads with a progress sink.
void registerWindowDraw(std::int32_t step, std::int32_t seeds) {
    struct CountingProgress : DrawProgress {
        std::int64_t calls = 0;
        void setPosition(std::int64_t) override { ++calls; }
        void setMaximum(std::int64_t) override { ++calls; }
    };
    benchmark::RegisterBenchmark(
        caseName("window", 704, 600, step, seeds).c_str(),
        [step, seeds](benchmark::State& state) {
            RandomSource random(4);
            CountingProgress progress;
            for (auto _ : state) {
                Picture picture(704, 600);
                const DrawJob job = prepareDraw(704, 600, step, seeds, {1, 4, 2}, random);
                drawFast(job, picture, &progress);
                benchmark::DoNotOptimize(picture.pixels().data());
            }
            state.SetLabel(
                "progress calls per Draw: " +
                std::to_string(progress.calls / std::max<std::int64_t>(1, state.iterations())));
        })
        ->MinTime(0.3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The largest picture area of the window.
    registerFloor(704, 600);
    for (const std::int32_t step : {1, 3, 9}) {
        for (const std::int32_t seeds : {1, 3, 99}) {
            registerCase(704, 600, step, seeds, true);
        }
    }
    registerWindowDraw(3, 3); // the window's initial settings
    registerWindowDraw(1, 99);
    // A 4K picture from the command-line renderer: how the cost grows with the seed count.
    registerFloor(3840, 2160);
    for (const std::int32_t seeds : {99, 1000, 10000}) {
        registerCase(3840, 2160, 1, seeds, false);
    }
    benchmark::AddCustomContext("hardware threads",
                                std::to_string(std::thread::hardware_concurrency()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
