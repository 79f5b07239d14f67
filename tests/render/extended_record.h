// The text form of extended values that extended_record writes and extended_oracle_check reads:
// the kind (Z zero, N normal, I infinite, Q not-a-number), the sign, the exponent and the
// significand in hex, as in "N-16400:C000000000000000" or "Z-0:0" for -0.
#pragma once

#include "render/extended.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

namespace dappleorb::record {

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr const char* kArchitecture = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr const char* kArchitecture = "x86 (32-bit)";
#else
inline constexpr const char* kArchitecture = "another processor";
#endif

inline constexpr char kKinds[] = {'Z', 'N', 'I', 'Q'};

inline std::string text(const ExtendedParts& parts) {
    char out[48];
    std::snprintf(out, sizeof out, "%c%c%" PRId32 ":%" PRIX64, kKinds[static_cast<int>(parts.kind)],
                  parts.negative ? '-' : '+', parts.exponent, parts.significand);
    return out;
}

inline std::string text(Extended value) {
    return text(value.parts());
}

// The parts a text of the form above names; nothing for any other text.
inline std::optional<ExtendedParts> parse(const std::string& word) {
    char kind = 0;
    char sign = 0;
    std::int32_t exponent = 0;
    std::uint64_t significand = 0;
    int used = 0;
    if (std::sscanf(word.c_str(), "%c%c%" SCNd32 ":%" SCNx64 "%n", &kind, &sign, &exponent,
                    &significand, &used) != 4 ||
        static_cast<std::size_t>(used) != word.size() || (sign != '+' && sign != '-')) {
        return std::nullopt;
    }
    for (int k = 0; k < 4; ++k) {
        if (kKinds[k] == kind) {
            return ExtendedParts{static_cast<ExtendedClass>(k), sign == '-', exponent, significand};
        }
    }
    return std::nullopt;
}

} // namespace dappleorb::record
