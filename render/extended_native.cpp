#include "render/extended.h"

#if DAPPLEORB_EXTENDED_NATIVE

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dappleorb {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::is_iec559,
              "the native path needs long double to be the x87 80-bit extended format");

namespace {
constexpr int kBias = 16383;
}

Extended Extended::fromParts(const ExtendedParts& parts) {
    long double magnitude = 0.0L;
    switch (parts.kind) {
    case ExtendedClass::Zero:
        magnitude = 0.0L;
        break;
    case ExtendedClass::Infinite:
        magnitude = std::numeric_limits<long double>::infinity();
        break;
    case ExtendedClass::NotANumber:
        return Extended(std::numeric_limits<long double>::quiet_NaN());
    case ExtendedClass::Normal: {
        // The significand converts exactly (64 bits); scaling by a power of two is exact in the
        // normal range and rounds to nearest even below it. Exponents far outside the format
        // give zero or infinity either way: holding them within +-20000 keeps exponent - 63
        // from overflowing.
        const std::int32_t exponent =
            std::clamp(parts.exponent, std::int32_t{-20000}, std::int32_t{20000});
        magnitude = std::ldexp(static_cast<long double>(parts.significand), exponent - 63);
        break;
    }
    }
    return Extended(parts.negative ? -magnitude : magnitude);
}

ExtendedParts Extended::parts() const {
    // Memory layout of the x87 format on little-endian x86: 8 bytes of significand with an
    // explicit leading bit, then 15 bits of biased exponent and the sign.
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &value_, sizeof raw);
    std::uint64_t significand = 0;
    std::memcpy(&significand, raw, 8);
    const unsigned signAndExponent = raw[8] | (static_cast<unsigned>(raw[9]) << 8);
    const int biased = static_cast<int>(signAndExponent & 0x7FFF);

    ExtendedParts parts;
    parts.negative = (signAndExponent & 0x8000) != 0;
    if (biased == 0x7FFF) {
        parts.kind = (significand << 1) == 0 ? ExtendedClass::Infinite : ExtendedClass::NotANumber;
        return parts;
    }
    if (significand == 0) {
        parts.kind = ExtendedClass::Zero;
        return parts;
    }
    parts.kind = ExtendedClass::Normal;
    int exponent = (biased == 0 ? 1 : biased) - kBias;
    while ((significand >> 63) == 0) { // denormal: normalise
        significand <<= 1;
        --exponent;
    }
    parts.exponent = exponent;
    parts.significand = significand;
    return parts;
}

Extended sqrt(Extended a) {
    return Extended(std::sqrt(a.value_));
}

std::int64_t Extended::roundToInteger() const {
    // llrint follows the current rounding mode, which the program never changes from the
    // default: to nearest, ties to even.
    return std::llrint(value_);
}

} // namespace dappleorb

#endif
