/*
 * Turns the command line into RenderOptions by way of one table, kOptions, whose rows say how a
 * value is read, checked, stored and shown. Parser::run first goes through the arguments in order:
 * readValue checks a value's text and the row's store function puts it in place. Then, unless help
 * or the version was asked for, it checks the options against each other. Refusals travel as
 * strings, where an empty one means success and the first message ends the work. The help text and
 * the option descriptions are made from the same table, so a new row is parsed and documented at
 * once.
 */
#include "options.h"

#include "bmp_writer.h"
#include "file_names.h"
#include "shown_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace dappleorb::cli {

namespace {

// The limits are 64 bits wide because a row keeps low and high as uint64_t whatever the type of
// its field. A limit within the field's own type is what makes the unchecked cast in storeNumber
// exact.
constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

// A whole decimal number without sign, or nothing.
std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    // Refuses empty text, signs and leading blanks before the conversion looks at the text.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the error reports a value past 64 bits, and the end pointer reports
    // trailing text, so "12x" is refused although 12 was read from it.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Separates a number too large for 64 bits from text that is no number. unsignedNumber returns
// nothing for both, and readValue asks here which message fits: 99999999999999999999 is out of
// range, "abc" is not a number.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        // Only the ASCII letters change, whatever the locale: 'P' is 80 and becomes 112, 'p'.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return lower;
}

// The format that the last dot of the name's last component names, if any.
std::optional<OutputFormat> formatOfName(std::string_view name) {
    // Only the last component counts, so the dot of a directory, as in "a.png/picture", names no
    // format.
    const std::string_view base = filePart(name, platformSeparators());
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // The extension keeps its dot: "a.PNG" gives ".png", while "a.png.old" gives ".old" and so no
    // format.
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
    // The layout itself is not used; the call is made for the std::length_error it throws when the
    // sizes do not fit. Any other exception passes through to the caller.
    try {
        bmpLayout(width, height, depth);
        return true;
    } catch (const std::length_error&) {
        return false;
    }
}

// What the reading gathers besides the options themselves.
struct Reading {
    // Both references lead into the ParseResult that Parser::run returns, so the store functions
    // write straight into the result.
    RenderOptions& options;
    Action& action;
    // What --format said, kept apart from options.format so that checkOutput can tell whether the
    // option was given and compare it with the file's extension.
    std::optional<OutputFormat> format;
};

// An option's value, read and checked as its kind says.
struct Value {
    // A view of the argument, not a copy. It is set for every kind that takes a value; of the
    // other members only the one belonging to the row's kind is filled: number for Number and
    // Unsigned, numbers for Numbers, choice for Word.
    std::string_view text;
    std::uint64_t number = 0;
    std::array<std::uint64_t, 4> numbers{};
    std::size_t choice = 0;
};

enum class ValueKind {
    None,     // a switch
    Number,   // a whole number from low to high; "-5" is a number below the range
    Unsigned, // digits only, from low to high: a sign makes it no number of its kind
    Numbers,  // `count` whole numbers separated by commas, each from low to high
    Word,     // one of the choices
    Name,     // a file name, not empty
};

using Store = std::string (*)(Reading&, const Value&);
using ShownDefault = std::string (*)(const RenderOptions&);

// One option: its spellings, how its value is read and where it goes, and its line of --help.
struct OptionRow {
    // Empty when the option has no short spelling; rowNamed tests for that, or an empty argument
    // would match such a row.
    std::string_view shortName;
    std::string_view longName;
    // What --help shows after the name; a Word shows its choices instead.
    std::string_view valueName;
    ValueKind kind = ValueKind::None;
    // Both limits are inclusive, and only the three number kinds look at them.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    // Numbers: how many, what the text must look like, and what each of them is called.
    std::size_t count = 0;
    std::string_view shape;
    std::string_view each;
    // Unused places stay empty and must come last: choiceCount counts the filled ones, and the
    // readers then take that many from the front.
    std::array<std::string_view, 4> choices{};
    // Puts the checked value in its place; a message when the value is refused after all.
    Store store = nullptr;
    // The line of --help; {low}, {high} and {default} stand for the row's figures.
    std::string_view help;
    // The default as --help shows it; null where there is none.
    ShownDefault shownDefault = nullptr;

    std::size_t choiceCount() const {
        return static_cast<std::size_t>(
            std::count_if(choices.begin(), choices.end(), [](auto c) { return !c.empty(); }));
    }
};

