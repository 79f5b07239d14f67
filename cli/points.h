// The points file: explicit seeds, one "x y" pair of decimal reals per line, "#" to the end of
// a line a comment, blank lines allowed. Each coordinate is read as the nearest extended value
// and stored as a six-byte real, as the Draw command stores the random ones. A seed that
// repeats one already read is the same seed: the nearest seed to any corner stays as near, so
// it is kept once, and a file costs what its distinct seeds cost, however long it is.
#pragma once

#include "render/draw.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dappleorb::cli {

struct PointsResult {
    // The distinct seeds, in the order of their first lines.
    std::vector<SeedPoint> seeds;
    // The first line of the file each seed came from, counted from 1.
    std::vector<std::size_t> lines;
    // Empty when the text is good; otherwise "line N: ..." for the first bad line.
    std::string error;

    bool ok() const { return error.empty(); }
};

// The longest line a points file may have, in bytes; a longer one is a bad file.
inline constexpr std::size_t kLongestPointsLine = 4096;

// About what each distinct seed costs while the file is read: the seed, its line and its place
// in the index that finds repeats, each with the room it grows into.
inline constexpr std::uint64_t kBytesPerSeedRead = 80;

// The most distinct seeds a file may give: as many as --seeds takes, and no more than fit in
// half of memoryBytes while the file is read.
std::size_t mostSeedsFor(std::uint64_t memoryBytes);

// Reads the text of a points file; a UTF-8 byte-order mark before it is skipped. A text with
// more than mostSeeds distinct seeds is bad from the line of the first one too many on. Never
// throws for any text but std::bad_alloc.
PointsResult parsePoints(std::string_view text,
                         std::size_t mostSeeds = std::numeric_limits<std::int32_t>::max());

// The name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// The file as messages name it: "standard input" for "-".
std::string pointsSourceName(const std::string& path);

// Reads the named file line by line, stopping at the first bad line (one past mostSeeds
// included, so that a source that never ends is refused once it passes them); errors name the
// file ("FILE: line N: ..." or "FILE: reason", "FILE: it is a folder"). "-" reads standard
// input, and the errors then name "standard input".
PointsResult readPointsFile(const std::string& path,
                            std::size_t mostSeeds = std::numeric_limits<std::int32_t>::max());

// Empty when every seed's distance to every block corner of the picture can be stored as a
// six-byte real, as the walk stores it; otherwise "line N: ..." for the first seed too far off.
// A seed off the picture is fine as long as that holds.
std::string checkPointsReachable(const PointsResult& points, std::int32_t width,
                                 std::int32_t height, std::int32_t step);

} // namespace dappleorb::cli
