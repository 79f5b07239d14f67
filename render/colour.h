// The colour rule: from the three channel settings to coefficients, and from a block's least
// seed distance to the colour it is painted in.
#pragma once

#include "real6.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dappleorb {

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23, the top byte 0.
using TColor = std::uint32_t;

inline constexpr TColor kWhite = 0x00FFFFFF;

constexpr std::uint8_t redOf(TColor colour) {
    return static_cast<std::uint8_t>(colour);
}
constexpr std::uint8_t greenOf(TColor colour) {
    return static_cast<std::uint8_t>(colour >> 8);
}
constexpr std::uint8_t blueOf(TColor colour) {
    return static_cast<std::uint8_t>(colour >> 16);
}

// Positions of the three channel scroll bars, labelled R, G and B, each 1 to 6.
struct ChannelPositions {
    int r = 1;
    int g = 4;
    int b = 2;
};

struct ChannelCoefficients {
    Real6 CoefR;
    Real6 CoefG;
    Real6 CoefB;
};

// 1 + (position - 1) * 0.1 in extended, stored. Position 4 comes out just below 1.3.
Real6 coefficientFor(int position);
ChannelCoefficients deriveCoefficients(const ChannelPositions& positions);

// Holds v within lo and hi, testing the lower bound first.
void ClampInt(std::int32_t& v, std::int32_t lo, std::int32_t hi);

// 255 - minDist * coefficient, rounded to the nearest integer (halves to even), held within 0
// and 255.
std::int32_t shadeFor(const Real6& minDist, const Real6& coefficient);

// "$00" followed by the R, G and B shades as two upper-case hexadecimal digits each.
std::string colourText(const Real6& minDist, const ChannelCoefficients& coefficients);

// Reads a colour text: "$" followed by hexadecimal digits, or a decimal number. Throws
// std::invalid_argument for anything else. The R shade of a colour text lands in the blue byte.
TColor colourFromText(std::string_view text);

// The colour of a block whose least seed distance is minDist.
TColor blockColour(const Real6& minDist, const ChannelCoefficients& coefficients);

} // namespace dappleorb
