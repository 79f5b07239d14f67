#include "points.h"

#include "decimal.h"
#include "extended_mode.h"
#include "shown_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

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

// Reads a points file one line at a time: a line is judged as soon as it is complete, and a NUL
// byte or a line past the longest allowed ends the reading at once, whatever follows.
class PointsReader {
  public:
    // Takes the next piece of the text; false once the text is known to be bad.
    bool take(std::string_view piece) {
        while (!piece.empty() && result_.ok()) {
            const std::size_t newline = piece.find('\n');
            const std::string_view part = piece.substr(0, newline);
            if (part.find('\0') != std::string_view::npos) {
                fail("holds a NUL byte");
            } else if (line_.size() + part.size() > kLongestPointsLine) {
                fail("is longer than " + std::to_string(kLongestPointsLine) + " bytes");
            } else {
                line_.append(part);
                if (newline == std::string_view::npos) {
                    break;
                }
                endLine();
            }
            piece.remove_prefix(newline == std::string_view::npos ? piece.size() : newline + 1);
        }
        return result_.ok();
    }

    PointsResult finish() {
        if (result_.ok() && !line_.empty()) {
            endLine();
        }
        if (result_.ok() && result_.seeds.empty()) {
            result_.error = "holds no seed points";
        }
        if (!result_.ok()) {
            result_.seeds.clear();
            result_.lines.clear();
        }
        return std::move(result_);
    }

  private:
    void fail(const std::string& problem) {
        result_.error = "line " + std::to_string(lineNumber_ + 1) + ": " + problem;
    }

    void endLine() {
        std::string_view line = line_;
        // A byte-order mark that some editors put before the text is no part of it.
        if (lineNumber_ == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields.size() == 2) {
            SeedPoint seed;
            std::string problem = readCoordinate(fields[0], "x", seed.x);
            if (problem.empty()) {
                problem = readCoordinate(fields[1], "y", seed.y);
            }
            if (!problem.empty()) {
                fail(problem);
                return;
            }
            result_.seeds.push_back(seed);
            result_.lines.push_back(lineNumber_ + 1);
        } else if (!fields.empty()) {
            fail("expected two numbers \"x y\", found " + std::to_string(fields.size()) +
                 (fields.size() == 1 ? " field" : " fields"));
            return;
        }
        ++lineNumber_;
        line_.clear();
    }

    // The reading rounds to nearest in the processor's extended mode, whatever the caller's is.
    const ExtendedModeScope mode_;
    PointsResult result_;
    std::size_t lineNumber_ = 0;
    std::string line_;
};

} // namespace

PointsResult parsePoints(std::string_view text) {
    PointsReader reader;
    reader.take(text);
    return reader.finish();
}

std::string pointsSourceName(const std::string& path) {
    return path == kStandardInputName ? "standard input" : path;
}

PointsResult readPointsFile(const std::string& path) {
    PointsResult result;
    const bool fromStandardInput = path == kStandardInputName;
    const std::string shown = pointsSourceName(path);
    std::error_code folderError;
    if (!fromStandardInput &&
        std::filesystem::is_directory(std::filesystem::u8path(path), folderError)) {
        result.error = path + ": it is a folder";
        return result;
    }
    errno = 0;
    // Standard input stays open: it is not this reader's to close.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fromStandardInput ? stdin : std::fopen(path.c_str(), "rb"),
        fromStandardInput ? +[](std::FILE*) { return 0; } : &std::fclose);
    if (!file) {
        result.error = path + ": " + (errno ? std::strerror(errno) : "cannot be opened");
        return result;
    }
    PointsReader reader;
    std::vector<char> piece(std::size_t{64} * 1024);
    for (;;) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (!reader.take(std::string_view(piece.data(), got)) || got < piece.size()) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        result.error =
            shown + ": cannot be read" + (errno ? std::string(": ") + std::strerror(errno) : "");
        return result;
    }
    result = reader.finish();
    if (!result.ok()) {
        result.error = shown + ": " + result.error;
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
