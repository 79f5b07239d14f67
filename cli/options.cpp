#include "options.h"

#include "bmp_writer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <vector>

#ifndef DAPPLEORB_VERSION
#define DAPPLEORB_VERSION "unknown"
#endif

namespace dappleorb::cli {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr unsigned kMostThreads = 1024;

// An argument as a message shows it: control characters become '?', so that a newline or an
// escape sequence in an argument neither splits the message nor reaches the terminal.
std::string quoted(std::string_view text) {
    std::string shown = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        shown += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return shown + "'";
}

// A whole decimal number without sign, or nothing.
std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return lower;
}

// The format that the last dot of the name's last component names, if any.
std::optional<OutputFormat> formatOfName(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string extension = lowerCase(base.substr(dot));
    if (extension == ".bmp") {
        return OutputFormat::Bmp;
    }
    if (extension == ".png") {
        return OutputFormat::Png;
    }
    return std::nullopt;
}

// Whether the file's 32-bit size fields can hold the bitmap, as the core's writer lays it out.
bool bitmapFitsItsFields(std::int32_t width, std::int32_t height, int depth) {
    try {
        bmpLayout(width, height, depth);
        return true;
    } catch (const std::length_error&) {
        return false;
    }
}

class Parser {
  public:
    explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    ParseResult run() {
        ParseResult result;
        if (!readAll(result) || result.action != Action::Render) {
            return result;
        }
        check(result);
        return result;
    }

  private:
    bool fail(ParseResult& result, std::string message) {
        result.error = std::move(message);
        return false;
    }

    // The value of the option at position index, given either as "--name=value" or as the
    // next argument.
    std::optional<std::string_view> valueOf(std::string_view name,
                                            std::optional<std::string_view> inlineValue,
                                            std::size_t& index, ParseResult& result) {
        if (inlineValue) {
            return inlineValue;
        }
        if (index + 1 >= arguments_.size()) {
            fail(result, std::string(name) + ": missing value");
            return std::nullopt;
        }
        return arguments_[++index];
    }

    bool readInteger(std::string_view name, std::string_view text, std::int64_t low,
                     std::int64_t high, std::int64_t& target, ParseResult& result) {
        const auto value = unsignedNumber(text);
        const bool negative = text.size() > 1 && text.front() == '-' && allDigits(text.substr(1));
        if (!value && !negative && !allDigits(text)) {
            return fail(result, std::string(name) + ": " + quoted(text) + " is not a number");
        }
        if (!value || *value < static_cast<std::uint64_t>(low) ||
            *value > static_cast<std::uint64_t>(high)) {
            return fail(result, std::string(name) + ": " + quoted(text) + " is out of range (" +
                                    std::to_string(low) + " to " + std::to_string(high) + ")");
        }
        target = static_cast<std::int64_t>(*value);
        return true;
    }

    bool readInt32(std::string_view name, std::string_view text, std::int64_t low,
                   std::int64_t high, std::int32_t& target, ParseResult& result) {
        std::int64_t value = 0;
        if (!readInteger(name, text, low, high, value, result)) {
            return false;
        }
        target = static_cast<std::int32_t>(value);
        return true;
    }

