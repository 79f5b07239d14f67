/*
 * Checks how a distance and three channel positions become a block's colour. Positions select
 * stored coefficients, and each shade is 255 less the distance times its coefficient, rounded half
 * to even and held within 0 to 255. The same inputs go through colourText() and blockColour(),
 * whose results must agree with each other and with packShades(). The expected values sit at ties,
 * at the edge of black and where a coefficient's last bits decide, so a change in rounding or
 * precision shows up here.
 */
#include "render/colour.h"

#include <gtest/gtest.h>

#include <ostream>

namespace dappleorb {
namespace {

// Takes a plain literal along one route, through Extended, so that the tests give colourText(),
// blockColour() and shadeFor() their distances in the same form.
Real6 real6(double value) {
    return toReal6(Extended::fromDouble(value));
}

TEST(Coefficients, MatchTheStoredValuesExactly) {
    // Each stored coefficient has 40 significant bits, so the double literals are exact.
    const double expected[] = {1.0,
                               1.100000000000363797880709171295166015625,
                               1.20000000000072759576141834259033203125,
                               1.29999999999927240423858165740966796875,
                               1.399999999999636202119290828704833984375,
                               1.5};
    for (int position = 1; position <= 6; ++position) {
        // An exact comparison on purpose: a tolerance would hide the low bits that decide ties.
        // Positions start at 1, the array at 0.
        EXPECT_EQ(toDouble(coefficientFor(position)), expected[position - 1])
            << "position " << position;
    }
    // The stored value lies just under the double nearest to 1.3, which is what tips
    // position_4_at_five in the table below.
    EXPECT_LT(toDouble(coefficientFor(4)), 1.3);
}

TEST(Coefficients, FollowTheirOwnChannel) {
    // Three different positions, so that two swapped channels cannot pass unnoticed.
    const ChannelCoefficients c = deriveCoefficients({6, 1, 3});
    EXPECT_EQ(c.r, coefficientFor(6));
    EXPECT_EQ(c.g, coefficientFor(1));
    EXPECT_EQ(c.b, coefficientFor(3));
}

// One row of the table: positions in the order R, G, B, and the expected text. The name becomes
// part of the test's name, so it must be unique and hold only letters, digits and underscores.
struct ColourCase {
    const char* name;
    ChannelPositions positions;
    double minDist;
    const char* text;
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockColourTable : public ::testing::TestWithParam<ColourCase> {};

TEST_P(BlockColourTable, GivesTheTextAndItsValue) {
    const ColourCase& c = GetParam();
    const ChannelCoefficients coefficients = deriveCoefficients(c.positions);
    const std::string text = colourText(real6(c.minDist), coefficients);
    EXPECT_EQ(text, c.text);
    // Drops the "$" and reads the rest as hexadecimal, so the number is checked against the table
    // and not against what colourText() returned.
    const auto expectedValue =
        static_cast<ColourValue>(std::stoul(std::string(c.text).substr(1), nullptr, 16));
    EXPECT_EQ(blockColour(real6(c.minDist), coefficients), expectedValue);
}

// For defaults_at_hundred the shades are 255 - 100 = 155 (9B), 255 - 130 = 125 (7D) and 255 - 110
// = 145 (91). Position 4 at 5 gives just over 248.5 and so 249 (F9), where an exact 1.3 would tie
// and go to 248. Position 6 leaves 0.6 at 169.6, which rounds to 1, and 0.495 at 169.67, which
// rounds to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockColourTable,
    ::testing::Values(
        ColourCase{"distance_zero_is_white", {1, 4, 2}, 0.0, "$00FFFFFF"},
        ColourCase{"distance_zero_is_white_at_steepest", {6, 6, 6}, 0.0, "$00FFFFFF"},
        ColourCase{"black_from_254_5_slowest", {1, 1, 1}, 254.5, "$00000000"},
        ColourCase{"black_from_254_5_steepest", {6, 5, 4}, 254.5, "$00000000"},
        ColourCase{"black_from_254_5_middle", {3, 2, 3}, 254.5, "$00000000"},
        ColourCase{"start_value_is_black", {6, 6, 6}, 32767.0, "$00000000"},
        ColourCase{"negative_q_clamps", {1, 1, 1}, 300.0, "$00000000"},
        // Halves go to the even integer: 254.5 -> 254, 253.5 -> 254, 252.5 -> 252, 0.5 -> 0.
        ColourCase{"half_to_even", {1, 1, 1}, 0.5, "$00FEFEFE"},
        ColourCase{"one_and_a_half_to_even", {1, 1, 1}, 1.5, "$00FEFEFE"},
        ColourCase{"two_and_a_half_to_even", {1, 1, 1}, 2.5, "$00FCFCFC"},
        ColourCase{"steepest_at_one", {6, 6, 6}, 1.0, "$00FEFEFE"},
        ColourCase{"steepest_at_three", {6, 6, 6}, 3.0, "$00FAFAFA"},
        ColourCase{"distance_one_everywhere", {2, 3, 5}, 1.0, "$00FEFEFE"},
        // The stored coefficient decides: 5 * 1.1 would be a tie at 249.5, the stored one is not.
        ColourCase{"position_2_at_five", {2, 2, 2}, 5.0, "$00F9F9F9"},
        ColourCase{"position_4_at_five", {4, 4, 4}, 5.0, "$00F9F9F9"},
        ColourCase{"defaults_at_hundred", {1, 4, 2}, 100.0, "$009B7D91"},
        ColourCase{"steepest_blue_setting_at_hundred", {1, 1, 6}, 100.0, "$009B9B69"},
        // Just short of each position's last non-zero shade and just past it.
        ColourCase{"position_6_last_light", {6, 6, 6}, 169.6, "$00010101"},
        ColourCase{"position_6_dark", {6, 6, 6}, 169.67, "$00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockColour, RShadeLandsInBlueAndBShadeInRed) {
    const ColourValue colour = blockColour(real6(100.0), deriveCoefficients({1, 4, 2}));
    EXPECT_EQ(colour, 0x009B7D91u);
    EXPECT_EQ(redOf(colour), 145);
    EXPECT_EQ(greenOf(colour), 125);
    EXPECT_EQ(blueOf(colour), 155);
}

// The colour text defines a block's colour; packShades, which the fast engine packs by, must
// give the same value for every shade and every distance.
TEST(BlockColour, IsTheTextsShadesPacked) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Writes two upper-case digits; a shade above 255 would index past the digit table.
    auto hex = [](ColourValue shade) {
        return std::string{kDigits[shade >> 4], kDigits[shade & 0xF]};
    };
    // The three shades run through different sequences, so a mixed-up order shows. Shade 10 pairs
    // with 245 and with 370 & 0xFF = 114, giving "$000AF572".
    for (ColourValue shade = 0; shade < 256; ++shade) {
        const ColourValue other = 255 - shade;
        const ColourValue third = (shade * 37) & 0xFF;
        const std::string text = "$00" + hex(shade) + hex(other) + hex(third);
        EXPECT_EQ(colourFromText(text), packShades(shade, other, third)) << text;
    }
    for (const ChannelPositions positions :
         {ChannelPositions{1, 4, 2}, ChannelPositions{6, 1, 3}, ChannelPositions{2, 5, 6}}) {
        const ChannelCoefficients coefficients = deriveCoefficients(positions);
        // Runs past 255, where even the smallest coefficient has brought its shade to 0, so the
        // clamped stretch is compared too.
        for (double minDist = 0.0; minDist < 260.0; minDist += 0.37) {
            const Real6 d = real6(minDist);
            const auto shade = [&](const Real6& c) {
                return static_cast<ColourValue>(shadeFor(d, c));
            };
            EXPECT_EQ(
                blockColour(d, coefficients),
                packShades(shade(coefficients.r), shade(coefficients.g), shade(coefficients.b)))
                << minDist;
        }
    }
}

// Covers values outside, on and between the bounds, and both ends of the 32-bit range.
TEST(ClampToRange, HoldsWithinTheBoundsLowerFirst) {
    struct Case {
        std::int32_t in;
        std::int32_t lo;
        std::int32_t hi;
        std::int32_t out;
    };
    const Case cases[] = {{-45, 0, 255, 0},
                          {300, 0, 255, 255},
                          {0, 0, 255, 0},
                          {255, 0, 255, 255},
                          {128, 0, 255, 128},
                          {INT32_MIN, 0, 255, 0},
                          {INT32_MAX, 0, 255, 255},
                          // With crossed bounds the lower one is tested first and wins.
                          {5, 10, 0, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(clampToRange(c.in, c.lo, c.hi), c.out)
            << c.in << " within " << c.lo << ".." << c.hi;
    }
}

// A "$" marks hexadecimal in either case of letters; without it the text is decimal. Among the
// rejected texts, "$1FFFFFFFF" has valid digits but needs 33 bits, and "12a" starts as a number
// but does not end as one.
TEST(ColourFromText, ReadsHexAndDecimalAndRejectsTheRest) {
    EXPECT_EQ(colourFromText("$00FFFFFF"), 0x00FFFFFFu);
    EXPECT_EQ(colourFromText("$009b7d91"), 0x009B7D91u);
    EXPECT_EQ(colourFromText("255"), 255u);
    for (const char* bad : {"", "$", "$00GG0000", "clRed", "$1FFFFFFFF", "12a"}) {
        EXPECT_THROW(colourFromText(bad), std::invalid_argument) << bad;
    }
}

} // namespace
} // namespace dappleorb
