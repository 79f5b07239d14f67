// Fuzz target for the renderer's command line. The input is split at its NUL bytes into the
// arguments after the program name (an empty input is no argument at all) and read by
// parseArguments, as main() reads them.
//
// - The parser neither crashes nor throws, and both of its entry points agree.
// - A good command line yields a configuration whose every field lies within its documented
//   range, with the output named by one of the arguments and a format that agrees with it, and
//   a region inside the picture unless the picture tiles (whose sides are then whole blocks).
// - A bad one yields one line, free of control characters (arguments are shown with them
//   masked, so a newline or an escape sequence in an argument cannot reach the terminal), that
//   begins with the argument it is about: an option as it was given, or an argument in quotes.
#include "cli/options.h"
#include "export/bmp_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dappleorb::cli::Action;
using dappleorb::cli::OutputFormat;
using dappleorb::cli::ParseResult;
using dappleorb::cli::RenderOptions;

std::vector<std::string> arguments;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_cli_args: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %s\n", detail.c_str());
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string shown;
        for (const unsigned char c : arguments[i]) {
            char cell[8];
            std::snprintf(cell, sizeof cell, c >= 0x20 && c < 0x7F && c != '\\' ? "%c" : "\\x%02X",
                          c);
            shown += cell;
        }
        std::fprintf(stderr, "  argument %zu: \"%s\"\n", i + 1, shown.c_str());
    }
    std::abort();
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// What an argument is called in a message: the whole of it, or for "--name=value" the name.
std::string_view nameOf(std::string_view argument) {
    if (argument.starts_with("--")) {
        return argument.substr(0, argument.find('='));
    }
    return argument;
}

bool given(std::string_view option) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& a) { return nameOf(a) == option; });
}

// Whether text starts with the argument in quotes and ": ", each control character of the
// argument shown as one '?'.
bool startsWithQuoted(std::string_view text, std::string_view argument) {
    if (text.size() < argument.size() + 4 || text[0] != '\'') {
        return false;
    }
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const auto a = static_cast<unsigned char>(argument[i]);
        if (text[i + 1] != (isControl(a) ? '?' : argument[i])) {
            return false;
        }
    }
    return text.substr(argument.size() + 1, 3) == "': ";
}

void checkError(const std::string& error) {
    if (error.empty()) {
        fail("a refused command line has an empty message");
    }
    if (std::any_of(error.begin(), error.end(),
                    [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
        fail("the message is not one line of plain text", error);
    }
    if (error.front() == '\'') {
        for (const std::string& a : arguments) {
            if (startsWithQuoted(error, a) || startsWithQuoted(error, nameOf(a))) {
                return;
            }
        }
        fail("the message quotes no argument that was given", error);
    }
    const std::size_t colon = error.find(": ");
    if (colon == std::string::npos || colon == 0 || colon + 2 == error.size()) {
        fail("the message is not \"ARGUMENT: reason\"", error);
    }
    const std::string_view named = std::string_view(error).substr(0, colon);
    // The output may be missing altogether, and both sizes decide whether a bitmap fits.
    const bool named_ok = given(named) || named == "-o" ||
                          (named == "-o -" && (given("-o") || given("--output"))) ||
                          (named == "--width/--height" && (given("--width") || given("--height")));
    if (!named_ok) {
        fail("the message names no argument that was given", error);
    }
}

bool endsWithExtension(std::string_view name, std::string_view extension) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || base.size() - dot != extension.size()) {
        return false;
    }
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = base[dot + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != extension[i]) {
            return false;
        }
    }
    return true;
}

bool outputNamedByAnArgument(const std::string& output) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if ((a == "-o" || a == "--output") && i + 1 < arguments.size() &&
            arguments[i + 1] == output) {
            return true;
        }
        if (a == "--output=" + output) {
            return true;
        }
    }
    return false;
}

