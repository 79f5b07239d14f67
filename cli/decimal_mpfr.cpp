#include "cli/decimal.h"

#include "mpfr/extended_mpfr.h"

#include <string>

namespace dappleorb::cli {

std::optional<Extended> decimalToExtendedMpfr(std::string_view text) {
    if (!isDecimalReal(text)) {
        return std::nullopt;
    }
    const std::string copy(text);
    // Subnormal results round once, where the extended format would.
    const mpfr::ExtendedRange range;
    mpfr::Real value(64);
    char* end = nullptr;
    const int ternary = mpfr_strtofr(value.get(), copy.c_str(), &end, 10, MPFR_RNDN);
    const ExtendedParts parts = mpfr::extendedResult(value.get(), ternary);
    if (end != copy.c_str() + copy.size() || parts.kind == ExtendedClass::Infinite ||
        parts.kind == ExtendedClass::NotANumber) {
        return std::nullopt;
    }
    return Extended::fromParts(parts);
}

} // namespace dappleorb::cli
