// Pictures that every build must paint alike: native or software extended arithmetic, Linux or
// Windows, any engine. The digests were taken from the native build on Linux; a build that paints
// one pixel differently fails here.
#include "render/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace dappleorb {
namespace {

// FNV-1a over the pixels' colour values, low byte first, row after row.
std::uint64_t digest(const Picture& picture) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const ColourValue colour : picture.pixels()) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (static_cast<std::uint32_t>(colour) >> shift) & 0xFFu;
            hash *= 0x100000001B3u;
        }
    }
    return hash;
}

struct PinnedDraw {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t step;
    std::int32_t seeds;
    ChannelPositions channels;
    std::uint64_t randomSeed;
    std::uint64_t digest;
};

void PrintTo(const PinnedDraw& d, std::ostream* os) {
    *os << d.name;
}

class PlatformAgreement : public ::testing::TestWithParam<PinnedDraw> {};

TEST_P(PlatformAgreement, PaintsThePinnedPicture) {
    const PinnedDraw& d = GetParam();
    RandomSource random(d.randomSeed);
    const DrawJob job = prepareDraw(d.width, d.height, d.step, d.seeds, d.channels, random);
    Picture picture(d.width, d.height);
    drawReference(job, picture, nullptr);
    EXPECT_EQ(digest(picture), d.digest) << std::hex << "0x" << digest(picture);
}

INSTANTIATE_TEST_SUITE_P(
    Pinned, PlatformAgreement,
    ::testing::Values(
        // The window as it first opens.
        PinnedDraw{"window_defaults", 504, 400, 3, 3, {1, 4, 2}, 1, 0x7108AACCA91C14EFu},
        // Every pixel its own block, many seeds, steep channels.
        PinnedDraw{"step_one_many_seeds", 97, 61, 1, 99, {6, 5, 3}, 20261221, 0x686426E67439447Eu},
        // Blocks cut off at both edges.
        PinnedDraw{"clipped_blocks",
                   350,
                   350,
                   9,
                   12,
                   {2, 3, 4},
                   0xFFFFFFFFFFFFFFFFu,
                   0xD8BC38F22D040807u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformAgreement, RandomSourceFollowsTheStandardGenerator) {
    // The C++ standard fixes the 10000th output of std::mt19937_64 seeded with 5489 as
    // 9981545732273789042; next() keeps its top 53 bits.
    RandomSource random(5489);
    for (int i = 1; i < 10000; ++i) {
        random.next();
    }
    EXPECT_EQ(random.next(), static_cast<double>(9981545732273789042u >> 11) * 0x1.0p-53);
}

} // namespace
} // namespace dappleorb
