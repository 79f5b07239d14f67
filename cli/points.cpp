#include "cli/points.h"

#include "cli/decimal.h"
#include "cli/shown_text.h"
#include "render/extended_mode.h"

#include <algorithm>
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

// The seeds read so far, found again by their bytes: an open table of their places in the
// list of seeds, which holds each seed once, each place with a part of the seed's hash that
// spares most looks into the list. Eight bytes a slot, at most half of them taken.
class SeedIndex {
  public:
    // Whether seeds, the list this indexes, holds seed.
    bool contains(const std::vector<SeedPoint>& seeds, const SeedPoint& seed) const {
        if (slots_.empty()) {
            return false;
        }
        const std::uint64_t hash = hashOf(seed);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                return false;
            }
            if ((slot >> 32) == (hash >> 32) && seeds[(slot & 0xFFFFFFFF) - 1] == seed) {
                return true;
            }
        }
    }

    // Takes in the last seed of seeds, which it did not hold before.
    void addLast(const std::vector<SeedPoint>& seeds) {
        if (seeds.size() * 2 > slots_.size()) {
            slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
            for (std::size_t index = 0; index + 1 < seeds.size(); ++index) {
                place(seeds, index);
            }
        }
        place(seeds, seeds.size() - 1);
    }

  private:
    static std::uint64_t hashOf(const SeedPoint& seed) {
        std::uint64_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, seed.x.bytes.data(), 6);
        std::memcpy(&high, seed.y.bytes.data() + 2, 4);
        low ^= static_cast<std::uint64_t>(seed.y.bytes[0] | seed.y.bytes[1] << 8) << 48;
        // Mixed by odd constants, so that seeds a small step apart spread over the table.
        const std::uint64_t mixed =
            low * 0x9E3779B97F4A7C15ull ^ (high + 1ull) * 0xBF58476D1CE4E5B9ull;
        return mixed ^ (mixed >> 29);
    }

    std::size_t mask() const { return slots_.size() - 1; }

    void place(const std::vector<SeedPoint>& seeds, std::size_t index) {
        const std::uint64_t hash = hashOf(seeds[index]);
        std::size_t at = hash & mask();
        while (slots_[at] != 0) {
            at = (at + 1) & mask();
        }
        slots_[at] = (hash >> 32 << 32) | (index + 1);
    }

    // 0 for an empty slot, else the high half of the seed's hash over its place in the list + 1.
    std::vector<std::uint64_t> slots_;
};

// Reads a points file one line at a time: a line is judged as soon as it is complete, and a NUL
// byte, a line past the longest allowed or a seed past the most allowed ends the reading at
// once, whatever follows.
class PointsReader {
  public:
    explicit PointsReader(std::size_t mostSeeds) : mostSeeds_(mostSeeds) {}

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
        result_.seeds.shrink_to_fit();
        result_.lines.shrink_to_fit();
        return std::move(result_);
    }

  private:
    void fail(const std::string& problem) {
        result_.error = "line " + std::to_string(lineNumber_ + 1) + ": " + problem;
    }

    void endLine() {
        // A line that repeats the last one with a seed gives that seed again.
        if (line_ == lastSeedLine_) {
            ++lineNumber_;
            line_.clear();
            return;
        }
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
            if (known_.contains(result_.seeds, seed)) {
                // Already read: nothing to add.
            } else if (result_.seeds.size() == mostSeeds_) {
                fail("is past the " + std::to_string(mostSeeds_) +
                     " distinct seed points that memory allows");
                return;
            } else {
                result_.seeds.push_back(seed);
                result_.lines.push_back(lineNumber_ + 1);
                known_.addLast(result_.seeds);
            }
            lastSeedLine_ = line_;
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
    std::string lastSeedLine_;
    std::size_t mostSeeds_;
    SeedIndex known_;
};

} // namespace

std::size_t mostSeedsFor(std::uint64_t memoryBytes) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(
        std::numeric_limits<std::int32_t>::max(), memoryBytes / 2 / kBytesPerSeedRead));
}

PointsResult parsePoints(std::string_view text, std::size_t mostSeeds) {
    PointsReader reader(mostSeeds);
    reader.take(text);
    return reader.finish();
}

std::string pointsSourceName(const std::string& path) {
    return path == kStandardInputName ? "standard input" : path;
}

PointsResult readPointsFile(const std::string& path, std::size_t mostSeeds) {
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
    PointsReader reader(mostSeeds);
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
    const auto far = firstUnreachableSeed(points.seeds, width, height, step);
    if (!far) {
        return {};
    }
    return "line " + std::to_string(points.lines[far->index]) +
           ": the seed lies too far off the picture: its distance to the corner (" +
           std::to_string(far->x) + ", " + std::to_string(far->y) + ") overflows a six-byte real";
}

} // namespace dappleorb::cli
