#include "options.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace dappleorb::cli {
namespace {

ParseResult parse(std::vector<std::string_view> arguments) {
    return parseArguments(arguments);
}

// The step, the seeds and the colours start where the window's bars start (3, 3 and 1, 4, 2);
// the size is the window's first outer size, 600 x 400, less its column of 96, as though it had
// no frame.
TEST(Options, DefaultsAreTheWindowsAtStart) {
    const ParseResult result = parse({"-o", "out.png"});
    ASSERT_TRUE(result.ok()) << result.error;
    const RenderOptions& o = result.options;
    EXPECT_EQ(result.action, Action::Render);
    EXPECT_EQ(o.format, OutputFormat::Png);
    EXPECT_EQ(o.width, 504);
    EXPECT_EQ(o.height, 400);
    EXPECT_EQ(o.step, 3);
    EXPECT_EQ(o.seedCount, 3);
    EXPECT_EQ(o.channels.r, 1);
    EXPECT_EQ(o.channels.g, 4);
    EXPECT_EQ(o.channels.b, 2);
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_FALSE(o.pointsFile.has_value());
    EXPECT_EQ(o.count, 1u);
    EXPECT_EQ(o.depth, 32);
    EXPECT_EQ(o.compression, 5);
    EXPECT_EQ(o.engine, Engine::Fast);
    EXPECT_EQ(o.threads, 0u);
    EXPECT_FALSE(o.quiet);
}

// The channels take the window's range; the step and the seeds its lower limits, and far more
// than its bars reach.
TEST(Options, RangesStartWhereTheWindowsBarsDo) {
    using window::Setting;
    using window::settingRule;
    const auto refused = [](const char* option, int value) {
        const std::string text = std::to_string(value);
        return !parse({"-o", "a.png", option, text.c_str()}).ok();
    };
    EXPECT_TRUE(refused("--step", settingRule(Setting::step).minimum - 1));
    EXPECT_FALSE(refused("--step", settingRule(Setting::step).maximum + 1));
    EXPECT_TRUE(refused("--seeds", settingRule(Setting::seedCount).minimum - 1));
    EXPECT_FALSE(refused("--seeds", settingRule(Setting::seedCount).maximum + 1));
    for (const Setting channel :
         {Setting::redChannel, Setting::greenChannel, Setting::blueChannel}) {
        const int lowest = settingRule(channel).minimum;
        const int highest = settingRule(channel).maximum;
        for (const int value : {lowest - 1, lowest, highest, highest + 1}) {
            int positions[3] = {lowest, lowest, lowest};
            positions[static_cast<int>(channel) - static_cast<int>(Setting::redChannel)] = value;
            const std::string rgb = std::to_string(positions[0]) + "," +
                                    std::to_string(positions[1]) + "," +
                                    std::to_string(positions[2]);
            EXPECT_EQ(parse({"-o", "a.png", "--rgb", rgb.c_str()}).ok(),
                      value >= lowest && value <= highest)
                << rgb;
        }
    }
}

TEST(Options, ReadsEveryOptionInBothSpellings) {
    for (const bool inlineValues : {false, true}) {
        std::vector<std::string> texts;
        const auto add = [&](std::string name, std::string value) {
            if (inlineValues && name.starts_with("--")) {
                texts.push_back(name + "=" + value);
            } else {
                texts.push_back(name);
                texts.push_back(value);
            }
        };
        add("--width", "2147483647");
        add("--height", "1");
        add("--step", "9");
        add("--seeds", "99");
        add("--rgb", "6,5,1");
        add("--seed", "18446744073709551615");
        add("--depth", "8");
        add("--engine", "reference");
        add("--threads", "4");
        add("--output", "Out.BMP");
        texts.push_back("--quiet");
        std::vector<std::string_view> arguments(texts.begin(), texts.end());
        const ParseResult result = parseArguments(arguments);
        ASSERT_TRUE(result.ok()) << result.error;
        const RenderOptions& o = result.options;
        EXPECT_EQ(o.format, OutputFormat::Bmp);
        EXPECT_EQ(o.output, "Out.BMP");
        EXPECT_EQ(o.width, 2147483647);
        EXPECT_EQ(o.height, 1);
        EXPECT_EQ(o.step, 9);
        EXPECT_EQ(o.seedCount, 99);
        EXPECT_EQ(o.channels.r, 6);
        EXPECT_EQ(o.channels.g, 5);
        EXPECT_EQ(o.channels.b, 1);
        EXPECT_EQ(o.seed, std::uint64_t{18446744073709551615u});
        EXPECT_EQ(o.depth, 8);
        EXPECT_EQ(o.engine, Engine::Reference);
        EXPECT_EQ(o.threads, 4u);
        EXPECT_TRUE(o.quiet);
    }
}

TEST(Options, CompressionTakesZlibsWholeScaleInBothSpellings) {
    for (const int level : {0, 1, 9}) {
        const std::string text = std::to_string(level);
        const ParseResult apart = parse({"--compression", text.c_str(), "-o", "a.png"});
        ASSERT_TRUE(apart.ok()) << apart.error;
        EXPECT_EQ(apart.options.compression, level);
        const std::string joined = "--compression=" + text;
        const ParseResult together = parse({"-o", "-", "--format", "png", joined.c_str()});
        ASSERT_TRUE(together.ok()) << together.error;
        EXPECT_EQ(together.options.compression, level);
    }
}

TEST(Options, HelpAndVersionNeedNoOutput) {
    EXPECT_EQ(parse({"--help"}).action, Action::Help);
    EXPECT_EQ(parse({"--width", "7", "-h"}).action, Action::Help);
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    EXPECT_TRUE(parse({"--version"}).ok());
}

// "--" ends the options: a dash after it starts no option, and the renderer takes nothing else.
TEST(Options, DoubleDashEndsTheOptions) {
    const ParseResult last = parse({"-o", "a.png", "--seed", "4", "--"});
    ASSERT_TRUE(last.ok()) << last.error;
    EXPECT_EQ(last.options.seed, 4u);
    // A value is taken as it stands, "--" too.
    const ParseResult asValue = parse({"--points", "--", "-o", "a.png"});
    ASSERT_TRUE(asValue.ok()) << asValue.error;
    EXPECT_EQ(asValue.options.pointsFile, std::string("--"));
    EXPECT_EQ(parse({"-o", "a.png", "--", "--help"}).error,
              "'--help': unexpected argument (the output is named with -o)");
    EXPECT_EQ(parse({"--", "-o", "a.png"}).error,
              "'-o': unexpected argument (the output is named with -o)");
}

TEST(Options, StandardOutputTakesItsFormatFromTheOption) {
    const ParseResult result = parse({"-o", "-", "--format", "bmp"});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.options.toStandardOutput());
    EXPECT_EQ(result.options.format, OutputFormat::Bmp);
}

