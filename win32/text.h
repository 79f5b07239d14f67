// Conversions between the core's UTF-8 and the system's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace dappleorb::win32 {

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view utf16);

} // namespace dappleorb::win32
