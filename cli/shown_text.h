// How the renderer's messages show a text that came from outside (an argument, a field of the
// points file): in quotes, every control character as '?', so that a newline or an escape
// sequence neither splits the message nor reaches the terminal. Other bytes, UTF-8 included,
// are shown as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dappleorb::cli {

// The text in single quotes, masked; past `longest` bytes it is cut and ends in "...".
std::string quoted(std::string_view text, std::size_t longest = std::string_view::npos);

} // namespace dappleorb::cli
