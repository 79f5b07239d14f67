#include "decimal.h"

#include <cctype>
#include <string>

#if DAPPLEORB_EXTENDED_NATIVE
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#endif

namespace dappleorb::cli {

bool isDecimalReal(std::string_view text) {
    std::size_t i = 0;
    const auto digitsFrom = [&]() {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t mantissaDigits = digitsFrom();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom();
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digitsFrom() == 0) {
            return false;
        }
    }
    return i == text.size();
}

#if DAPPLEORB_EXTENDED_NATIVE

namespace {
// The C locale, so that the decimal point is a dot whatever the environment says.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
} // namespace

std::optional<Extended> decimalToExtended(std::string_view text) {
    if (!isDecimalReal(text)) {
        return std::nullopt;
    }
    // glibc's strtold rounds correctly to the current mode, which stays to nearest, ties to even.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long double value = strtold_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size() || std::isinf(value)) {
        return std::nullopt;
    }
    return Extended::fromNative(value);
}

#else

std::optional<Extended> decimalToExtended(std::string_view text) {
    return decimalToExtendedMpfr(text);
}

#endif

} // namespace dappleorb::cli