// The kinds of row, each filling in what its kind uses.
constexpr OptionRow row(std::string_view shortName, std::string_view longName,
                        std::string_view valueName, ValueKind kind, Store store,
                        std::string_view help, ShownDefault shownDefault = nullptr) {
    // What is not set here keeps its default; the builders below add the members that belong to
    // their kind.
    OptionRow row;
    row.shortName = shortName;
    row.longName = longName;
    row.valueName = valueName;
    row.kind = kind;
    row.store = store;
    row.help = help;
    row.shownDefault = shownDefault;
    return row;
}

constexpr OptionRow flag(std::string_view shortName, std::string_view longName, Store store,
                         std::string_view help) {
    return row(shortName, longName, {}, ValueKind::None, store, help);
}

constexpr OptionRow fileName(std::string_view shortName, std::string_view longName, Store store,
                             std::string_view help) {
    return row(shortName, longName, "FILE", ValueKind::Name, store, help);
}

constexpr OptionRow number(std::string_view longName, std::string_view valueName, std::uint64_t low,
                           std::uint64_t high, Store store, std::string_view help,
                           ShownDefault shownDefault = nullptr) {
    OptionRow number = row({}, longName, valueName, ValueKind::Number, store, help, shownDefault);
    number.low = low;
    number.high = high;
    return number;
}

// The number as read, put into a field of the configuration.
template <auto field> std::string storeNumber(Reading& reading, const Value& value) {
    // The field is a member pointer fixed at compile time, so each instance is a plain function
    // that fits Store. The cast does not check anything: readValue has already held the number to
    // the row's range. For the optional seed, the cast also makes the optional hold a value.
    auto& target = reading.options.*field;
    target = static_cast<std::remove_cvref_t<decltype(target)>>(value.number);
    return {};
}

// Called with freshly made RenderOptions, so --help shows the struct's own initial values and
// needs no second copy of them.
template <auto field> std::string shownNumber(const RenderOptions& options) {
    return std::to_string(options.*field);
}

template <auto field> std::string storeText(Reading& reading, const Value& value) {
    // The copy makes the option independent of the argument's lifetime, since value.text is only a
    // view.
    reading.options.*field = std::string(value.text);
    return {};
}

template <auto field> std::string storeTrue(Reading& reading, const Value&) {
    // Giving a switch twice changes nothing, and there is no spelling that turns one off again.
    reading.options.*field = true;
    return {};
}

enum class ShowDefault { No, Yes };

// A number that goes straight into its field; --help shows the field's default if told to.
template <auto field, ShowDefault show = ShowDefault::Yes>
constexpr OptionRow numberField(std::string_view longName, std::string_view valueName,
                                std::uint64_t low, std::uint64_t high, std::string_view help) {
    // The untaken branch is not instantiated. That matters for the seed: it is an optional, for
    // which shownNumber would not compile.
    if constexpr (show == ShowDefault::Yes) {
        return number(longName, valueName, low, high, storeNumber<field>, help, shownNumber<field>);
    } else {
        return number(longName, valueName, low, high, storeNumber<field>, help);
    }
}

// A number given in digits alone: a sign makes it no number of its kind.
constexpr OptionRow digitsOnly(OptionRow number) {
    // Changes only how a minus sign is reported: "-5" is then called not a number, where the kind
    // Number calls it out of range.
    number.kind = ValueKind::Unsigned;
    return number;
}

constexpr OptionRow numbers(std::string_view longName, std::string_view valueName,
                            std::size_t count, std::string_view shape, std::string_view each,
                            std::uint64_t low, std::uint64_t high, Store store,
                            std::string_view help, ShownDefault shownDefault = nullptr) {
    OptionRow numbers = number(longName, valueName, low, high, store, help, shownDefault);
    // Replaces the kind that number() set; low and high now hold for each part of the list.
    numbers.kind = ValueKind::Numbers;
    // At most 4, the size of the arrays in Value and in commaSeparated.
    numbers.count = count;
    numbers.shape = shape;
    numbers.each = each;
    return numbers;
}

constexpr OptionRow word(std::string_view longName, std::array<std::string_view, 4> choices,
                         Store store, std::string_view help, ShownDefault shownDefault = nullptr) {
    OptionRow word = row({}, longName, {}, ValueKind::Word, store, help, shownDefault);
    word.choices = choices;
    return word;
}

// The empty message that stands for success. It has the type std::string, which the lambdas in
// kOptions need: a bare "return {}" gives a lambda no return type to deduce.
std::string done() {
    return {};
}

// Writes the same form that --rgb reads, so the default shown in the help can be typed back as it
// stands.
std::string shownChannels(const ChannelPositions& channels) {
    return std::to_string(channels.r) + "," + std::to_string(channels.g) + "," +
           std::to_string(channels.b);
}

// These are constant expressions because kOptions, which takes its limits from them, is itself
// built at compile time.
constexpr const window::SettingRule& kStepRule = window::settingRule(window::Setting::step);
constexpr const window::SettingRule& kSeedsRule = window::settingRule(window::Setting::seedCount);
constexpr const window::SettingRule& kChannelRule =
    window::settingRule(window::Setting::redChannel);
