// The rules that turn the name chosen in the save dialog into the name of the file written.
// Names are UTF-8; the separators are all ASCII, so byte positions are safe to cut at.
#pragma once

#include <string>
#include <string_view>

namespace dappleorb {

// The characters that end a folder's part of a path. On Windows the backslash and the drive's
// colon; elsewhere only the slash, since a backslash or a colon is an ordinary character of a file
// name there.
inline constexpr std::string_view kWindowsSeparators = "\\:";
inline constexpr std::string_view kPosixSeparators = "/";
std::string_view platformSeparators();

// Used when nothing but the extension is left of the chosen name: a file in the current directory.
inline constexpr std::string_view kDefaultFileName = "dappleorb.bmp";

// The name with whatever follows the last dot of its last component replaced by ".bmp", or
// ".bmp" appended when that component has no dot.
std::string withBmpExtension(std::string_view name, std::string_view separators);

// withBmpExtension, falling back to kDefaultFileName when the result is nothing but ".bmp".
std::string saveTargetName(std::string_view chosenName, std::string_view separators);

// What follows the last separator, or the whole name when there is none.
std::string_view filePart(std::string_view name, std::string_view separators);

} // namespace dappleorb
