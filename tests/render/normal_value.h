// Extended values built from their fields, for the tests of the six-byte real.
#pragma once

#include "extended.h"

#include <cstdint>

namespace dappleorb::testing {

// The significand of 1.0: only the leading bit set.
inline constexpr std::uint64_t kOne = std::uint64_t{1} << 63;

// (-1)^negative * significand * 2^(exponent - 63), the leading bit of significand set.
inline Extended normalValue(bool negative, int exponent, std::uint64_t significand) {
    ExtendedParts parts;
    parts.kind = ExtendedClass::Normal;
    parts.negative = negative;
    parts.exponent = exponent;
    parts.significand = significand;
    return Extended::fromParts(parts);
}

} // namespace dappleorb::testing