// Skips the first two rules and holds all the others to the red channel's range. Without this, a
// range changed for one channel alone would go unnoticed, since the --rgb row has a single low and
// high.
static_assert(std::all_of(window::kSettingRules.begin() + 2, window::kSettingRules.end(),
                          [](const window::SettingRule& rule) {
                              return rule.minimum == kChannelRule.minimum &&
                                     rule.maximum == kChannelRule.maximum;
                          }),
              "--rgb takes one range for the three channels");

// Every option, in the order of --help. The lower limits of the step and the seeds and the
// channels' whole range are the window's; its bars stop at a step of 9 and 99 seeds, but the
// renderer paints pictures of any size, which want larger blocks or many more bubbles, so it
// takes as large a step and as many seeds as 32 bits hold.
constexpr OptionRow kOptions[] = {
    fileName("-o", "--output", storeText<&RenderOptions::output>,
             "the picture file; .bmp or .png picks the format; - is standard output (then "
             "--format is needed)"),
    word(
        "--format", {"bmp", "png"},
        [](Reading& r, const Value& v) {
            // choice is the index in the row's list, so the order of the words and this test must
            // change together.
            r.format = v.choice == 0 ? OutputFormat::Bmp : OutputFormat::Png;
            return done();
        },
        "the format for standard output"),
    numberField<&RenderOptions::width>("--width", "N", 1, kInt32Max,
                                       "picture width in pixels (default {default})"),
    numberField<&RenderOptions::height>("--height", "N", 1, kInt32Max,
                                        "picture height in pixels (default {default})"),
    numberField<&RenderOptions::step>("--step", "N", kStepRule.minimum, kInt32Max,
                                      "block side in pixels, {low} or more (default {default})"),
    numberField<&RenderOptions::seedCount>(
        "--seeds", "N", kSeedsRule.minimum, kInt32Max,
        "number of random seeds, {low} or more (default {default})"),
    numbers(
        "--rgb", "R,G,B", 3, "three positions R,G,B", "each position", kChannelRule.minimum,
        kChannelRule.maximum,
        [](Reading& r, const Value& v) {
            // readValue has filled exactly three numbers by now, in the order typed and each
            // within the row's range.
            r.options.channels =
                ChannelPositions{static_cast<int>(v.numbers[0]), static_cast<int>(v.numbers[1]),
                                 static_cast<int>(v.numbers[2])};
            return done();
        },
        "the channel settings, each {low} to {high} (default {default}); as in the window, R "
        "shades the blue byte of a pixel, G the green and B the red",
        [](const RenderOptions& o) { return shownChannels(o.channels); }),
    digitsOnly(numberField<&RenderOptions::seed, ShowDefault::No>(
        "--seed", "U64", 0, kUint64Max,
        "the random source's seed; without it one is taken from the clock and printed on "
        "standard error as \"seed: N\"")),
    fileName({}, "--points", storeText<&RenderOptions::pointsFile>,
             "explicit seeds: one \"x y\" pair per line, # starts a comment; - is standard "
             "input"),
    number(
        "--count", "K", 1, kInt64Max,
        [](Reading& r, const Value& v) {
            r.options.count = v.number;
            // Remembered besides the count itself, because --count 1 also asks for a numbered
            // name, which a count of 1 alone would not show.
            r.options.countGiven = true;
            return done();
        },
        "K pictures from seeds seed, seed+1, ...; FILE holds a {} that becomes the picture's "
        "number, 1 to K"),
    word(
        "--depth", {"32", "24", "16", "8"},
        [](Reading& r, const Value& v) {
            // The text is one of the four words by now, so the conversion cannot come back empty.
            r.options.depth = static_cast<int>(*unsignedNumber(v.text));
            return done();
        },
        "bits per pixel of a .bmp file (default {default})",
        [](const RenderOptions& o) { return std::to_string(o.depth); }),
    numberField<&RenderOptions::compression>(
        "--compression", "N", 0, 9,
        "zlib level of a .png file, {low} (fastest, largest) to {high} (smallest, slowest) "
        "(default {default})"),
    word(
        "--engine", {"fast", "reference"},
        [](Reading& r, const Value& v) {
            r.options.engine = v.choice == 0 ? Engine::Fast : Engine::Reference;
            return done();
        },
        "the painting engine (default {default}); both paint the same",
        [](const RenderOptions& o) {
            // The words must be spelled as in the row's choices, since the help presents this as a
            // value to type.
            return std::string(o.engine == Engine::Fast ? "fast" : "reference");
        }),
    numbers(
        "--region", "X,Y,W,H", 4, "four whole numbers X,Y,W,H", "each number", 0, kInt32Max,
        [](Reading& r, const Value& v) {
            // The row's range starts at 0 for the sake of X and Y, so empty sizes have to be
            // refused here: "0,0,0,5" passes readValue and fails on its W.
            if (v.numbers[2] == 0 || v.numbers[3] == 0) {
                return "--region: " + quoted(v.text) + " is empty (W and H must be 1 or more)";
            }
            r.options.region = PictureRegion{
                static_cast<std::int64_t>(v.numbers[0]), static_cast<std::int64_t>(v.numbers[1]),
                static_cast<std::int32_t>(v.numbers[2]), static_cast<std::int32_t>(v.numbers[3])};
            return done();
        },
        "paint only the W x H part of the picture whose top-left pixel is (X, Y); the seeds "
        "are those of the whole picture"),
    flag({}, "--tileable", storeTrue<&RenderOptions::tileable>,
         "a picture that wraps around, to be tiled without a seam; width and height must be "
         "multiples of the step, and a region may then lie outside, showing the picture "
         "repeated"),
    numberField<&RenderOptions::threads, ShowDefault::No>(
        "--threads", "N", 1, 1024,
        "worker threads, {low} to {high} (default: one per processor it may use)"),
    flag("-q", "--quiet", storeTrue<&RenderOptions::quiet>, "no progress bar"),
    flag(
        "-h", "--help",
        [](Reading& r, const Value&) {
            // readAll stops once the action has changed, so the order decides: "--help --bad"
            // prints the help, while "--bad --help" reports the unknown option.
            r.action = Action::Help;
            return done();
        },
        "this text"),
    flag(
        {}, "--version",
        [](Reading& r, const Value&) {
            r.action = Action::Version;
            return done();
        },
        "the program's version"),
};

