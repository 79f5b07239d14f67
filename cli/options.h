// The command line of the headless renderer, read into a configuration or refused with one line
// that names the offending argument. Nothing here touches a file: the points file is only named.
#pragma once

#include "export/encoder.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/painter.h"
#include "window/settings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dappleorb::cli {

enum class OutputFormat { Bmp, Png };

// The window's first picture as it would be without a frame (504 x 400).
inline constexpr std::int32_t kDefaultWidth = window::kDefaultPictureWidth;
inline constexpr std::int32_t kDefaultHeight = window::kDefaultPictureHeight;

struct RenderOptions {
    // The output name as given, "-" for standard output; with a count it holds a "{}".
    std::string output;
    OutputFormat format = OutputFormat::Bmp;
    std::int32_t width = kDefaultWidth;
    std::int32_t height = kDefaultHeight;
    // The settings of the window at its start.
    std::int32_t step = window::settingRule(window::Setting::step).initial;
    std::int32_t seedCount = window::settingRule(window::Setting::seedCount).initial;
    ChannelPositions channels{window::settingRule(window::Setting::redChannel).initial,
                              window::settingRule(window::Setting::greenChannel).initial,
                              window::settingRule(window::Setting::blueChannel).initial};
    // The generator's seed; absent means one is taken from the clock.
    std::optional<std::uint64_t> seed;
    // Explicit seed points instead of random ones.
    std::optional<std::string> pointsFile;
    // Number of pictures, painted from seed, seed + 1, ...
    std::uint64_t count = 1;
    bool countGiven = false;
    int depth = 32;
    // The zlib level of a .png file, 0 (stored, fastest) to 9 (smallest).
    int compression = kDefaultPngCompression;
    Engine engine = Engine::Fast;
    // 0: one per core.
    unsigned threads = 0;
    bool quiet = false;
    // Only this part of the width x height picture is painted and written; absent: all of it.
    std::optional<PictureRegion> region;
    // The picture wraps around, so that copies of it meet without a seam.
    bool tileable = false;

    bool toStandardOutput() const { return output == "-"; }
    // The part of the picture that goes into the file.
    PictureRegion outputRegion() const { return region ? *region : wholePicture(width, height); }
};

enum class Action { Render, Help, Version };

struct ParseResult {
    Action action = Action::Render;
    RenderOptions options;
    // Empty when the command line is good; otherwise one line naming the argument.
    std::string error;

    bool ok() const { return error.empty(); }
};

// Reads the arguments after the program name. Never throws for any input.
ParseResult parseArguments(std::span<const std::string_view> arguments);
ParseResult parseArguments(int argc, const char* const* argv);

// The name of picture number `number` (1 to count): the "{}" replaced by the number, padded
// with zeros to as many digits as the count has, so that the names sort in painting order.
std::string numberedOutputName(const RenderOptions& options, std::uint64_t number);

// One option as --help and the manual page name it.
struct OptionDescription {
    std::string_view shortName; // "-o", or empty
    std::string_view longName;  // "--output"
    std::string value;          // "FILE", "bmp|png"; empty for a switch
    std::string defaultValue;   // as --help shows it; empty where there is none to show
};

// Every option the command line takes, in the order --help lists them.
std::vector<OptionDescription> describeOptions();

std::string usageText();

} // namespace dappleorb::cli