    // count whole numbers separated by commas; false when the text is not of that shape. A
    // number too large for 64 bits comes back empty.
    static bool commaSeparated(std::string_view text, std::size_t count,
                               std::vector<std::optional<std::uint64_t>>& numbers) {
        numbers.clear();
        std::string_view rest = text;
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            const std::size_t comma = rest.find(',');
            const std::string_view part = last ? rest : rest.substr(0, comma);
            if ((!last && comma == std::string_view::npos) || !allDigits(part)) {
                return false;
            }
            numbers.push_back(unsignedNumber(part));
            rest = last ? std::string_view{} : rest.substr(comma + 1);
        }
        return true;
    }

    bool readChannels(std::string_view text, ChannelPositions& channels, ParseResult& result) {
        std::vector<std::optional<std::uint64_t>> numbers;
        if (!commaSeparated(text, 3, numbers)) {
            return fail(result, "--rgb: " + quoted(text) + " is not three positions R,G,B");
        }
        int values[3] = {};
        for (int i = 0; i < 3; ++i) {
            const auto& value = numbers[static_cast<std::size_t>(i)];
            if (!value || *value < 1 || *value > 6) {
                return fail(result,
                            "--rgb: " + quoted(text) + " is out of range (each position 1 to 6)");
            }
            values[i] = static_cast<int>(*value);
        }
        channels = ChannelPositions{values[0], values[1], values[2]};
        return true;
    }

    // X,Y,W,H: four whole numbers; the region must not be empty.
    bool readRegion(std::string_view text, PictureRegion& region, ParseResult& result) {
        std::vector<std::optional<std::uint64_t>> numbers;
        if (!commaSeparated(text, 4, numbers)) {
            return fail(result, "--region: " + quoted(text) + " is not four whole numbers X,Y,W,H");
        }
        std::int64_t values[4] = {};
        for (int i = 0; i < 4; ++i) {
            const auto& value = numbers[static_cast<std::size_t>(i)];
            if (!value || *value > static_cast<std::uint64_t>(kInt32Max)) {
                return fail(result, "--region: " + quoted(text) +
                                        " is out of range (each number 0 to 2147483647)");
            }
            values[i] = static_cast<std::int64_t>(*value);
        }
        if (values[2] == 0 || values[3] == 0) {
            return fail(result,
                        "--region: " + quoted(text) + " is empty (W and H must be 1 or more)");
        }
        region = PictureRegion{values[0], values[1], static_cast<std::int32_t>(values[2]),
                               static_cast<std::int32_t>(values[3])};
        return true;
    }

    bool readAll(ParseResult& result) {
        RenderOptions& o = result.options;
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            const std::string_view argument = arguments_[i];
            std::string_view name = argument;
            std::optional<std::string_view> inlineValue;
            if (argument.starts_with("--")) {
                const std::size_t equals = argument.find('=');
                if (equals != std::string_view::npos) {
                    name = argument.substr(0, equals);
                    inlineValue = argument.substr(equals + 1);
                }
            }
            const auto takesNoValue = [&]() {
                return inlineValue ? fail(result, std::string(name) + ": takes no value") : true;
            };

            if (name == "--help" || name == "-h") {
                if (!takesNoValue()) {
                    return false;
                }
                result.action = Action::Help;
                return true;
            }
            if (name == "--version") {
                if (!takesNoValue()) {
                    return false;
                }
                result.action = Action::Version;
                return true;
            }
            if (name == "--quiet" || name == "-q") {
                if (!takesNoValue()) {
                    return false;
                }
                o.quiet = true;
                continue;
            }
            if (name == "--tileable") {
                if (!takesNoValue()) {
                    return false;
                }
                o.tileable = true;
                continue;
            }

            std::optional<std::string_view> value;
            const auto need = [&]() {
                value = valueOf(name, inlineValue, i, result);
                return value.has_value();
            };
            std::int64_t number = 0;
            if (name == "-o" || name == "--output") {
                if (!need()) {
                    return false;
                }
                if (value->empty()) {
                    return fail(result, std::string(name) + ": empty file name");
                }
                o.output = std::string(*value);
                outputGiven_ = true;
            } else if (name == "--format") {
                if (!need()) {
                    return false;
                }
                if (*value == "bmp") {
                    format_ = OutputFormat::Bmp;
                } else if (*value == "png") {
                    format_ = OutputFormat::Png;
                } else {
                    return fail(result, "--format: " + quoted(*value) + " is not bmp or png");
                }
            } else if (name == "--width") {
                if (!need() || !readInt32(name, *value, 1, kInt32Max, o.width, result)) {
                    return false;
                }
            } else if (name == "--height") {
                if (!need() || !readInt32(name, *value, 1, kInt32Max, o.height, result)) {
                    return false;
                }
            } else if (name == "--step") {
                if (!need() || !readInt32(name, *value, 1, kInt32Max, o.step, result)) {
                    return false;
                }
            } else if (name == "--seeds") {
                if (!need() || !readInt32(name, *value, 1, kInt32Max, o.seedCount, result)) {
                    return false;
                }
                seedsGiven_ = true;
            } else if (name == "--rgb") {
                if (!need() || !readChannels(*value, o.channels, result)) {
                    return false;
                }
            } else if (name == "--seed") {
                if (!need()) {
                    return false;
                }
                const auto seed = unsignedNumber(*value);
                if (!seed) {
                    return fail(result, "--seed: " + quoted(*value) +
                                            (allDigits(*value)
                                                 ? " is out of range (0 to 18446744073709551615)"
                                                 : " is not a number"));
                }
                o.seed = *seed;
            } else if (name == "--points") {
                if (!need()) {
                    return false;
                }
                if (value->empty()) {
                    return fail(result, "--points: empty file name");
                }
                o.pointsFile = std::string(*value);
            } else if (name == "--count") {
                if (!need() ||
                    !readInteger(name, *value, 1, std::numeric_limits<std::int64_t>::max(), number,
                                 result)) {
                    return false;
                }
                o.count = static_cast<std::uint64_t>(number);
                o.countGiven = true;
            } else if (name == "--depth") {
                if (!need()) {
                    return false;
                }
                if (*value != "32" && *value != "24" && *value != "16" && *value != "8") {
                    return fail(result, "--depth: " + quoted(*value) + " is not 32, 24, 16 or 8");
                }
                o.depth = static_cast<int>(*unsignedNumber(*value));
                depthGiven_ = true;
            } else if (name == "--compression") {
                if (!need() || !readInteger(name, *value, 0, 9, number, result)) {
                    return false;
                }
                o.compression = static_cast<int>(number);
                compressionGiven_ = true;
            } else if (name == "--engine") {
                if (!need()) {
                    return false;
                }
                if (*value == "fast") {
                    o.engine = Engine::Fast;
                } else if (*value == "reference") {
                    o.engine = Engine::Reference;
                } else {
                    return fail(result,
                                "--engine: " + quoted(*value) + " is not fast or reference");
                }
            } else if (name == "--region") {
                PictureRegion region;
                if (!need() || !readRegion(*value, region, result)) {
                    return false;
                }
                o.region = region;
            } else if (name == "--threads") {
                if (!need() || !readInteger(name, *value, 1, kMostThreads, number, result)) {
                    return false;
                }
                o.threads = static_cast<unsigned>(number);
            } else if (argument == "-") {
                return fail(result, "'-': standard output is named with -o -");
            } else if (argument.starts_with("-")) {
                return fail(result, quoted(name) + ": unknown option (see --help)");
            } else {
                return fail(result, quoted(argument) +
                                        ": unexpected argument (the output is named with -o)");
            }
        }
        return true;
    }

    void check(ParseResult& result) {
        RenderOptions& o = result.options;
        if (!outputGiven_) {
            fail(result, "-o: no output named (-o FILE.png, -o FILE.bmp or -o -)");
            return;
        }
        if (o.toStandardOutput()) {
            if (!format_) {
                fail(result, "-o -: standard output needs --format bmp or --format png");
                return;
            }
            o.format = *format_;
            if (o.count > 1) {
                fail(result, "--count: several pictures cannot go to standard output");
                return;
            }
        } else {
            const auto named = formatOfName(o.output);
            if (!named) {
                fail(result, "-o: " + quoted(o.output) + " has no .bmp or .png extension");
                return;
            }
            if (format_ && *format_ != *named) {
                fail(result, "--format: disagrees with the extension of " + quoted(o.output));
                return;
            }
            o.format = *named;
            if (o.countGiven && o.output.find("{}") == std::string::npos) {
                fail(result, "--count: the output name " + quoted(o.output) +
                                 " holds no {} for the picture's number");
                return;
            }
        }
        if (o.format == OutputFormat::Png && depthGiven_) {
            fail(result, "--depth: applies to .bmp output only");
            return;
        }
        if (o.format == OutputFormat::Bmp && compressionGiven_) {
            fail(result, "--compression: applies to .png output only");
            return;
        }
        if (o.pointsFile) {
            if (o.seed) {
                fail(result, "--seed: has no use with --points");
                return;
            }
            if (seedsGiven_) {
                fail(result, "--seeds: the points file gives the seeds");
                return;
            }
            if (o.count > 1) {
                fail(result, "--count: the pictures would all be the same with --points");
                return;
            }
        }
        if (o.seed && o.count > 1 &&
            *o.seed > std::numeric_limits<std::uint64_t>::max() - (o.count - 1)) {
            fail(result, "--count: seed + count - 1 passes 18446744073709551615");
            return;
        }
        if (!checkRegion(result)) {
            return;
        }
        if (o.format == OutputFormat::Bmp && !o.region &&
            !bitmapFitsItsFields(o.width, o.height, o.depth)) {
            fail(result, "--width/--height: a " + std::to_string(o.width) + " x " +
                             std::to_string(o.height) + " bitmap at depth " +
                             std::to_string(o.depth) +
                             " does not fit the 32-bit size fields of a .bmp file");
            return;
        }
    }

    // The tileable picture's blocks must tile; a plain picture's region must lie inside it, and
    // fit a bitmap's size fields.
    bool checkRegion(ParseResult& result) {
        const RenderOptions& o = result.options;
        if (o.tileable && (o.width % o.step != 0 || o.height % o.step != 0)) {
            return fail(result, "--tileable: the width and height (" + std::to_string(o.width) +
                                    " x " + std::to_string(o.height) +
                                    ") must be multiples of the step " + std::to_string(o.step));
        }
        if (!o.region) {
            return true;
        }
        const PictureRegion& r = *o.region;
        const std::string shown = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                  std::to_string(r.width) + "," + std::to_string(r.height);
        if (!o.tileable && (r.left + r.width > o.width || r.top + r.height > o.height)) {
            return fail(result, "--region: " + shown + " does not lie inside the " +
                                    std::to_string(o.width) + " x " + std::to_string(o.height) +
                                    " picture (with --tileable it may, and shows it repeated)");
        }
        if (o.format == OutputFormat::Bmp && !bitmapFitsItsFields(r.width, r.height, o.depth)) {
            return fail(result, "--region: a " + std::to_string(r.width) + " x " +
                                    std::to_string(r.height) + " bitmap at depth " +
                                    std::to_string(o.depth) +
                                    " does not fit the 32-bit size fields of a .bmp file");
        }
        return true;
    }

    std::span<const std::string_view> arguments_;
    std::optional<OutputFormat> format_;
    bool outputGiven_ = false;
    bool seedsGiven_ = false;
    bool depthGiven_ = false;
    bool compressionGiven_ = false;
};

} // namespace