// Only a complete spelling matches; a shortened long name is not accepted. The result points into
// kOptions, which lets callers subtract the table's start to get the row's index.
const OptionRow* rowNamed(std::string_view name) {
    const auto found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const auto& row) {
        return name == row.longName || (!row.shortName.empty() && name == row.shortName);
    });
    return found == std::end(kOptions) ? nullptr : found;
}

// The least number of letters inserted, removed, replaced or swapped with a neighbour that
// turns one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b, built
    // up from shorter beginnings; the last cell is the answer.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        // Against an empty text, every letter costs one removal, or one insertion in the other
        // direction.
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The last letters stand against each other here: free when they are equal, one
            // replacement when not.
            const std::size_t replaced = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replaced});
            // The last two letters are the same pair in reverse order, which counts as one step
            // from the beginnings without them. So "--setp" is 1 away from "--step", not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The long option that a mistyped name most likely meant: at most two slips away, one for a
// short name, so that a one-letter option suggests nothing; empty when none is that close.
std::string_view nearestLongName(std::string_view name) {
    // The dashes count towards the size: "-w" has 2 characters and is allowed one slip, "--sed"
    // has 5 and is allowed two.
    const std::size_t allowed = name.size() <= 4 ? 1 : 2;
    std::string_view nearest;
    // Starts one past the limit, so a name farther away never counts as an improvement. Equal
    // distances keep the earlier row, because only a smaller one replaces it: for "--sed",
    // "--step" at 2 gives way to "--seed" at 1.
    std::size_t best = allowed + 1;
    for (const OptionRow& row : kOptions) {
        if (const std::size_t distance = editDistance(name, row.longName); distance < best) {
            best = distance;
            nearest = row.longName;
        }
    }
    return nearest;
}

// "a, b or c"
std::string listOfChoices(const OptionRow& row) {
    std::string list;
    const std::size_t count = row.choiceCount();
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes before its word: none before the first, " or " before the last, a
        // comma before the others, as in "32, 24, 16 or 8". With two choices the second is the
        // last, giving "bmp or png".
        list += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        list += row.choices[i];
    }
    return list;
}

// The value's text as --help and the manual page show it after the name.
std::string valueShown(const OptionRow& row) {
    // A switch has an empty valueName and so gives empty text, which usageText leaves out. A Word
    // gives its choices joined, as in "bmp|png".
    if (row.kind != ValueKind::Word) {
        return std::string(row.valueName);
    }
    std::string shown;
    for (std::size_t i = 0; i < row.choiceCount(); ++i) {
        if (i > 0) {
            shown += '|';
        }
        shown += row.choices[i];
    }
    return shown;
}

