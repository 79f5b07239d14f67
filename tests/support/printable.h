// Texts as a test's name shows them: one line of plain ASCII, whatever bytes the case holds,
// so that ctest lists every case under the same readable name in every build.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dappleorb::testing {

// Line breaks and tabs as \n, \r and \t, every other byte outside printable ASCII as \xHH.
inline std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace dappleorb::testing