void checkConfiguration(const RenderOptions& o) {
    constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
    if (o.output.empty() || !outputNamedByAnArgument(o.output)) {
        fail("the output is not a name that was given", o.output);
    }
    if (o.width < 1 || o.width > kMax32 || o.height < 1 || o.height > kMax32 || o.step < 1 ||
        o.seedCount < 1) {
        fail("a size, the step or the seed count is out of range");
    }
    for (const int channel : {o.channels.r, o.channels.g, o.channels.b}) {
        if (channel < 1 || channel > 6) {
            fail("a channel position is out of range");
        }
    }
    if (o.depth != 32 && o.depth != 24 && o.depth != 16 && o.depth != 8) {
        fail("the depth is not 32, 24, 16 or 8");
    }
    if (o.compression < 0 || o.compression > 9) {
        fail("the compression level is not 0 to 9");
    }
    if (o.format == OutputFormat::Bmp && o.compression != dappleorb::kDefaultPngCompression) {
        fail("a compression level for a bitmap");
    }
    if (o.threads > 1024 || o.count < 1 ||
        o.count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        fail("the thread count or the picture count is out of range");
    }
    if (o.toStandardOutput()) {
        if (o.count != 1) {
            fail("several pictures go to standard output");
        }
    } else {
        const bool bmp = endsWithExtension(o.output, ".bmp");
        const bool png = endsWithExtension(o.output, ".png");
        if (!(o.format == OutputFormat::Bmp ? bmp : png)) {
            fail("the format disagrees with the output's extension", o.output);
        }
        if (o.countGiven && o.output.find("{}") == std::string::npos) {
            fail("several pictures share one name", o.output);
        }
    }
    if (!o.countGiven && o.count != 1) {
        fail("a picture count without --count");
    }
    if (o.pointsFile && (o.pointsFile->empty() || o.seed || o.count != 1)) {
        fail("a points file with a seed, a picture count or no name");
    }
    if (o.seed && *o.seed > std::numeric_limits<std::uint64_t>::max() - (o.count - 1)) {
        fail("the last picture's seed passes the largest one");
    }
    if (o.region && !given("--region")) {
        fail("a region without --region");
    }
    if (o.tileable && !given("--tileable")) {
        fail("tileable without --tileable");
    }
    if (o.tileable && (o.width % o.step != 0 || o.height % o.step != 0)) {
        fail("a tileable picture whose sides are not whole blocks");
    }
    const dappleorb::PictureRegion written = o.outputRegion();
    if (written.width < 1 || written.height < 1 || written.left < 0 || written.top < 0 ||
        written.left > kMax32 || written.top > kMax32) {
        fail("the region is empty or out of range");
    }
    if (!o.tileable &&
        (written.left + written.width > o.width || written.top + written.height > o.height)) {
        fail("the region of a picture that does not tile leaves it");
    }
    if (o.format == OutputFormat::Bmp) {
        // Every size field of the file is 32 bits wide: the whole file must fit in them.
        const std::uint64_t row =
            (static_cast<std::uint64_t>(written.width) * static_cast<std::uint64_t>(o.depth) + 31) /
            32 * 4;
        const std::uint64_t table = o.depth <= 8 ? 4u << o.depth : 0;
        const std::uint64_t room = std::numeric_limits<std::uint32_t>::max() - 54 - table;
        if (static_cast<std::uint64_t>(written.height) > room / row) {
            fail("the bitmap does not fit the file's 32-bit size fields");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    arguments.clear();
    if (size > 0) {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (true) {
            const std::size_t nul = text.find('\0', start);
            arguments.emplace_back(
                text.substr(start, nul == std::string_view::npos ? text.npos : nul - start));
            if (nul == std::string_view::npos) {
                break;
            }
            start = nul + 1;
        }
    }

    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::vector<const char*> argv{"dappleorb-render"};
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    ParseResult result;
    ParseResult again;
    try {
        result = dappleorb::cli::parseArguments(views);
        again = dappleorb::cli::parseArguments(static_cast<int>(argv.size()), argv.data());
    } catch (...) {
        fail("the parser threw");
    }
    if (result.error != again.error || result.action != again.action ||
        result.options.output != again.options.output) {
        fail("the two entry points disagree");
    }

    if (!result.ok()) {
        checkError(result.error);
        return 0;
    }
    switch (result.action) {
    case Action::Help:
        if (!given("--help") && !given("-h")) {
            fail("help without --help or -h");
        }
        break;
    case Action::Version:
        if (!given("--version")) {
            fail("the version without --version");
        }
        break;
    case Action::Render:
        checkConfiguration(result.options);
        break;
    }
    return 0;
}
