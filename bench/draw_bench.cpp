// The fast engine against its two baselines, measured in the same run: the reference walk and a
// floor pass that writes every pixel of the same picture once with a colour from a trivial
// function. tools/bench runs this and prints the ratios.
//
// Names: <engine>/<width>x<height>/s<step>/n<seeds>, the engines being "reference", "fast1"
// (one thread), "fast2" (two threads), "fastall" (all hardware threads), "floor", "window"
// (one whole Draw of the window's largest picture, from the click to the finished picture),
// "region" and "regionbase" (a region of a huge picture and the plain picture of its size), and
// "tileable" and "plain" (the same picture with and without wrapping), these on one thread or all,
// and "copies", "distinct" and "copiesref" (many copies of a few seeds, the seeds once each, and
// the reference walk of the copies far off the picture).
#include "draw_fast.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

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

// The fast engine painting the job's whole picture on the given threads (0: all).
void registerFastPaint(const std::string& name, const DrawJob& job, std::int32_t width,
                       std::int32_t height, unsigned threads) {
    benchmark::RegisterBenchmark(name.c_str(),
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
        registerFastPaint(caseName(variant.name, width, height, step, seeds), job, width, height,
                          variant.threads);
    }
}

void registerFloor(std::int32_t width, std::int32_t height) {
    benchmark::RegisterBenchmark(caseName("floor", width, height, 1, 0).c_str(),
                                 [width, height](benchmark::State& state) {
                                     Picture picture(width, height);
                                     for (auto _ : state) {
                                         for (std::int32_t y = 0; y < height; ++y) {
                                             ColourValue* row = picture.row(y);
                                             for (std::int32_t x = 0; x < width; ++x) {
                                                 row[x] = static_cast<ColourValue>(x * 3 + y * 5) &
                                                          0xFFFFFF;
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

// A 1920 x 1080 region of a 100000 x 100000 picture against the plain 1920 x 1080 picture: the
// plain picture's seeds are placed in the region, and the given number more over the whole huge
// picture, so that the region holds the same bubbles as the plain picture. Named
// "region<threads>" and "regionbase<threads>".
void registerRegion(std::int32_t seeds, unsigned threads) {
    constexpr std::int32_t kWidth = 1920;
    constexpr std::int32_t kHeight = 1080;
    constexpr std::int32_t kSide = 100000;
    constexpr std::int32_t kLeft = 61234;
    constexpr std::int32_t kTop = 38765;
    const DrawJob plain = jobFor(kWidth, kHeight, 1, seeds);
    DrawJob huge = jobFor(kSide, kSide, 1, seeds);
    for (const SeedPoint& seed : plain.seeds) {
        huge.seeds.push_back(seedAt(load(seed.x) + Extended::fromInt(kLeft),
                                    load(seed.y) + Extended::fromInt(kTop)));
    }
    const std::string suffix = threads == 1 ? "1" : "all";
    benchmark::RegisterBenchmark(
        caseName(("regionbase" + suffix).c_str(), kWidth, kHeight, 1, seeds).c_str(),
        [plain, threads](benchmark::State& state) {
            for (auto _ : state) {
                Picture picture(kWidth, kHeight);
                drawFast(plain, picture, nullptr, threads);
                benchmark::DoNotOptimize(picture.pixels().data());
            }
        })
        ->MinTime(0.3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        caseName(("region" + suffix).c_str(), kWidth, kHeight, 1, seeds).c_str(),
        [huge, threads](benchmark::State& state) {
            for (auto _ : state) {
                std::vector<ColourValue> pixels(std::size_t{kWidth} * kHeight);
                drawFastRegion(huge, kSide, kSide, PictureRegion{kLeft, kTop, kWidth, kHeight},
                               pixels.data(), threads);
                benchmark::DoNotOptimize(pixels.data());
            }
        })
        ->MinTime(0.3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The same picture painted to tile and plain: "tileable<threads>" and "plain<threads>".
void registerTileable(std::int32_t width, std::int32_t height, std::int32_t step,
                      std::int32_t seeds, unsigned threads) {
    const std::string suffix = threads == 1 ? "1" : "all";
    for (const bool tileable : {false, true}) {
        DrawJob job = jobFor(width, height, step, seeds);
        job.tileable = tileable;
        const std::string engine = (tileable ? "tileable" : "plain") + suffix;
        registerFastPaint(caseName(engine.c_str(), width, height, step, seeds), job, width, height,
                          threads);
    }
}

// Seeds laid out against the engine: `copies` of each of the job's seeds, painted by the fast
// engine ("copies<threads>"), against the job itself ("distinct<threads>"), which the copies
// must cost no more than; and the reference walk of the copies ("copiesref") where far-off
// seeds (at = the offset added to every seed) hand the fast engine the walk.
void registerCopies(std::int32_t width, std::int32_t height, std::int32_t seeds,
                    std::int32_t copies, double at, unsigned threads) {
    DrawJob distinct = jobFor(width, height, 1, seeds);
    for (SeedPoint& seed : distinct.seeds) {
        seed = seedAt(load(seed.x) + Extended::fromDouble(at),
                      load(seed.y) + Extended::fromDouble(at));
    }
    DrawJob copied = distinct;
    copied.seeds.clear();
    for (std::int32_t copy = 0; copy < copies; ++copy) {
        copied.seeds.insert(copied.seeds.end(), distinct.seeds.begin(), distinct.seeds.end());
    }
    std::string suffix = threads == 1 ? "1" : "all";
    if (at != 0) {
        suffix += "far";
    }
    // Named by the seeds and their copies: n<seeds>x<copies>.
    const std::string layout = std::string("x").append(std::to_string(copies));
    registerFastPaint(caseName(("distinct" + suffix).c_str(), width, height, 1, seeds) + layout,
                      distinct, width, height, threads);
    registerFastPaint(caseName(("copies" + suffix).c_str(), width, height, 1, seeds) + layout,
                      copied, width, height, threads);
    if (at != 0 && threads != 1) {
        benchmark::RegisterBenchmark(
            (caseName("copiesref", width, height, 1, seeds) + layout).c_str(),
            [copied, width, height](benchmark::State& state) {
                Picture picture(width, height);
                for (auto _ : state) {
                    drawReference(copied, picture, nullptr);
                    benchmark::DoNotOptimize(picture.pixels().data());
                }
            })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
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
    // Regions cost what their own size costs; tiling costs little over the plain picture.
    for (const unsigned threads : {1u, 0u}) {
        for (const std::int32_t seeds : {99, 1000}) {
            registerRegion(seeds, threads);
            registerTileable(1920, 1080, 1, seeds, threads);
        }
        registerTileable(702, 600, 3, 3, threads);
        registerTileable(3840, 2160, 1, 10000, threads);
    }
    // Identical seeds cost what one of each costs, near the picture and far off it.
    for (const unsigned threads : {1u, 0u}) {
        registerCopies(2000, 2000, 1, 100000, 0, threads);
        registerCopies(2000, 2000, 10, 10000, 0, threads);
        registerCopies(704, 600, 1, 100, 1e30, threads);
    }
    benchmark::AddCustomContext("hardware threads",
                                std::to_string(std::thread::hardware_concurrency()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