// count whole numbers separated by commas; false when the text is not of that shape. A
// number too large for 64 bits comes back empty.
bool commaSeparated(std::string_view text, std::size_t count,
                    std::array<std::optional<std::uint64_t>, 4>& numbers) {
    std::string_view rest = text;
    for (std::size_t i = 0; i < count; ++i) {
        // The last part takes all that is left, so a surplus comma ends up in it and fails the
        // digit test: "1,2,3,4" read as three numbers leaves "3,4" at the end.
        const bool last = i + 1 == count;
        const std::size_t comma = rest.find(',');
        // Without a comma this is the whole rest; the next test then returns before comma + 1 is
        // worked out from npos.
        const std::string_view part = last ? rest : rest.substr(0, comma);
        if ((!last && comma == std::string_view::npos) || !allDigits(part)) {
            return false;
        }
        numbers[i] = unsignedNumber(part);
        rest = last ? std::string_view{} : rest.substr(comma + 1);
    }
    return true;
}

// Reads the text as the row's kind says; a message naming the option when it does not fit.
std::string readValue(const OptionRow& row, std::string_view name, std::string_view text,
                      Value& value) {
    value.text = text;
    // The name is the spelling that was typed, so the message shows -o or --output just as the
    // user wrote it.
    const std::string prefix = std::string(name) + ": " + quoted(text);
    const std::string range = std::to_string(row.low) + " to " + std::to_string(row.high);
    switch (row.kind) {
    case ValueKind::None:
        // readAll does not call this for a switch; the case only completes the list of kinds.
        return done();
    case ValueKind::Number:
    case ValueKind::Unsigned: {
        const auto number = unsignedNumber(text);
        // A minus sign followed by digits is a number, though one below any range here, so
        // "--width -5" is told the range instead of being called no number. A lone "-" does not
        // qualify.
        const bool negative = row.kind == ValueKind::Number && text.size() > 1 &&
                              text.front() == '-' && allDigits(text.substr(1));
        // unsignedNumber also comes back empty for digits past 64 bits, so allDigits is asked
        // before the text is called no number.
        if (!number && !negative && !allDigits(text)) {
            return prefix + " is not a number";
        }
        // An empty number at this point is either negative or past 64 bits, and both are out of
        // range. It has to be tested first, because the comparisons read the number.
        if (!number || *number < row.low || *number > row.high) {
            return prefix + " is out of range (" + range + ")";
        }
        value.number = *number;
        return done();
    }
    case ValueKind::Numbers: {
        std::array<std::optional<std::uint64_t>, 4> numbers;
        if (!commaSeparated(text, row.count, numbers)) {
            return prefix + " is not " + std::string(row.shape);
        }
        for (std::size_t i = 0; i < row.count; ++i) {
            // A part that came back empty is too large for 64 bits. Parts before the refused one
            // may already be stored in value, but the message returned keeps the row's store
            // function from running.
            if (!numbers[i] || *numbers[i] < row.low || *numbers[i] > row.high) {
                return prefix + " is out of range (" + std::string(row.each) + " " + range + ")";
            }
            value.numbers[i] = *numbers[i];
        }
        return done();
    }
    case ValueKind::Word: {
        // The search covers only the filled places; over the whole array an empty text would match
        // an unused one. Letters are compared as they stand, so "PNG" is refused although the
        // extension of a file may be written that way.
        const auto begin = row.choices.begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(row.choiceCount());
        const auto found = std::find(begin, end, text);
        if (found == end) {
            return prefix + " is not " + listOfChoices(row);
        }
        value.choice = static_cast<std::size_t>(found - begin);
        return done();
    }
    case ValueKind::Name:
        // Only emptiness is tested here; whether the file can be read or written is not known
        // until it is opened.
        return text.empty() ? std::string(name) + ": empty file name" : done();
    }
    return done();
}

// Serves one run over one list of arguments. readAll fills given_ and check reads it, so the two
// must run in that order. The parser holds views only: the list and the texts behind it must stay
// in place until run returns.
class Parser {
  public:
    explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    ParseResult run() {
        ParseResult result;
        // Store functions change result through these references. When an argument is refused, the
        // result therefore holds whatever was stored before it, together with the message.
        Reading reading{result.options, result.action, std::nullopt};
        result.error = readAll(reading);
        // Skipped for help and version, which would otherwise be refused for naming no output.
        if (result.ok() && result.action == Action::Render) {
            result.error = check(reading);
        }
        return result;
    }

