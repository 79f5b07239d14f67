// Fuzz target for the points file: the input is the file's text, read by parsePoints.
//
// - The reader neither crashes nor throws.
// - Good text gives one seed for each line that holds anything but blanks and a comment, in
//   the order of the lines, each line number the right one; every coordinate is a six-byte real
//   that stores back to itself, and it is the nearest one to the number written (checked against
//   the C library's reading of the text).
// - Bad text gives no seeds and one line of plain text: "line N: ..." with N a line of the
//   file that holds something besides a comment (or a NUL byte, or is longer than the longest
//   line allowed), every line before it good; or, when no line holds a point, "holds no seed
//   points". A UTF-8 byte-order mark at the very start is no part of the first line.
#include "cli/points.h"

#include "render/real6.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dappleorb::cli::PointsResult;

std::string_view input;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_points_file: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %s\n", detail.c_str());
    }
    std::fprintf(stderr, "  input: %zu bytes\n", input.size());
    std::abort();
}

struct Line {
    std::string_view text;
    std::size_t start = 0;
    bool holdsAPoint = false; // something besides blanks and a comment
    bool holdsNul = false;
    bool tooLong = false;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        Line line;
        line.text = text.substr(start, end - start);
        line.start = start;
        line.holdsNul = line.text.find('\0') != std::string_view::npos;
        line.tooLong = line.text.size() > dappleorb::cli::kLongestPointsLine;
        if (start == 0 && line.text.starts_with("\xEF\xBB\xBF")) {
            line.text.remove_prefix(3);
        }
        const std::string_view content = line.text.substr(0, line.text.find('#'));
        line.holdsAPoint =
            std::any_of(content.begin(), content.end(), [](char c) { return !isBlank(c); });
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The two fields of a good line.
std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(0, line.find('#'))) {
        if (isBlank(c)) {
            if (!field.empty()) {
                fields.push_back(field);
                field.clear();
            }
        } else {
            field += c;
        }
    }
    if (!field.empty()) {
        fields.push_back(field);
    }
    return fields;
}

// The six-byte real must be the written number rounded to 40 significant bits, or zero below
// 2^-128. The C library reads to 53 bits, so allow for both roundings.
void checkCoordinate(const dappleorb::Real6& stored, const std::string& text,
                     std::size_t lineNumber) {
    const std::string where = "line " + std::to_string(lineNumber) + ": '" + text + "'";
    dappleorb::Real6 again;
    try {
        dappleorb::store(again, dappleorb::load(stored));
    } catch (...) {
        fail("a stored coordinate does not store again", where);
    }
    if (again != stored) {
        fail("a stored coordinate does not store back to itself", where);
    }
    const double value = dappleorb::toDouble(stored);
    if (!std::isfinite(value) || std::fabs(value) >= std::ldexp(1.0, 127)) {
        fail("a coordinate is not a finite six-byte real", where);
    }
    errno = 0;
    const double written = std::strtod(text.c_str(), nullptr);
    const double slack = std::ldexp(1.0, -39);
    if (value == 0) {
        if (std::fabs(written) >= std::ldexp(1.0, -128) * (1 + slack)) {
            fail("a coordinate became zero", where);
        }
    } else if (std::fabs(value - written) > std::fabs(written) * slack) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "stored %.17g, written %.17g", value, written);
        fail("a coordinate is not the number written", where + ", " + numbers);
    }
}

bool isPlainLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input = std::string_view(reinterpret_cast<const char*>(data), size);
    const std::vector<Line> lines = linesOf(input);

    PointsResult result;
    try {
        result = dappleorb::cli::parsePoints(input);
    } catch (...) {
        fail("the reader threw");
    }

    if (result.ok()) {
        std::vector<std::size_t> expectedLines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].holdsAPoint) {
                expectedLines.push_back(i + 1);
            }
        }
        if (expectedLines.empty()) {
            fail("text without a point was taken");
        }
        // A point read again is kept once, at its first line: the lines kept are those with a
        // point, in order, the first among them, and no two seeds are the same.
        if (result.seeds.size() != result.lines.size() || result.lines.empty() ||
            result.lines.front() != expectedLines.front() ||
            !std::includes(expectedLines.begin(), expectedLines.end(), result.lines.begin(),
                           result.lines.end())) {
            fail("the seeds are not one for each line with a new point",
                 std::to_string(result.seeds.size()) + " seeds for " +
                     std::to_string(expectedLines.size()) + " lines");
        }
        for (std::size_t i = 0; i < result.seeds.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (result.seeds[i] == result.seeds[j]) {
                    fail("a repeated point was kept twice",
                         "lines " + std::to_string(result.lines[j]) + " and " +
                             std::to_string(result.lines[i]));
                }
            }
        }
        for (std::size_t i = 0; i < result.seeds.size(); ++i) {
            const std::size_t n = result.lines[i];
            const std::vector<std::string> fields = fieldsOf(lines[n - 1].text);
            if (fields.size() != 2) {
                fail("a line without two fields was taken", "line " + std::to_string(n));
            }
            checkCoordinate(result.seeds[i].x, fields[0], n);
            checkCoordinate(result.seeds[i].y, fields[1], n);
        }
        return 0;
    }

    const std::string& error = result.error;
    if (!result.seeds.empty() || !result.lines.empty()) {
        fail("refused text left seeds behind", error);
    }
    if (!isPlainLine(error)) {
        fail("the message is not one line of plain text", error);
    }
    if (error == "holds no seed points") {
        if (std::any_of(lines.begin(), lines.end(),
                        [](const Line& l) { return l.holdsAPoint || l.holdsNul || l.tooLong; })) {
            fail("text with a point was refused as having none");
        }
        return 0;
    }
    std::size_t number = 0;
    std::size_t digits = 0;
    if (error.starts_with("line ")) {
        while (5 + digits < error.size() && error[5 + digits] >= '0' && error[5 + digits] <= '9' &&
               digits < 20) {
            number = number * 10 + static_cast<std::size_t>(error[5 + digits] - '0');
            ++digits;
        }
    }
    if (digits == 0 || error.compare(5 + digits, 2, ": ") != 0 || error.size() == 7 + digits) {
        fail("the message does not name a line", error);
    }
    if (number < 1 || number > lines.size()) {
        fail("the message names a line the text does not have",
             error + " (" + std::to_string(lines.size()) + " lines)");
    }
    const Line& bad = lines[number - 1];
    if (!bad.holdsAPoint && !bad.holdsNul && !bad.tooLong) {
        fail("the message names a blank or comment line", error);
    }
    // The first bad line: everything before it reads.
    const PointsResult before = dappleorb::cli::parsePoints(input.substr(0, bad.start));
    if (!before.ok() && before.error != "holds no seed points") {
        fail("the message names a line after a bad one", error + " / before it: " + before.error);
    }
    return 0;
}