TEST(Options, PointsAndCountTakeTheirPlaces) {
    const ParseResult points = parse({"--points", "seeds.txt", "-o", "a.png"});
    ASSERT_TRUE(points.ok()) << points.error;
    EXPECT_EQ(points.options.pointsFile, std::string("seeds.txt"));
    const ParseResult fromInput = parse({"--points", "-", "-o", "-", "--format", "png"});
    ASSERT_TRUE(fromInput.ok()) << fromInput.error;
    EXPECT_EQ(fromInput.options.pointsFile, std::string("-"));

    const ParseResult count = parse({"--count", "12", "--seed", "40", "-o", "dir.v2/pic-{}.png"});
    ASSERT_TRUE(count.ok()) << count.error;
    EXPECT_EQ(count.options.count, 12u);
    EXPECT_EQ(numberedOutputName(count.options, 1), "dir.v2/pic-01.png");
    EXPECT_EQ(numberedOutputName(count.options, 12), "dir.v2/pic-12.png");

    const ParseResult twice = parse({"--count", "3", "-o", "{}-{}.bmp"});
    ASSERT_TRUE(twice.ok()) << twice.error;
    EXPECT_EQ(numberedOutputName(twice.options, 2), "2-2.bmp");

    const ParseResult plain = parse({"-o", "{}.png"});
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(numberedOutputName(plain.options, 1), "{}.png");
}

