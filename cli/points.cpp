#include "points.h"

#include "decimal.h"
#include "extended_mode.h"
#include "shown_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dappleorb::cli {

namespace {

// A field is shown in a message up to this many bytes.
constexpr std::size_t kLongestField = 40;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// The coordinate as a six-byte real, or the reason it cannot be one.
std::string readCoordinate(std::string_view text, const char* axis, Real6& target) {
    if (!isDecimalReal(text)) {
        return std::string(axis) + " " + quoted(text, kLongestField) + " is not a decimal number";
    }
    const std::optional<Extended> value = decimalToExtended(text);
    if (!value) {
        return std::string(axis) + " " + quoted(text, kLongestField) + " is too large";
    }
    try {
        store(target, *value);
    } catch (const FloatingPointOverflow&) {
        return std::string(axis) + " " + quoted(text, kLongestField) +
               " is too large for a six-byte real (about 1.7e38 at most)";
    }
    return {};
}

// Whether the walk can store the distance from a seed to a corner; false when the store would
// overflow.
bool distanceStores(const SeedPoint& seed, std::int32_t x, std::int32_t y) {
    try {
        storedDistance(seed, Extended::fromInt(x), Extended::fromInt(y));
    } catch (const FloatingPointOverflow&) {
        return false;
    }
    return true;
}

} // namespace

PointsResult parsePoints(std::string_view text) {
    // The reading rounds to nearest in the processor's extended mode, whatever the caller's is.
    const ExtendedModeScope mode;
    PointsResult result;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n', start);
        std::string_view line =
            text.substr(start, newline == std::string_view::npos ? text.npos : newline - start);
        start = newline == std::string_view::npos ? text.size() : newline + 1;

        if (line.find('\0') != std::string_view::npos) {
            result.error = "line " + std::to_string(lineNumber) + ": holds a NUL byte";
            break;
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields.empty()) {
            continue;
        }
        if (fields.size() != 2) {
            result.error =
                "line " + std::to_string(lineNumber) + ": expected two numbers \"x y\", found " +
                std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields");
            break;
        }
        SeedPoint seed;
        std::string problem = readCoordinate(fields[0], "x", seed.x);
        if (problem.empty()) {
            problem = readCoordinate(fields[1], "y", seed.y);
        }
        if (!problem.empty()) {
            result.error = "line " + std::to_string(lineNumber) + ": " + problem;
            break;
        }
        result.seeds.push_back(seed);
        result.lines.push_back(lineNumber);
    }
    if (result.ok() && result.seeds.empty()) {
        result.error = "holds no seed points";
    }
    if (!result.ok()) {
        result.seeds.clear();
        result.lines.clear();
    }
    return result;
}

PointsResult readPointsFile(const std::string& path) {
    PointsResult result;
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.error = path + ": " + (errno ? std::strerror(errno) : "cannot be opened");
        return result;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        result.error = path + ": cannot be read";
        return result;
    }
    result = parsePoints(contents.str());
    if (!result.ok()) {
        result.error = path + ": " + result.error;
    }
    return result;
}

std::string checkPointsReachable(const PointsResult& points, std::int32_t width,
                                 std::int32_t height, std::int32_t step) {
    const std::vector<SeedPoint>& seeds = points.seeds;
    // Each rounded step of the distance grows with |seed - corner|, so the farthest corners,
    // those of the picture's outer blocks, are the only ones that can overflow.
    const std::int32_t lastX = (width - 1) / step * step;
    const std::int32_t lastY = (height - 1) / step * step;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{lastX, 0}, std::pair{0, lastY}, std::pair{lastX, lastY}}) {
            if (!distanceStores(seeds[i], x, y)) {
                return "line " + std::to_string(points.lines[i]) +
                       ": the seed lies too far off the picture: its distance to the corner (" +
                       std::to_string(x) + ", " + std::to_string(y) + ") overflows a six-byte real";
            }
        }
    }
    return {};
}

} // namespace dappleorb::cli