  private:
    // Reads the arguments in order, each through its row; stops at the first one refused, and
    // at --help or --version.
    std::string readAll(Reading& reading) {
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            const std::string_view argument = arguments_[i];
            // What follows "--" is no option, even where it starts with a dash; the renderer
            // takes no other arguments, so anything there is refused as such.
            if (argument == "--") {
                // A "--" at the very end is accepted and changes nothing.
                return i + 1 < arguments_.size() ? unexpected(arguments_[i + 1]) : done();
            }
            std::string_view name = argument;
            std::optional<std::string_view> inlineValue;
            if (argument.starts_with("--")) {
                // Only the first '=' divides, so a value may contain more of them:
                // "--output=a=b.png" names the file "a=b.png". Short names are not divided, so
                // "-o=a.png" as a whole is looked up and found unknown.
                const std::size_t equals = argument.find('=');
                if (equals != std::string_view::npos) {
                    name = argument.substr(0, equals);
                    // Set even when nothing follows the '='. "--width=" thus goes to readValue
                    // with empty text and is refused there, instead of taking the next argument as
                    // its value.
                    inlineValue = argument.substr(equals + 1);
                }
            }
            const OptionRow* row = rowNamed(name);
            if (!row) {
                return unknown(argument, name);
            }
            Value value;
            if (row->kind == ValueKind::None) {
                if (inlineValue) {
                    return std::string(name) + ": takes no value";
                }
            } else {
                if (!inlineValue && i + 1 >= arguments_.size()) {
                    return std::string(name) + ": missing value";
                }
                // The next argument is the value whatever it looks like, even with a leading dash;
                // "-o -" depends on this. The index moves on only when the value was not given
                // inline.
                const std::string_view text = inlineValue ? *inlineValue : arguments_[++i];
                if (std::string problem = readValue(*row, name, text, value); !problem.empty()) {
                    return problem;
                }
            }
            // A repeated option is not refused: the later value overwrites the earlier one.
            if (std::string problem = row->store(reading, value); !problem.empty()) {
                return problem;
            }
            // The row's distance from the table's start is its index, the same one that given()
            // works out. It is set only once the value has been accepted.
            given_[static_cast<std::size_t>(row - kOptions)] = true;
            if (reading.action != Action::Render) {
                return done();
            }
        }
        return done();
    }

    static std::string unknown(std::string_view argument, std::string_view name) {
        // Has to come before the test for a leading dash, which a lone dash passes too and which
        // would call it an unknown option.
        if (argument == "-") {
            return "'-': standard output is named with -o -";
        }
        if (argument.starts_with("-")) {
            // The comparison uses the name without its inline value, which would only add to the
            // distance: "--widht=640" is one swap away from "--width".
            if (const std::string_view meant = nearestLongName(name); !meant.empty()) {
                return quoted(name) + ": unknown option; did you mean " + std::string(meant) + "?";
            }
            return quoted(name) + ": unknown option (see --help)";
        }
        return unexpected(argument);
    }

    static std::string unexpected(std::string_view argument) {
        return quoted(argument) + ": unexpected argument (the output is named with -o)";
    }

    // Tells an option that was typed from one left at its default, which the stored value alone
    // cannot show. The name must be a long name from kOptions, because a null result of rowNamed
    // is not tested.
    bool given(std::string_view longName) const {
        return given_[static_cast<std::size_t>(rowNamed(longName) - kOptions)];
    }

    // The options against each other, once all are read.
    std::string check(Reading& reading) const {
        const RenderOptions& o = reading.options;
        if (!given("--output")) {
            return "-o: no output named (-o FILE.png, -o FILE.bmp or -o -)";
        }
        // Must come before the tests of the format below: it settles the format, and o refers to
        // the same options that it writes to.
        if (std::string problem = checkOutput(reading); !problem.empty()) {
            return problem;
        }
        // Goes by whether the option was typed, so a depth equal to the default is refused for a
        // .png as well.
        if (o.format == OutputFormat::Png && given("--depth")) {
            return "--depth: applies to .bmp output only";
        }
        if (o.format == OutputFormat::Bmp && given("--compression")) {
            return "--compression: applies to .png output only";
        }
        if (std::string problem = checkSeeds(o); !problem.empty()) {
            return problem;
        }
        if (std::string problem = checkRegion(o); !problem.empty()) {
            return problem;
        }
        // With a region, only the region is written, and checkRegion has already tested its size.
        // The whole picture may then be larger than any bitmap could hold.
        if (o.format == OutputFormat::Bmp && !o.region &&
            !bitmapFitsItsFields(o.width, o.height, o.depth)) {
            return "--width/--height: a " + std::to_string(o.width) + " x " +
                   std::to_string(o.height) + " bitmap at depth " + std::to_string(o.depth) +
                   " does not fit the 32-bit size fields of a .bmp file";
        }
        return done();
    }

    // The format, from --format for standard output and from the extension for a file.
    static std::string checkOutput(Reading& reading) {
        RenderOptions& o = reading.options;
        if (o.toStandardOutput()) {
            if (!reading.format) {
                return "-o -: standard output needs --format bmp or --format png";
            }
            o.format = *reading.format;
            // Tests the count and not countGiven, so --count 1 is accepted for standard output.
            if (o.count > 1) {
                return "--count: several pictures cannot go to standard output";
            }
            return done();
        }
        const auto named = formatOfName(o.output);
        if (!named) {
            return "-o: " + quoted(o.output) +
                   " does not end in .bmp or .png, which picks the file's format";
        }
        // --format may stand beside a file name as long as it says the same as the extension.
        if (reading.format && *reading.format != *named) {
            return "--format: disagrees with the extension of " + quoted(o.output);
        }
        o.format = *named;
        // Without the mark every picture would get the same name and replace the one before.
        // --count 1 needs the mark too, since countGiven is what is tested.
        if (o.countGiven && o.output.find("{}") == std::string::npos) {
            return "--count: the output name " + quoted(o.output) +
                   " holds no {} for the picture's number";
        }
        return done();
    }

    std::string checkSeeds(const RenderOptions& o) const {
        if (o.pointsFile) {
            // The seed is an optional and shows by itself whether it was given; the number of
            // seeds always has a value, so given() is asked for it instead.
            if (o.seed) {
                return "--seed: has no use with --points";
            }
            if (given("--seeds")) {
                return "--seeds: the points file gives the seeds";
            }
            if (o.count > 1) {
                return "--count: the pictures would all be the same with --points";
            }
        }
        // Compared by subtraction, because the sum itself could wrap around. With a count of 3 the
        // largest seed accepted is 18446744073709551613, whose last picture uses
        // 18446744073709551615. The count is at least 1, so count - 1 does not wrap either.
        if (o.seed && o.count > 1 && *o.seed > kUint64Max - (o.count - 1)) {
            return "--count: seed + count - 1 passes 18446744073709551615";
        }
        return done();
    }

    // The tileable picture's blocks must tile; a plain picture's region must lie inside it, and
    // fit a bitmap's size fields.
    static std::string checkRegion(const RenderOptions& o) {
        // A width of 640 with a step of 16 makes 40 whole blocks; 650 would leave 10 pixels over
        // and break the pattern at the edge. This is tested whether or not a region is given.
        if (o.tileable && (o.width % o.step != 0 || o.height % o.step != 0)) {
            return "--tileable: the width and height (" + std::to_string(o.width) + " x " +
                   std::to_string(o.height) + ") must be multiples of the step " +
                   std::to_string(o.step);
        }
        if (!o.region) {
            return done();
        }
        const PictureRegion& r = *o.region;
        const std::string shown = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                  std::to_string(r.width) + "," + std::to_string(r.height);
        // left and top are 64 bits wide, so the sums are exact: 2147483647 twice gives 4294967294
        // and does not turn negative. A region may end on the picture's edge, such as X 600 with W
        // 40 in a width of 640.
        if (!o.tileable && (r.left + r.width > o.width || r.top + r.height > o.height)) {
            return "--region: " + shown + " does not lie inside the " + std::to_string(o.width) +
                   " x " + std::to_string(o.height) +
                   " picture (with --tileable it may, and shows it repeated)";
        }
        // Tests the size that is written, so a small region of a picture too large for a bitmap
        // passes.
        if (o.format == OutputFormat::Bmp && !bitmapFitsItsFields(r.width, r.height, o.depth)) {
            return "--region: a " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                   " bitmap at depth " + std::to_string(o.depth) +
                   " does not fit the 32-bit size fields of a .bmp file";
        }
        return done();
    }

    std::span<const std::string_view> arguments_;
    // One flag for each row of kOptions, at the row's index.
    std::array<bool, std::size(kOptions)> given_{};
};