TEST(Options, RegionsAndTiles) {
    const ParseResult inside =
        parse({"--width", "5760", "--height", "1080", "--region=1920,0,1920,1080", "-o", "a.bmp"});
    ASSERT_TRUE(inside.ok()) << inside.error;
    EXPECT_EQ(inside.options.region, (PictureRegion{1920, 0, 1920, 1080}));
    EXPECT_EQ(inside.options.outputRegion(), (PictureRegion{1920, 0, 1920, 1080}));
    EXPECT_FALSE(inside.options.tileable);
    EXPECT_EQ(parse({"-o", "a.png"}).options.outputRegion(), (PictureRegion{0, 0, 504, 400}));

    // Tileable: sides in whole blocks, and a region anywhere, as far out as the numbers go.
    const ParseResult tiled = parse({"--tileable", "--step", "4", "--width", "512", "--height",
                                     "256", "--region", "2147483647,256,1024,512", "-o", "t.png"});
    ASSERT_TRUE(tiled.ok()) << tiled.error;
    EXPECT_TRUE(tiled.options.tileable);
    EXPECT_EQ(tiled.options.region, (PictureRegion{2147483647, 256, 1024, 512}));
    EXPECT_TRUE(
        parse({"--tileable", "--step", "1", "--width", "7", "--height", "3", "-o", "t.png"}).ok());
    // The bitmap that must fit its fields is the region's, not the picture's.
    EXPECT_TRUE(parse({"--width", "100000", "--height", "100000", "--region", "0,0,1920,1080", "-o",
                       "a.bmp"})
                    .ok());
}

TEST(Options, LargestBitmapThatFitsItsFields) {
    // 14 + 40 + 4 * W * H must stay within 2^32 - 1 at depth 32.
    EXPECT_TRUE(parse({"--width", "32768", "--height", "32767", "-o", "a.bmp"}).ok());
    EXPECT_FALSE(parse({"--width", "32768", "--height", "32768", "-o", "a.bmp"}).ok());
    EXPECT_TRUE(parse({"--width", "32768", "--height", "32768", "-o", "a.png"}).ok());
    EXPECT_TRUE(
        parse({"--width", "65536", "--height", "65535", "--depth", "8", "-o", "a.bmp"}).ok());
    EXPECT_FALSE(
        parse({"--width", "65536", "--height", "65536", "--depth", "8", "-o", "a.bmp"}).ok());
}

// Every field of the configuration, to compare two of them whole.
auto fieldsOf(const RenderOptions& o) {
    return std::tuple(o.output, o.format, o.width, o.height, o.step, o.seedCount, o.channels.r,
                      o.channels.g, o.channels.b, o.seed, o.pointsFile, o.count, o.countGiven,
                      o.depth, o.compression, o.engine, o.threads, o.quiet, o.region, o.tileable);
}

// The default that --help shows for an option is what the option is without it: given that
// value, the configuration stays the same.
TEST(Options, HelpShowsTheDefaultsThatTheReadingHas) {
    const std::vector<OptionDescription> options = describeOptions();
    int defaultsShown = 0;
    for (const OptionDescription& option : options) {
        if (option.defaultValue.empty()) {
            continue;
        }
        SCOPED_TRACE(std::string(option.longName));
        ++defaultsShown;
        const char* output = option.longName == "--compression" ? "a.png" : "a.bmp";
        const ParseResult without = parse({"-o", output});
        const std::string spelled = std::string(option.longName) + "=" + option.defaultValue;
        const ParseResult with = parse({"-o", output, spelled});
        ASSERT_TRUE(without.ok()) << without.error;
        ASSERT_TRUE(with.ok()) << with.error;
        EXPECT_EQ(fieldsOf(with.options), fieldsOf(without.options));
        const std::string help = usageText();
        EXPECT_NE(help.find("(default " + option.defaultValue), std::string::npos);
    }
    // width, height, step, seeds, rgb, depth, compression, engine
    EXPECT_EQ(defaultsShown, 8);
}

