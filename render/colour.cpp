#include "render/colour.h"

#include <stdexcept>

namespace dappleorb {

namespace {

// The extended value nearest to 0.1: 0xCCCCCCCCCCCCCCCD * 2^-67, a little above 0.1.
Extended oneTenth() {
    ExtendedParts parts;
    parts.kind = ExtendedClass::Normal;
    parts.exponent = -4;
    parts.significand = 0xCCCCCCCCCCCCCCCDULL;
    return Extended::fromParts(parts);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

void appendTwoHexDigits(std::string& text, std::int32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[(value >> 4) & 0xF];
    text += kDigits[value & 0xF];
}

} // namespace

Real6 coefficientFor(int position) {
    const std::int32_t k = position - 1;
    const Extended product = Extended::fromInt(k) * oneTenth();
    const Extended sum = product + Extended::fromInt(1);
    return toReal6(sum);
}

ChannelCoefficients deriveCoefficients(const ChannelPositions& positions) {
    ChannelCoefficients coefficients;
    coefficients.r = coefficientFor(positions.r);
    coefficients.g = coefficientFor(positions.g);
    coefficients.b = coefficientFor(positions.b);
    return coefficients;
}

std::int32_t clampToRange(std::int32_t value, std::int32_t lo, std::int32_t hi) {
    if (value < lo) {
        return lo;
    }
    if (value > hi) {
        return hi;
    }
    return value;
}

std::int32_t shadeFor(const Real6& minDist, const Real6& coefficient) {
    const Extended p = load(minDist) * load(coefficient);
    const Extended q = Extended::fromInt(255) - p;
    // q lies between 255 and -48896 for every distance the walk can meet, so it fits.
    return clampToRange(static_cast<std::int32_t>(q.roundToInteger()), 0, 255);
}

std::string colourText(const Real6& minDist, const ChannelCoefficients& coefficients) {
    std::string text = "$00";
    text.reserve(9);
    appendTwoHexDigits(text, shadeFor(minDist, coefficients.r));
    appendTwoHexDigits(text, shadeFor(minDist, coefficients.g));
    appendTwoHexDigits(text, shadeFor(minDist, coefficients.b));
    return text;
}

ColourValue colourFromText(std::string_view text) {
    if (text.empty()) {
        throw std::invalid_argument("'' is not a valid integer value");
    }
    std::uint64_t value = 0;
    const bool hex = text.front() == '$';
    const std::string_view digits = hex ? text.substr(1) : text;
    if (digits.empty()) {
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    }
    for (char c : digits) {
        const int digit = hex ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0 || value > 0xFFFFFFFFULL) {
            throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFULL) {
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    }
    return static_cast<ColourValue>(value);
}

ColourValue blockColour(const Real6& minDist, const ChannelCoefficients& coefficients) {
    return colourFromText(colourText(minDist, coefficients));
}

} // namespace dappleorb
