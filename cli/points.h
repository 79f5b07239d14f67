// The points file: explicit seeds, one "x y" pair of decimal reals per line, "#" to the end of
// a line a comment, blank lines allowed. Each coordinate is read as the nearest extended value
// and stored as a six-byte real, as the Draw command stores the random ones.
#pragma once

#include "draw.h"

#include <string>
#include <string_view>
#include <vector>

namespace dappleorb::cli {

struct PointsResult {
    std::vector<SeedPoint> seeds;
    // The line of the file each seed came from, counted from 1.
    std::vector<std::size_t> lines;
    // Empty when the text is good; otherwise "line N: ..." for the first bad line.
    std::string error;

    bool ok() const { return error.empty(); }
};

// The longest line a points file may have, in bytes; a longer one is a bad file.
inline constexpr std::size_t kLongestPointsLine = 4096;

// Reads the text of a points file; a UTF-8 byte-order mark before it is skipped. Never throws
// for any text.
PointsResult parsePoints(std::string_view text);

// The name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// The file as messages name it: "standard input" for "-".
std::string pointsSourceName(const std::string& path);

// Reads the named file line by line, stopping at the first bad line; errors name the file
// ("FILE: line N: ..." or "FILE: reason", "FILE: it is a folder"). "-" reads standard input,
// and the errors then name "standard input".
PointsResult readPointsFile(const std::string& path);

// Empty when every seed's distance to every block corner of the picture can be stored as a
// six-byte real, as the walk stores it; otherwise "line N: ..." for the first seed too far off.
// A seed off the picture is fine as long as that holds.
std::string checkPointsReachable(const PointsResult& points, std::int32_t width,
                                 std::int32_t height, std::int32_t step);

} // namespace dappleorb::cli
