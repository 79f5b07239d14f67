#include "cli/shown_text.h"

namespace dappleorb::cli {

std::string quoted(std::string_view text, std::size_t longest) {
    std::string shown = "'";
    for (const char c : text.substr(0, longest)) {
        const auto u = static_cast<unsigned char>(c);
        shown += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return shown + (text.size() > longest ? "...'" : "'");
}

} // namespace dappleorb::cli