// Each option stands once at the start of a line of --help, and no line is wider than a
// terminal's 80 columns.
TEST(Options, HelpListsEveryOptionOnceWithinEightyColumns) {
    const std::string help = usageText();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        lines.push_back(help.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    for (const OptionDescription& option : describeOptions()) {
        const std::string spelling =
            "  " + (option.shortName.empty() ? "" : std::string(option.shortName) + ", ") +
            std::string(option.longName) + (option.value.empty() ? "" : " " + option.value);
        const auto starts = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with(spelling + " ") || l == spelling;
        });
        EXPECT_EQ(starts, 1) << spelling;
    }
    // The statuses, Ctrl-C's among them, whichever way the lines are broken.
    std::string words;
    for (const std::string& line : lines) {
        words += line + " ";
    }
    words.erase(std::unique(words.begin(), words.end(),
                            [](char a, char b) { return a == ' ' && b == ' '; }),
                words.end());
    EXPECT_NE(words.find("130 interrupted with Ctrl-C"), std::string::npos) << words;
}

struct BadCase {
    std::vector<std::string_view> arguments;
    const char* message;
};

// Named by its arguments, as a shell would show them.
void PrintTo(const BadCase& c, std::ostream* os) {
    if (c.arguments.empty()) {
        *os << "(no arguments)";
    }
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
        *os << (i == 0 ? "" : " ")
            << (c.arguments[i].empty() ? "''" : testing::printable(c.arguments[i]));
    }
}

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreRefusedWithALineNamingTheArgument) {
    const ParseResult result = parseArguments(GetParam().arguments);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    ::testing::Values(
        BadCase{{"--bogus", "-o", "a.png"}, "'--bogus': unknown option (see --help)"},
        BadCase{{"-x", "-o", "a.png"}, "'-x': unknown option (see --help)"},
        // A name a slip or two from a long option suggests it; a short one only one slip away.
        BadCase{{"-o", "a.png", "--hlep"}, "'--hlep': unknown option; did you mean --help?"},
        BadCase{{"--widht", "9", "-o", "a.png"},
                "'--widht': unknown option; did you mean --width?"},
        BadCase{{"-seed", "9", "-o", "a.png"}, "'-seed': unknown option; did you mean --seed?"},
        BadCase{{"--thread=2", "-o", "a.png"},
                "'--thread': unknown option; did you mean --threads?"},
        BadCase{{"--tilable", "-o", "a.png"},
                "'--tilable': unknown option; did you mean --tileable?"},
        BadCase{{"--rbg", "1,1,1", "-o", "a.png"}, "'--rbg': unknown option; did you mean --rgb?"},
        BadCase{{"--sed", "1", "-o", "a.png"}, "'--sed': unknown option; did you mean --seed?"},
        BadCase{{"--colour", "-o", "a.png"}, "'--colour': unknown option (see --help)"},
        BadCase{{"--hel", "-o", "a.png"}, "'--hel': unknown option; did you mean --help?"},
        BadCase{{"-q-", "-o", "a.png"}, "'-q-': unknown option (see --help)"},
        BadCase{{"a.png"}, "'a.png': unexpected argument (the output is named with -o)"},
        BadCase{{}, "-o: no output named (-o FILE.png, -o FILE.bmp or -o -)"},
        BadCase{{"-o"}, "-o: missing value"},
        BadCase{{"-o", "a.png", "--width"}, "--width: missing value"},
        BadCase{{"-o", "a.png", "--width", "abc"}, "--width: 'abc' is not a number"},
        BadCase{{"-o", "a.png", "--width", "12px"}, "--width: '12px' is not a number"},
        BadCase{{"-o", "a.png", "--width", "+12"}, "--width: '+12' is not a number"},
        BadCase{{"-o", "a.png", "--width="}, "--width: '' is not a number"},
        BadCase{{"-o", "a.png", "--width", "0"}, "--width: '0' is out of range (1 to 2147483647)"},
        BadCase{{"-o", "a.png", "--height", "2147483648"},
                "--height: '2147483648' is out of range (1 to 2147483647)"},
        BadCase{{"-o", "a.png", "--height", "-3"},
                "--height: '-3' is out of range (1 to 2147483647)"},
        BadCase{{"-o", "a.png", "--step", "0"}, "--step: '0' is out of range (1 to 2147483647)"},
        BadCase{{"-o", "a.png", "--seeds", "0"}, "--seeds: '0' is out of range (1 to 2147483647)"},
        BadCase{{"-o", "a.png", "--rgb", "1,7,2"},
                "--rgb: '1,7,2' is out of range (each position 1 to 6)"},
        BadCase{{"-o", "a.png", "--rgb", "1,4"}, "--rgb: '1,4' is not three positions R,G,B"},
        BadCase{{"-o", "a.png", "--rgb", "1,4,2,3"},
                "--rgb: '1,4,2,3' is not three positions R,G,B"},
        BadCase{{"-o", "a.png", "--seed", "-1"}, "--seed: '-1' is not a number"},
        BadCase{{"-o", "a.png", "--seed", "18446744073709551616"},
                "--seed: '18446744073709551616' is out of range (0 to 18446744073709551615)"},
        BadCase{{"-o", "a.png", "--count", "0"},
                "--count: '0' is out of range (1 to 9223372036854775807)"},
        BadCase{{"-o", "a.png", "--count", "3"},
                "--count: the output name 'a.png' holds no {} for the picture's number"},
        BadCase{{"-o", "-", "--format", "png", "--count", "2"},
                "--count: several pictures cannot go to standard output"},
        BadCase{{"-o", "{}.png", "--count", "2", "--seed", "18446744073709551615"},
                "--count: seed + count - 1 passes 18446744073709551615"},
        BadCase{{"-o", "a.bmp", "--depth", "15"}, "--depth: '15' is not 32, 24, 16 or 8"},
        BadCase{{"-o", "a.png", "--depth", "24"}, "--depth: applies to .bmp output only"},
        BadCase{{"-o", "a.png", "--compression", "10"},
                "--compression: '10' is out of range (0 to 9)"},
        BadCase{{"-o", "a.png", "--compression", "-1"},
                "--compression: '-1' is out of range (0 to 9)"},
        BadCase{{"-o", "a.png", "--compression", "best"}, "--compression: 'best' is not a number"},
        BadCase{{"-o", "a.png", "--compression=4.5"}, "--compression: '4.5' is not a number"},
        BadCase{{"-o", "a.png", "--compression"}, "--compression: missing value"},
        BadCase{{"-o", "a.bmp", "--compression", "4"},
                "--compression: applies to .png output only"},
        BadCase{{"-o", "a.png", "--engine", "turbo"}, "--engine: 'turbo' is not fast or reference"},
        BadCase{{"-o", "a.png", "--threads", "0"}, "--threads: '0' is out of range (1 to 1024)"},
        BadCase{{"-o", "a.png", "--format", "gif"}, "--format: 'gif' is not bmp or png"},
        BadCase{{"-o", "a.png", "--format", "bmp"},
                "--format: disagrees with the extension of 'a.png'"},
        // The extension is the file's own, not that of a folder on its way.
        BadCase{{"-o", "pictures.png/sky"},
                "-o: 'pictures.png/sky' does not end in .bmp or .png, which picks the file's "
                "format"},
        BadCase{{"-o", "picture.jpg"},
                "-o: 'picture.jpg' does not end in .bmp or .png, which picks the file's format"},
        BadCase{{"-o", "png"},
                "-o: 'png' does not end in .bmp or .png, which picks the file's format"},
        BadCase{
            {"-o", "dir.png/picture"},
            "-o: 'dir.png/picture' does not end in .bmp or .png, which picks the file's format"},
        BadCase{{"-o", "/dev/null", "--format", "bmp"},
                "-o: '/dev/null' does not end in .bmp or .png, which picks the file's format"},
        BadCase{{"-o", ""}, "-o: empty file name"},
        BadCase{{"-o", "-"}, "-o -: standard output needs --format bmp or --format png"},
        BadCase{{"-o", "a.png", "--quiet=yes"}, "--quiet: takes no value"},
        BadCase{{"-o", "a.png", "--points", "p.txt", "--seed", "1"},
                "--seed: has no use with --points"},
        BadCase{{"-o", "a.png", "--points", "p.txt", "--seeds", "4"},
                "--seeds: the points file gives the seeds"},
        BadCase{{"-o", "{}.png", "--points", "p.txt", "--count", "2"},
                "--count: the pictures would all be the same with --points"},
        // Control characters in an argument are masked: the message stays one line, and an
        // escape sequence cannot reach the terminal.
        BadCase{{"two\nlines", "-o", "a.png"},
                "'two?lines': unexpected argument (the output is named with -o)"},
        BadCase{{"-o", "a.png", "--width", "1\r\x1b[2J"}, "--width: '1??[2J' is not a number"},
        BadCase{{"-o", "bad\x7f.jpg"},
                "-o: 'bad?.jpg' does not end in .bmp or .png, which picks the file's format"},
        BadCase{{"--x\ty=1", "-o", "a.png"}, "'--x?y': unknown option (see --help)"},
        BadCase{{"-o", "a.png", "--region", "1,2,3"},
                "--region: '1,2,3' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region", "1,2,3,4,5"},
                "--region: '1,2,3,4,5' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region", "-1,2,3,4"},
                "--region: '-1,2,3,4' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region", "1.5,2,3,4"},
                "--region: '1.5,2,3,4' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region", "1,,3,4"},
                "--region: '1,,3,4' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region="}, "--region: '' is not four whole numbers X,Y,W,H"},
        BadCase{{"-o", "a.png", "--region", "0,0,2147483648,1"},
                "--region: '0,0,2147483648,1' is out of range (each number 0 to 2147483647)"},
        BadCase{{"-o", "a.png", "--region", "0,0,99999999999999999999,1"},
                "--region: '0,0,99999999999999999999,1' is out of range (each number 0 to "
                "2147483647)"},
        BadCase{{"-o", "a.png", "--region", "5,5,0,10"},
                "--region: '5,5,0,10' is empty (W and H must be 1 or more)"},
        BadCase{{"-o", "a.png", "--region", "500,0,5,400"},
                "--region: 500,0,5,400 does not lie inside the 504 x 400 picture (with --tileable "
                "it may, and shows it repeated)"},
        BadCase{{"-o", "a.png", "--region", "0,1,504,400"},
                "--region: 0,1,504,400 does not lie inside the 504 x 400 picture (with --tileable "
                "it may, and shows it repeated)"},
        BadCase{{"-o", "a.png", "--region", "2147483647,0,2147483647,1"},
                "--region: 2147483647,0,2147483647,1 does not lie inside the 504 x 400 picture "
                "(with --tileable it may, and shows it repeated)"},
        BadCase{{"-o", "a.bmp", "--tileable", "--step", "4", "--region", "0,0,40000,40000"},
                "--region: a 40000 x 40000 bitmap at depth 32 does not fit the 32-bit size fields "
                "of a .bmp file"},
        BadCase{{"-o", "a.png", "--tileable", "--width", "505"},
                "--tileable: the width and height (505 x 400) must be multiples of the step 3"},
        BadCase{{"-o", "a.png", "--tileable", "--step", "7"},
                "--tileable: the width and height (504 x 400) must be multiples of the step 7"},
        BadCase{{"-o", "a.png", "--tileable=yes"}, "--tileable: takes no value"},
        BadCase{{"-o", "a.bmp", "--width", "40000", "--height", "40000"},
                "--width/--height: a 40000 x 40000 bitmap at depth 32 does not fit the 32-bit size "
                "fields of a .bmp "
                "file"}));

} // namespace
} // namespace dappleorb::cli
