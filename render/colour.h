// The colour rule: from the three channel settings to coefficients, and from a block's least
// seed distance to the colour it is painted in.
#pragma once

#include "real6.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dappleorb {

// A colour value as the painter takes it: red in bits 0-7, green in 8-15, blue in 16-23, the top
// byte 0.
using ColourValue = std::uint32_t;

inline constexpr ColourValue kWhite = 0x00FFFFFF;

constexpr std::uint8_t redOf(ColourValue colour) {
    return static_cast<std::uint8_t>(colour);
}
constexpr std::uint8_t greenOf(ColourValue colour) {
    return static_cast<std::uint8_t>(colour >> 8);
}
constexpr std::uint8_t blueOf(ColourValue colour) {
    return static_cast<std::uint8_t>(colour >> 16);
}

// Positions of the three channel scroll bars, labelled R, G and B. Their range and first
// positions are the window's settings table's (window/settings.h); 0 here is no position yet.
struct ChannelPositions {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The coefficients made from the channel settings labelled R, G and B, in that order.
struct ChannelCoefficients {
    Real6 r;
    Real6 g;
    Real6 b;
};

// 1 + (position - 1) * 0.1 in extended, stored. Position 4 comes out just below 1.3.
Real6 coefficientFor(int position);
ChannelCoefficients deriveCoefficients(const ChannelPositions& positions);

// value held within lo and hi. The lower bound is tested first, so with lo > hi the result is lo.
std::int32_t clampToRange(std::int32_t value, std::int32_t lo, std::int32_t hi);

// 255 - minDist * coefficient, rounded to the nearest integer (halves to even), held within 0
// and 255.
std::int32_t shadeFor(const Real6& minDist, const Real6& coefficient);

// "$00" followed by the R, G and B shades as two upper-case hexadecimal digits each.
std::string colourText(const Real6& minDist, const ChannelCoefficients& coefficients);

// Reads a colour text: "$" followed by hexadecimal digits, or a decimal number. Throws
// std::invalid_argument for anything else.
ColourValue colourFromText(std::string_view text);

// The colour of a block whose least seed distance is minDist: its colour text, read. That is
// packShades of the three shades (the tests hold the two to each other).
ColourValue blockColour(const Real6& minDist, const ChannelCoefficients& coefficients);

// The colour value that the colour text of three shades reads as. The text "$00RRGGBB" is one
// hexadecimal number, and the painter takes a number's lowest byte for red: so the shade of the
// setting labelled R lands in the blue byte and the one labelled B in the red byte, which is why
// the R setting sets how fast the blue of a picture falls off. Packed a shade at a time, R first,
// each step moving the shades before it up a byte; over any integer type with << and +, so that
// the fast engine packs its vectors of shades by the same steps.
template <typename Shades> constexpr Shades appendShade(Shades packed, Shades shade) {
    return (packed << 8) + shade;
}

constexpr ColourValue packShades(ColourValue r, ColourValue g, ColourValue b) {
    return appendShade(appendShade(r, g), b);
}

} // namespace dappleorb
