#include "render/real6.h"

#include <cmath>

namespace dappleorb {

namespace {
constexpr int kBias = 129;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;

std::uint64_t fractionBits(const Real6& value) {
    std::uint64_t fraction = static_cast<std::uint64_t>(value.bytes[5] & 0x7F);
    for (int i = 4; i >= 1; --i) {
        fraction = (fraction << 8) | value.bytes[i];
    }
    return fraction;
}
} // namespace

std::uint64_t Real6::magnitudeKey() const {
    if (isZero()) {
        return 0;
    }
    return (static_cast<std::uint64_t>(bytes[0]) << 39) | fractionBits(*this);
}

Extended load(const Real6& value) {
    ExtendedParts parts;
    if (value.isZero()) {
        return Extended::fromParts(parts);
    }
    parts.kind = ExtendedClass::Normal;
    parts.negative = value.isNegative();
    parts.exponent = static_cast<int>(value.bytes[0]) - kBias;
    parts.significand = (std::uint64_t{1} << 63) | (fractionBits(value) << 24);
    return Extended::fromParts(parts);
}

double toDouble(const Real6& value) {
    if (value.isZero()) {
        return 0.0;
    }
    const double magnitude =
        std::ldexp(static_cast<double>((std::uint64_t{1} << 39) | fractionBits(value)),
                   static_cast<int>(value.bytes[0]) - kBias - 39);
    return value.isNegative() ? -magnitude : magnitude;
}

void store(Real6& target, Extended value) {
    const ExtendedParts parts = value.parts();
    if (parts.kind == ExtendedClass::Infinite || parts.kind == ExtendedClass::NotANumber) {
        throw FloatingPointOverflow();
    }
    if (parts.kind == ExtendedClass::Zero) {
        target = Real6{};
        return;
    }
    // Keep the top 40 of the 64 significand bits and add the 41st: halves go away from zero.
    std::uint64_t kept = parts.significand >> 24;
    kept += (parts.significand >> 23) & 1;
    std::int64_t exponent = parts.exponent;
    if (kept >> 40) { // the carry ran out of the top: 1.000... one binade up
        kept >>= 1;
        ++exponent;
    }
    const std::int64_t biased = exponent + kBias;
    if (biased <= 0) {
        target = Real6{};
        return;
    }
    if (biased > 255) {
        throw FloatingPointOverflow();
    }
    const std::uint64_t fraction = kept & kFractionMask;
    Real6 result;
    result.bytes[0] = static_cast<std::uint8_t>(biased);
    for (int i = 1; i <= 5; ++i) {
        result.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    }
    if (parts.negative) {
        result.bytes[5] |= 0x80;
    }
    target = result;
}

Real6 toReal6(Extended value) {
    Real6 result;
    store(result, value);
    return result;
}

} // namespace dappleorb
