#include "decimal.h"

#include <gmp.h>
#include <mpfr.h>

#include <string>

namespace dappleorb::cli {

namespace {
// Sets MPFR's exponent range to the extended format's for one conversion and puts the old one
// back, so that subnormal results round once, where the extended format would.
class ExtendedExponentRange {
  public:
    ExtendedExponentRange() : oldMin_(mpfr_get_emin()), oldMax_(mpfr_get_emax()) {
        // MPFR's exponent e means 0.1xxx * 2^e, one more than the extended format's.
        mpfr_set_emin(kExtendedMinExponent - 63 + 1);
        mpfr_set_emax(kExtendedMaxExponent + 1);
    }
    ~ExtendedExponentRange() {
        mpfr_set_emin(oldMin_);
        mpfr_set_emax(oldMax_);
    }
    ExtendedExponentRange(const ExtendedExponentRange&) = delete;
    ExtendedExponentRange& operator=(const ExtendedExponentRange&) = delete;

  private:
    mpfr_exp_t oldMin_;
    mpfr_exp_t oldMax_;
};
} // namespace

std::optional<Extended> decimalToExtendedMpfr(std::string_view text) {
    if (!isDecimalReal(text)) {
        return std::nullopt;
    }
    const std::string copy(text);
    const ExtendedExponentRange range;
    mpfr_t value;
    mpfr_init2(value, 64);
    char* end = nullptr;
    const int ternary = mpfr_strtofr(value, copy.c_str(), &end, 10, MPFR_RNDN);
    mpfr_subnormalize(value, ternary, MPFR_RNDN);

    std::optional<Extended> result;
    ExtendedParts parts;
    parts.negative = mpfr_signbit(value) != 0;
    if (end != copy.c_str() + copy.size() || mpfr_inf_p(value) || mpfr_nan_p(value)) {
        result = std::nullopt;
    } else if (mpfr_zero_p(value)) {
        result = Extended::fromParts(parts);
    } else {
        // The significand as a 64-bit integer: value = significand * 2^exponent exactly.
        mpz_t significand;
        mpz_init(significand);
        const mpfr_exp_t exponent = mpfr_get_z_2exp(significand, value);
        mpz_abs(significand, significand);
        std::uint64_t bits = 0;
        mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, significand);
        mpz_clear(significand);
        parts.kind = ExtendedClass::Normal;
        parts.significand = bits;
        parts.exponent = static_cast<std::int32_t>(exponent + 63);
        result = Extended::fromParts(parts);
    }
    mpfr_clear(value);
    return result;
}

} // namespace dappleorb::cli
