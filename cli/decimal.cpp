#include "cli/decimal.h"

#include <cctype>
#include <string>

#if DAPPLEORB_EXTENDED_NATIVE
#include <cmath>
#include <cstdlib>
#if defined(__GLIBC__)
#include <locale.h>
#endif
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
// strtold of glibc and of MinGW-w64 rounds correctly, to the current mode, which the program
// leaves at nearest, ties to even.
long double readLongDouble(const char* text, char** end) {
#if defined(__GLIBC__)
    // In the C locale, so that the decimal point is a dot whatever a caller has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtold_l(text, end, cLocale);
#else
    // The program never calls setlocale, so the C locale's dot is the decimal point.
    return std::strtold(text, end);
#endif
}
} // namespace

std::optional<Extended> decimalToExtended(std::string_view text) {
    if (!isDecimalReal(text)) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const long double value = readLongDouble(copy.c_str(), &end);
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
