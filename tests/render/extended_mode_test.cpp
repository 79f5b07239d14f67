#include "draw.h"
#include "draw_fast.h"
#include "extended_mode.h"
#include "parallel.h"

#include "job_with.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace dappleorb {
namespace {

// A job whose picture depends on every rounding: seeds at random reals, all three channels in use.
[[maybe_unused]] DrawJob busyJob(std::int32_t width, std::int32_t height) {
    RandomSource random(20261221);
    return prepareDraw(width, height, 2, 7, ChannelPositions{2, 4, 5}, random);
}

struct Rendering {
    Picture whole;
    std::vector<ColourValue> band;
    std::vector<ColourValue> region;
    friend bool operator==(const Rendering&, const Rendering&) = default;
};

constexpr std::int32_t kWidth = 61;
constexpr std::int32_t kHeight = 47;

[[maybe_unused]] Rendering render(const DrawJob& job) {
    Rendering out{Picture(kWidth, kHeight),
                  std::vector<ColourValue>(static_cast<std::size_t>(kWidth) * 20),
                  std::vector<ColourValue>(std::size_t{30} * 20)};
    drawReference(job, out.whole, nullptr);
    drawReferenceBand(job, kWidth, kHeight, 13, 33, out.band.data());
    drawReferenceRegion(job, kWidth, kHeight, PictureRegion{5, 7, 30, 20}, out.region.data());
    return out;
}

// Runs work on a new std::thread and waits for it, so that no mode change outlives the test.
template <typename Work> void onNewThread(Work work) {
    std::thread(work).join();
}

#if DAPPLEORB_X87_MODE

// Precision and rounding fields of the control word, for the modes other code could leave a
// thread in.
constexpr std::uint16_t k53BitsUpwards = 0x0200 | 0x0800;
constexpr std::uint16_t k24BitsDownwards = 0x0000 | 0x0400;

// The thread's control word with another precision and rounding, exception masks unchanged.
std::uint16_t withMode(std::uint16_t word, std::uint16_t precisionAndRounding) {
    return static_cast<std::uint16_t>((word & ~kX87PrecisionAndRounding) | precisionAndRounding);
}

// 53-bit precision and rounding upwards.
std::uint16_t foreignMode(std::uint16_t word) {
    return withMode(word, k53BitsUpwards);
}

// Kept out of the compiler's sight, so that each square below is formed at run time, in the
// mode of the moment, and not once for all of them.
volatile long double gOnePlusTwoToMinus30 = 1.0L + 0x1.0p-30L;
volatile long double gOnePlusTwoToMinus63 = 1.0L + 0x1.0p-63L;

Extended square(const volatile long double& value) {
    const Extended x = Extended::fromNative(value);
    return x * x;
}

// In whatever mode the calling thread is, the scope gives full, to-nearest rounding and then
// gives the thread its mode back, exception masks included.
void expectScopeRoundsToTheFullSignificandToNearest() {
    const std::uint16_t before = x87ControlWord();
    // (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60 needs 61 bits; 53 lose the last term.
    const Extended exactSquare = Extended::fromNative(1.0L + 0x1.0p-29L + 0x1.0p-60L);
    // (1 + 2^-63)^2 = 1 + 2^-62 + 2^-126: to nearest 1 + 2^-62, upwards one step more.
    const Extended nearestSquare = Extended::fromNative(1.0L + 0x1.0p-62L);
    {
        const ExtendedModeScope scope;
        EXPECT_EQ(square(gOnePlusTwoToMinus30), exactSquare);
        EXPECT_EQ(square(gOnePlusTwoToMinus63), nearestSquare);
        EXPECT_EQ(x87ControlWord() & 0x003F, before & 0x003F) << "the exception masks changed";
    }
    EXPECT_EQ(x87ControlWord(), before);
}

TEST(ExtendedMode, ScopeRoundsToTheFullSignificandToNearestAndRestoresTheThreadsMode) {
    onNewThread([] {
        setX87ControlWord(foreignMode(x87ControlWord()));
        ASSERT_FALSE(square(gOnePlusTwoToMinus30) ==
                     Extended::fromNative(1.0L + 0x1.0p-29L + 0x1.0p-60L))
            << "the foreign mode did not take";
        expectScopeRoundsToTheFullSignificandToNearest();
    });
}

#ifdef _WIN32
// Windows starts a thread of its own making (CreateThread, as Qt's thread pool does) at 53-bit
// precision, unlike std::thread, whose start-up MinGW's run-time resets.
// A thread's start routine follows the system's calling convention, which on 32-bit Windows is
// not the one a lambda converts to.
DWORD WINAPI checkScopeOnWindowsThread(LPVOID) {
    expectScopeRoundsToTheFullSignificandToNearest();
    return 0;
}

TEST(ExtendedMode, ScopeWorksOnAThreadThatWindowsStarted) {
    HANDLE thread = CreateThread(nullptr, 0, checkScopeOnWindowsThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
#endif

TEST(ExtendedMode, DrawPaintsTheSamePictureWhateverModeItsThreadWasIn) {
    const DrawJob job = busyJob(kWidth, kHeight);
    Rendering expected;
    onNewThread([&] { expected = render(job); });
    Rendering inForeignMode;
    std::uint16_t after = 0;
    std::uint16_t foreign = 0;
    onNewThread([&] {
        foreign = foreignMode(x87ControlWord());
        setX87ControlWord(foreign);
        inForeignMode = render(job);
        after = x87ControlWord();
    });
    EXPECT_TRUE(inForeignMode == expected);
    EXPECT_EQ(after, foreign) << "the Draw did not give its thread its own mode back";
}

// The fast engine's entry points, each painting the whole picture, from a thread in a foreign
// mode, on one thread and on several: the same picture as the reference walk painted in the
// proper mode, and the calling thread's mode given back.
struct FastEntryPoint {
    const char* name;
    std::function<Picture(const DrawJob&, std::int32_t, std::int32_t, unsigned)> paint;
};

const FastEntryPoint kFastEntryPoints[] = {
    {"drawFast",
     [](const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads) {
         Picture picture(width, height);
         drawFast(job, picture, nullptr, threads);
         return picture;
     }},
    {"drawFastBand",
     [](const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads) {
         Picture picture(width, height);
         if (height > 0) {
             drawFastBand(job, width, height, 0, height, picture.row(0), threads);
         }
         return picture;
     }},
    {"FastDrawPlan::paint",
     [](const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads) {
         const FastDrawPlan plan(job, width, height);
         Picture picture(width, height);
         plan.paint(picture, nullptr, threads);
         return picture;
     }},
    {"FastDrawPlan::paintBand",
     [](const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads) {
         const FastDrawPlan plan(job, width, height);
         Picture picture(width, height);
         // In two bands, so that a band that starts inside the picture is covered too.
         const std::int32_t middle = height / 2;
         plan.paintBand(0, middle, picture.row(0), threads);
         if (middle < height) {
             plan.paintBand(middle, height, picture.row(middle), threads);
         }
         return picture;
     }},
    {"drawFastRegion",
     [](const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads) {
         Picture picture(width, height);
         if (height > 0) {
             drawFastRegion(job, width, height, wholePicture(width, height), picture.row(0),
                            threads);
         }
         return picture;
     }},
};

SeedPoint seedOf(double x, double y) {
    return dappleorb::seedAt(Extended::fromDouble(x), Extended::fromDouble(y));
}

struct ModeCase {
    const char* name;
    DrawJob job;
    std::int32_t width;
    std::int32_t height;
};

// Pictures whose shades fall on exact ties, which only the extended path decides: along a row
// through a seed at a half-integer x the distances are half-integers, and at channel 1 so is
// every shade.
std::vector<ModeCase> modeCases() {
    std::vector<ModeCase> cases;
    cases.push_back(
        {"ties along one row",
         testing::jobWith(1, {seedOf(0.5, 0), seedOf(200, 300)}, ChannelPositions{1, 1, 1}), 300,
         3});
    // Many such rows and seeds, so that the work is shared out in many items.
    std::vector<SeedPoint> rowsOfTies;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 8; ++column) {
            rowsOfTies.push_back(seedOf(0.5 + 150.0 * column, 60.0 * row));
        }
    }
    cases.push_back({"ties in many items",
                     testing::jobWith(1, rowsOfTies, ChannelPositions{1, 1, 1}), 1200, 200});
    RandomSource random(20261222);
    cases.push_back({"random seeds, step 3",
                     prepareDraw(400, 300, 3, 40, ChannelPositions{2, 4, 5}, random), 400, 300});
    return cases;
}

std::int64_t differingPixels(const Picture& a, const Picture& b) {
    std::int64_t count = 0;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        for (std::int32_t x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

TEST(ExtendedMode, FastEnginePaintsTheReferencePictureWhateverModeItsThreadWasIn) {
    const struct {
        const char* name;
        std::uint16_t precisionAndRounding;
    } modes[] = {{"53 bits, upwards", k53BitsUpwards}, {"24 bits, downwards", k24BitsDownwards}};
    for (const ModeCase& c : modeCases()) {
        Picture expected;
        onNewThread([&] {
            expected = Picture(c.width, c.height);
            drawReference(c.job, expected, nullptr);
        });
        for (const auto& mode : modes) {
            for (const FastEntryPoint& entry : kFastEntryPoints) {
                for (const unsigned threads : {1u, 4u}) {
                    Picture actual;
                    std::uint16_t foreign = 0;
                    std::uint16_t after = 0;
                    onNewThread([&] {
                        foreign = withMode(x87ControlWord(), mode.precisionAndRounding);
                        setX87ControlWord(foreign);
                        actual = entry.paint(c.job, c.width, c.height, threads);
                        after = x87ControlWord();
                    });
                    const std::string what = std::string(c.name) + ", " + entry.name + ", " +
                                             mode.name + ", " + std::to_string(threads) +
                                             " thread(s)";
                    EXPECT_EQ(differingPixels(actual, expected), 0) << what;
                    EXPECT_EQ(after, foreign) << what << ": the thread's mode was not given back";
                }
            }
        }
    }
}

// The helper threads of a parallel run hold the mode for their items, even where they were
// started from a caller in a foreign mode; the caller's own items run in the caller's mode.
TEST(ExtendedMode, EveryWorkItemOfAParallelRunIsInTheExtendedMode) {
    constexpr unsigned kThreads = 48; // more than any other test asks for, so that threads start
    std::mutex mutex;
    std::vector<std::uint16_t> modesSeen;
    std::vector<unsigned> workers;
    std::uint16_t foreign = 0;
    std::uint16_t after = 0;
    onNewThread([&] {
        foreign = foreignMode(x87ControlWord());
        setX87ControlWord(foreign);
        std::atomic<unsigned> started{0};
        runParallel(
            kThreads, kThreads,
            [&](std::size_t, unsigned worker) {
                {
                    std::lock_guard lock(mutex);
                    modesSeen.push_back(x87ControlWord() & kX87PrecisionAndRounding);
                    workers.push_back(worker);
                }
                // Hold every thread's first item until all have one, so that each takes part.
                ++started;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (started.load() < kThreads && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
            },
            [] {});
        after = x87ControlWord();
    });
    ASSERT_EQ(modesSeen.size(), kThreads);
    int onHelpers = 0;
    for (std::size_t i = 0; i < modesSeen.size(); ++i) {
        if (workers[i] == 0) {
            EXPECT_EQ(modesSeen[i], foreign & kX87PrecisionAndRounding);
            continue;
        }
        ++onHelpers;
        EXPECT_EQ(modesSeen[i], kX87ExtendedToNearest) << "an item on worker " << workers[i];
    }
    EXPECT_GT(onHelpers, 0) << "no helper thread took part";
    EXPECT_EQ(after, foreign) << "the run did not give its caller's mode back";
}

#endif

} // namespace
} // namespace dappleorb
