// Decimal text to the nearest extended value, independent of the locale.
#pragma once

#include "render/extended.h"

#include <optional>
#include <string_view>

namespace dappleorb::cli {

// True for [+-] digits [. digits] [e|E [+-] digits], with at least one digit before the
// exponent; nothing else (no hexadecimal, no infinities or not-a-numbers, no spaces).
bool isDecimalReal(std::string_view text);

// The extended value nearest to the decimal text (ties to even), or nothing when the text is
// not a decimal real or its magnitude lies beyond the largest finite extended value.
std::optional<Extended> decimalToExtended(std::string_view text);

#if DAPPLEORB_CLI_HAVE_MPFR
// The same through MPFR at 64 bits with the extended exponent range. The portable build reads
// with it; the native build keeps it as a cross-check of the C library.
std::optional<Extended> decimalToExtendedMpfr(std::string_view text);
#endif

} // namespace dappleorb::cli