// The row's help line with its figures in place.
std::string helpOf(const OptionRow& row) {
    std::string text(row.help);
    const RenderOptions defaults;
    // Every mark is looked for in every row. A row without shownDefault has empty text for
    // {default}, so its help line should not use that mark.
    const std::pair<std::string_view, std::string> figures[] = {
        {"{low}", std::to_string(row.low)},
        {"{high}", std::to_string(row.high)},
        {"{default}", row.shownDefault ? row.shownDefault(defaults) : std::string()},
    };
    for (const auto& [mark, figure] : figures) {
        // The search goes on behind the inserted figure, so a figure is not searched again. The
        // bare {} in the line of --count matches no mark and stays as it is.
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + figure.size())) {
            text.replace(at, mark.size(), figure);
        }
    }
    return text;
}

// The text broken into lines of at most `width` characters, every line after the first
// indented by `indent` blanks; the first continues what stands before it up to that column.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    std::string lines;
    // Counted from the left edge of the line. A column equal to indent means that the line has no
    // word yet, which is what both tests below rely on.
    std::size_t column = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        // When no blank follows, the word reaches to the end of the text, and start then lands
        // past the end and finishes the loop.
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, blank - start);
        // The 1 is the blank before the word. At a width of 80 and column 75, a word of 4 letters
        // ends exactly at 80 and stays, while one of 5 moves down. A word longer than a whole line
        // is not broken, since the first word of a line is placed without a test.
        if (column > indent && column + 1 + word.size() > width) {
            lines += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
        start = blank + 1;
    }
    return lines + "\n";
}

} // namespace

