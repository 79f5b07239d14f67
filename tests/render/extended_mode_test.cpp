#include "draw.h"
#include "extended_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    std::vector<TColor> band;
    friend bool operator==(const Rendering&, const Rendering&) = default;
};

constexpr std::int32_t kWidth = 61;
constexpr std::int32_t kHeight = 47;

[[maybe_unused]] Rendering render(const DrawJob& job) {
    Rendering out{Picture(kWidth, kHeight),
                  std::vector<TColor>(static_cast<std::size_t>(kWidth) * 20)};
    drawReference(job, out.whole, nullptr);
    drawReferenceBand(job, kWidth, kHeight, 13, 33, out.band.data());
    return out;
}

// Runs work on a new std::thread and waits for it, so that no mode change outlives the test.
template <typename Work> void onNewThread(Work work) {
    std::thread(work).join();
}

#if DAPPLEORB_X87_MODE

// 53-bit precision and rounding upwards: a mode some other code could leave a thread in.
std::uint16_t foreignMode(std::uint16_t word) {
    return static_cast<std::uint16_t>((word & ~kX87PrecisionAndRounding) | 0x0200 | 0x0800);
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
TEST(ExtendedMode, ScopeWorksOnAThreadThatWindowsStarted) {
    const auto run = [](LPVOID) -> DWORD {
        expectScopeRoundsToTheFullSignificandToNearest();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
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

#endif

} // namespace
} // namespace dappleorb
