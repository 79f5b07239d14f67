// The bridge between MPFR and the extended type: values go over exactly, results come back as
// the parts they must have. MPFR works at 64 bits of precision with the exponent range of the
// extended format, and mpfr_subnormalize gives the denormals their reduced precision. The tests
// and fuzz targets use it as their independent oracle, the portable build as its decimal reader.
#pragma once

// Declares MPFR's functions on intmax_t and uintmax_t; <cstdint> must come first for them.
#define MPFR_USE_INTMAX_T 1
#include <cstdint>
#include <mpfr.h>

#include "render/extended.h"

#include <cstdio>
#include <limits>
#include <string>

namespace dappleorb::mpfr {

// MPFR's exponents count a significand in [1/2, 1): the largest extended value is just below
// 2^16384, the smallest denormal 2^-16445 = 1/2 * 2^-16444.
inline constexpr mpfr_exp_t kMinMpfrExponent = -16444;
inline constexpr mpfr_exp_t kMaxMpfrExponent = 16384;

// Holds MPFR to the extended exponent range while it lives.
class ExtendedRange {
  public:
    ExtendedRange() : savedMin_(mpfr_get_emin()), savedMax_(mpfr_get_emax()) {
        mpfr_set_emin(kMinMpfrExponent);
        mpfr_set_emax(kMaxMpfrExponent);
    }
    ~ExtendedRange() {
        mpfr_set_emin(savedMin_);
        mpfr_set_emax(savedMax_);
    }
    ExtendedRange(const ExtendedRange&) = delete;
    ExtendedRange& operator=(const ExtendedRange&) = delete;

  private:
    mpfr_exp_t savedMin_;
    mpfr_exp_t savedMax_;
};

// An MPFR number that clears itself.
class Real {
  public:
    explicit Real(mpfr_prec_t precision = 64) { mpfr_init2(value_, precision); }
    ~Real() { mpfr_clear(value_); }
    Real(const Real&) = delete;
    Real& operator=(const Real&) = delete;
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};

// x * 2^exponent for any 64-bit exponent, even where long is 32 bits: a huge exponent goes in
// two halves of the same sign, which reach zero or infinity just as one step would.
inline int scaleByPowerOfTwo(mpfr_ptr x, std::int64_t exponent) {
    if (exponent >= std::numeric_limits<long>::min() / 2 &&
        exponent <= std::numeric_limits<long>::max() / 2) {
        return mpfr_mul_2si(x, x, static_cast<long>(exponent), MPFR_RNDN);
    }
    const std::int64_t half = exponent / 2;
    mpfr_mul_2si(x, x, static_cast<long>(half), MPFR_RNDN);
    return mpfr_mul_2si(x, x, static_cast<long>(exponent - half), MPFR_RNDN);
}

// The value the parts describe, exactly (the parts of a valid extended value are in range).
inline void set(mpfr_ptr out, const ExtendedParts& parts) {
    const int sign = parts.negative ? -1 : 1;
    switch (parts.kind) {
    case ExtendedClass::Zero:
        mpfr_set_zero(out, sign);
        return;
    case ExtendedClass::Infinite:
        mpfr_set_inf(out, sign);
        return;
    case ExtendedClass::NotANumber:
        mpfr_set_nan(out);
        return;
    case ExtendedClass::Normal:
        mpfr_set_uj(out, parts.significand, MPFR_RNDN);
        scaleByPowerOfTwo(out, std::int64_t{parts.exponent} - 63);
        if (parts.negative) {
            mpfr_neg(out, out, MPFR_RNDN);
        }
        return;
    }
}

inline void set(mpfr_ptr out, Extended value) {
    set(out, value.parts());
}

// The parts of a number that MPFR has rounded into the extended format.
inline ExtendedParts partsOf(mpfr_srcptr x) {
    ExtendedParts parts;
    if (mpfr_nan_p(x)) {
        parts.kind = ExtendedClass::NotANumber;
        return parts;
    }
    parts.negative = mpfr_signbit(x) != 0;
    if (mpfr_inf_p(x)) {
        parts.kind = ExtendedClass::Infinite;
        return parts;
    }
    if (mpfr_zero_p(x)) {
        parts.kind = ExtendedClass::Zero;
        return parts;
    }
    parts.kind = ExtendedClass::Normal;
    const mpfr_exp_t exponent = mpfr_get_exp(x); // |x| in [2^(exponent-1), 2^exponent)
    parts.exponent = static_cast<std::int32_t>(exponent - 1);
    Real significand(64);
    mpfr_abs(significand.get(), x, MPFR_RNDN);
    mpfr_mul_2si(significand.get(), significand.get(), static_cast<long>(64 - exponent), MPFR_RNDN);
    parts.significand = mpfr_get_uj(significand.get(), MPFR_RNDN);
    return parts;
}

// Rounds an MPFR result (at 64 bits, with its ternary value) on to the denormal precision where
// it lies below the normal range, and returns its parts.
inline ExtendedParts extendedResult(mpfr_ptr x, int ternary) {
    mpfr_subnormalize(x, ternary, MPFR_RNDN);
    return partsOf(x);
}

inline const char* kindName(ExtendedClass kind) {
    switch (kind) {
    case ExtendedClass::Zero:
        return "zero";
    case ExtendedClass::Normal:
        return "normal";
    case ExtendedClass::Infinite:
        return "infinite";
    case ExtendedClass::NotANumber:
        return "nan";
    }
    return "?";
}

// "-0x8000000000000000 exp 5 (normal)": enough to build the value again with fromParts.
inline std::string describe(const ExtendedParts& parts) {
    char text[96];
    std::snprintf(text, sizeof text, "%s0x%016llX exp %ld (%s)", parts.negative ? "-" : "+",
                  static_cast<unsigned long long>(parts.significand),
                  static_cast<long>(parts.exponent), kindName(parts.kind));
    return text;
}

inline std::string describe(Extended value) {
    return describe(value.parts());
}

// Same value bit for bit: equal kind, and for the others than not-a-number equal sign, and for
// normal values equal exponent and significand.
inline bool sameValue(const ExtendedParts& a, const ExtendedParts& b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == ExtendedClass::NotANumber) {
        return true;
    }
    if (a.negative != b.negative) {
        return false;
    }
    return a.kind != ExtendedClass::Normal ||
           (a.exponent == b.exponent && a.significand == b.significand);
}

// Parts that an extended value can have: normalised, within the exponent range, and below the
// normal range no more bits than a denormal holds.
inline bool wellFormed(const ExtendedParts& parts) {
    if (parts.kind != ExtendedClass::Normal) {
        return true;
    }
    if ((parts.significand >> 63) == 0 || parts.exponent > kExtendedMaxExponent ||
        parts.exponent < kExtendedMinExponent - 63) {
        return false;
    }
    if (parts.exponent >= kExtendedMinExponent) {
        return true;
    }
    const int lostBits = kExtendedMinExponent - parts.exponent;
    return (parts.significand & ((std::uint64_t{1} << lostBits) - 1)) == 0;
}

} // namespace dappleorb::mpfr