ParseResult parseArguments(std::span<const std::string_view> arguments) {
    // The file names in the result are copies, so the arguments need not outlive this call.
    return Parser(arguments).run();
}

ParseResult parseArguments(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument, because a string_view cannot be made from a
        // null pointer; readAll then refuses it as unexpected, or takes it as an option's empty
        // value.
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return parseArguments(arguments);
}

std::string numberedOutputName(const RenderOptions& options, std::uint64_t number) {
    // Without --count a {} has no special meaning and stays in the file's name.
    if (!options.countGiven) {
        return options.output;
    }
    // Numbers are padded with zeros to the length of the largest, so that the names sort in the
    // order of the pictures: with --count 12, picture 3 turns "a{}.png" into "a03.png".
    const std::size_t digits = std::to_string(options.count).size();
    std::string text = std::to_string(number);
    if (text.size() < digits) {
        text.insert(0, digits - text.size(), '0');
    }
    std::string name = options.output;
    // Every {} in the name is replaced, each with the same number, and the search goes on behind
    // the inserted digits.
    for (std::size_t at = name.find("{}"); at != std::string::npos;
         at = name.find("{}", at + text.size())) {
        name.replace(at, 2, text);
    }
    return name;
}

std::vector<OptionDescription> describeOptions() {
    std::vector<OptionDescription> options;
    const RenderOptions defaults;
    for (const OptionRow& row : kOptions) {
        // The last member is empty for an option without a default to show. The help line is not
        // passed on.
        options.push_back({row.shortName, row.longName, valueShown(row),
                           row.shownDefault ? row.shownDefault(defaults) : std::string()});
    }
    return options;
}

std::string usageText() {
    constexpr std::size_t kWidth = 80;
    // Where the descriptions start; wrapped gets the same figure as its indent, so that continued
    // lines stand below the first.
    constexpr std::size_t kDescriptionColumn = 22;
    std::string text = "Usage: dappleorb-render [options] -o FILE\n" +
                       wrapped("Paints a bubble picture, exactly as the window's Draw would, and "
                               "writes it to FILE.",
                               0, kWidth) +
                       "\n";
    for (const OptionRow& row : kOptions) {
        std::string spelling = "  ";
        if (!row.shortName.empty()) {
            spelling += std::string(row.shortName) + ", ";
        }
        spelling += row.longName;
        if (const std::string value = valueShown(row); !value.empty()) {
            spelling += " " + value;
        }
        // The description starts two blanks after the spelling at the least.
        if (spelling.size() + 2 > kDescriptionColumn) {
            // A spelling of 21 characters or more leaves no room for the two blanks and gets a
            // line to itself: "  --engine fast|reference" has 25, while "  -o, --output FILE" has
            // 19 and is padded with 3.
            spelling += "\n";
            spelling.append(kDescriptionColumn, ' ');
        } else {
            spelling.append(kDescriptionColumn - spelling.size(), ' ');
        }
        // In both cases the text now stands exactly at the description's column, which wrapped
        // takes for granted when it measures the first line.
        text += spelling + wrapped(helpOf(row), kDescriptionColumn, kWidth);
    }
    const RenderOptions defaults;
    // The sizes are taken from the defaults and the window's constants, so these sentences follow
    // when those change.
    text += "\n" +
            wrapped("The default size, " + std::to_string(defaults.width) + " x " +
                        std::to_string(defaults.height) +
                        ", is the window's outer size at its start, " +
                        std::to_string(window::kFirstOuterWidth) + " x " +
                        std::to_string(window::kFirstOuterHeight) + ", less the " +
                        std::to_string(window::kColumnWidth) +
                        "-pixel column of its controls; the window's own picture area is "
                        "smaller by its frame and title bar.",
                    0, kWidth) +
            "\n" +
            wrapped("Exit status: 0 done; 1 the output could not be written, or the memory ran "
                    "out; 2 a bad argument or input, nothing written; 3 a fault inside the "
                    "program; 130 interrupted with Ctrl-C (143 by SIGTERM, 129 by SIGHUP). A "
                    "run that fails or is interrupted leaves a file it would replace as it was.",
                    0, kWidth);
    return text;
}

} // namespace dappleorb::cli