ParseResult parseArguments(std::span<const std::string_view> arguments) {
    return Parser(arguments).run();
}

ParseResult parseArguments(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return parseArguments(arguments);
}

std::string numberedOutputName(const RenderOptions& options, std::uint64_t number) {
    if (!options.countGiven) {
        return options.output;
    }
    const std::size_t digits = std::to_string(options.count).size();
    std::string text = std::to_string(number);
    if (text.size() < digits) {
        text.insert(0, digits - text.size(), '0');
    }
    std::string name = options.output;
    for (std::size_t at = name.find("{}"); at != std::string::npos;
         at = name.find("{}", at + text.size())) {
        name.replace(at, 2, text);
    }
    return name;
}

std::string usageText() {
    return "Usage: dappleorb-render [options] -o FILE\n"
           "Paints a bubble picture, exactly as the window's Draw would, and writes it to FILE.\n"
           "\n"
           "  -o, --output FILE   the picture file; .bmp or .png picks the format; - is\n"
           "                      standard output (then --format is needed)\n"
           "  --format bmp|png    the format for standard output\n"
           "  --width N           picture width in pixels (default 504)\n"
           "  --height N          picture height in pixels (default 400)\n"
           "  --step N            block side in pixels, 1 or more (default 3)\n"
           "  --seeds N           number of random seeds, 1 or more (default 3)\n"
           "  --rgb R,G,B         channel settings, each 1 to 6 (default 1,4,2)\n"
           "  --seed U64          the random source's seed; without it one is taken from the\n"
           "                      clock and printed on standard error as \"seed: N\"\n"
           "  --points FILE       explicit seeds: one \"x y\" pair per line, # starts a comment\n"
           "  --count K           K pictures from seeds seed, seed+1, ...; FILE holds a {}\n"
           "                      that becomes the picture's number, 1 to K\n"
           "  --depth 32|24|16|8  bits per pixel of a .bmp file (default 32)\n"
           "  --compression N     zlib level of a .png file, 0 (fastest, largest) to 9\n"
           "                      (smallest, slowest) (default " +
           std::to_string(kDefaultPngCompression) +
           ")\n"
           "  --engine fast|reference\n"
           "                      the painting engine (default fast); both paint the same\n"
           "  --region X,Y,W,H    paint only the W x H part of the picture whose top-left\n"
           "                      pixel is (X, Y); the seeds are those of the whole picture\n"
           "  --tileable          a picture that wraps around, to be tiled without a seam;\n"
           "                      width and height must be multiples of the step, and a\n"
           "                      region may then lie outside, showing the picture repeated\n"
           "  --threads N         worker threads (default: one per core)\n"
           "  -q, --quiet         no progress bar\n"
           "  -h, --help          this text\n"
           "  --version           the program's version\n"
           "\n"
           "Exit status: 0 done, 1 the output could not be written, 2 bad arguments or input.\n";
}

} // namespace dappleorb::cli
