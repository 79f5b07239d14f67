// The 80-bit extended real (64-bit significand, 15-bit exponent) in which the Draw command does
// all of its arithmetic. Every operation rounds its exact result once, to nearest, ties to even.
//
// Where long double is that very format (GCC and Clang on x86 and x86-64), Extended wraps it and
// the processor does the work. Elsewhere, or when DAPPLEORB_PORTABLE_EXTENDED is defined, a
// software implementation gives the same results bit for bit. Both share the one interface below.
#pragma once

#include <cfloat>
#include <cstdint>

#if !defined(DAPPLEORB_PORTABLE_EXTENDED) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define DAPPLEORB_EXTENDED_NATIVE 1
#else
#define DAPPLEORB_EXTENDED_NATIVE 0
#endif

namespace dappleorb {

enum class ExtendedClass : std::uint8_t { Zero, Normal, Infinite, NotANumber };

// An extended value taken apart. For Normal: the value is
// (-1)^negative * significand * 2^(exponent - 63), with bit 63 of significand set. Values that
// the hardware format holds as denormals come out normalised here, with an exponent below
// -16382. For Zero and Infinite only negative is meaningful.
struct ExtendedParts {
    ExtendedClass kind = ExtendedClass::Zero;
    bool negative = false;
    std::int32_t exponent = 0;
    std::uint64_t significand = 0;
};

// Smallest and largest exponents of normal extended values.
inline constexpr std::int32_t kExtendedMinExponent = -16382;
inline constexpr std::int32_t kExtendedMaxExponent = 16383;

#if DAPPLEORB_EXTENDED_NATIVE
static_assert(sizeof(long double) >= 10, "long double must hold the 80-bit extended format");
#endif

// The value is held as the processor's long double where that is the format, and otherwise taken
// apart, always in the normalised form that parts() describes: a Normal value has bit 63 of its
// significand set, and one below the normal range keeps only the bits the hardware format would
// hold as a denormal; Zero, Infinite and NotANumber hold a zero exponent and significand.
class Extended {
  public:
    constexpr Extended() = default;

    // Exact for every int64 (64 bits fit the significand).
    static Extended fromInt(std::int64_t value);
    // Exact: every double, denormals, infinities and not-a-number included, is an extended value.
    static Extended fromDouble(double value);
    // Builds the value the parts describe, rounding to nearest even where the exponent lies
    // below the normal range; beyond the top it gives infinity.
    static Extended fromParts(const ExtendedParts& parts);
    ExtendedParts parts() const;

    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator-(Extended a);
    friend Extended sqrt(Extended a);

    // IEEE comparisons: not-a-number is unordered and equal to nothing, and the zeros are equal.
    friend bool operator==(Extended a, Extended b);
    friend bool operator<(Extended a, Extended b);
    friend bool operator<=(Extended a, Extended b);
    friend bool operator>(Extended a, Extended b);
    friend bool operator>=(Extended a, Extended b);

    // Nearest integer, halves to the even one (254.5 gives 254). The value must be finite and
    // within the range of int64; outside it the result is INT64_MIN, as the processor gives.
    std::int64_t roundToInteger() const;

    // The nearest double, halves to even, double denormals included; too large gives infinity.
    // For diagnostics and the fast engine's bounds.
    double toDouble() const;

#if DAPPLEORB_EXTENDED_NATIVE
    // The long double itself, for code that hands it to the C library or MPFR as it is.
    long double native() const {
        return value_;
    }
    static constexpr Extended fromNative(long double value) {
        return Extended(value);
    }

  private:
    constexpr explicit Extended(long double value) : value_(value) {}
    long double value_ = 0.0L;
#else
  private:
    friend struct SoftExtended;
    ExtendedParts parts_;
#endif
};

#if DAPPLEORB_EXTENDED_NATIVE
// The processor does the arithmetic, inline; extended_mode.h holds its rounding mode.
inline Extended Extended::fromInt(std::int64_t value) {
    return Extended(static_cast<long double>(value));
}
inline Extended Extended::fromDouble(double value) {
    return Extended(static_cast<long double>(value));
}
inline Extended operator+(Extended a, Extended b) {
    return Extended(a.value_ + b.value_);
}
inline Extended operator-(Extended a, Extended b) {
    return Extended(a.value_ - b.value_);
}
inline Extended operator*(Extended a, Extended b) {
    return Extended(a.value_ * b.value_);
}
inline Extended operator-(Extended a) {
    return Extended(-a.value_);
}
inline bool operator==(Extended a, Extended b) {
    return a.value_ == b.value_;
}
inline bool operator<(Extended a, Extended b) {
    return a.value_ < b.value_;
}
inline bool operator<=(Extended a, Extended b) {
    return a.value_ <= b.value_;
}
inline bool operator>(Extended a, Extended b) {
    return a.value_ > b.value_;
}
inline bool operator>=(Extended a, Extended b) {
    return a.value_ >= b.value_;
}
inline double Extended::toDouble() const {
    return static_cast<double>(value_);
}
#else
// The software arithmetic is in extended_soft.cpp; the orderings follow from < and ==.
inline ExtendedParts Extended::parts() const {
    return parts_;
}
inline bool operator<=(Extended a, Extended b) {
    return a < b || a == b;
}
inline bool operator>(Extended a, Extended b) {
    return b < a;
}
inline bool operator>=(Extended a, Extended b) {
    return b < a || a == b;
}
#endif

} // namespace dappleorb
