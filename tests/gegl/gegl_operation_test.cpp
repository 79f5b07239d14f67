// dappleorb:bubbles run by the graph library's own command-line tool, against the pictures of
// dappleorb-render for the same settings: whole pictures, crops not aligned to the blocks,
// several steps and channel settings, and property values at and beyond their ranges.
#include "renderer_run.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using dappleorb::testing::runRenderer;
using dappleorb::testing::ScratchFolder;

namespace {

struct Settings {
    int width = 64;
    int height = 48;
    int step = 3;
    int seeds = 3;
    int r = 1;
    int g = 4;
    int b = 2;
    std::string seed = "7";
    bool tileable = false;
};

struct Crop {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Runs the program and returns its exit status; its standard error goes to errors when given.
int runProgram(const std::vector<std::string>& arguments,
               const std::filesystem::path* errors = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 2, errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string param(const std::string& name, const std::string& value) {
    return "<param name='" + name + "'>" + value + "</param>";
}

// The graph: the operation, cropped when a crop is given, saved by the tool to out.
std::string graph(const std::vector<std::pair<std::string, std::string>>& properties,
                  const Crop* crop) {
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<gegl>\n";
    if (crop != nullptr) {
        xml += "<node operation='gegl:crop'><params>" + param("x", std::to_string(crop->x)) +
               param("y", std::to_string(crop->y)) + param("width", std::to_string(crop->width)) +
               param("height", std::to_string(crop->height)) + "</params></node>\n";
    }
    xml += "<node operation='dappleorb:bubbles'><params>";
    for (const auto& [name, value] : properties) {
        xml += param(name, value);
    }
    xml += "</params></node>\n</gegl>\n";
    return xml;
}

std::vector<std::pair<std::string, std::string>> propertiesOf(const Settings& s) {
    return {{"width", std::to_string(s.width)},
            {"height", std::to_string(s.height)},
            {"step", std::to_string(s.step)},
            {"seeds", std::to_string(s.seeds)},
            {"r", std::to_string(s.r)},
            {"g", std::to_string(s.g)},
            {"b", std::to_string(s.b)},
            {"seed", s.seed},
            {"tileable", s.tileable ? "true" : "false"}};
}

// What the tool wrote: 16 bits a sample, each of which must stand for an 8-bit value exactly.
// limit, when given, is the tool's address space in bytes.
QImage runGraph(const ScratchFolder& folder, const std::string& xml,
                std::optional<long long> limit = std::nullopt) {
    const auto graphFile = folder / "graph.xml";
    std::ofstream(graphFile) << xml;
    const auto out = folder / "operation.png";
    std::filesystem::remove(out);
    std::vector<std::string> command = {DAPPLEORB_GEGL_TOOL, "-i", graphFile.string(), "-o",
                                        out.string()};
    if (limit) {
        command.insert(command.begin(), {"prlimit", "--as=" + std::to_string(*limit), "--"});
    }
    const int status = runProgram(command);
    EXPECT_EQ(status, 0) << xml;
    QImage image(QString::fromStdString(out.string()));
    EXPECT_FALSE(image.isNull()) << xml;
    return image;
}

// The renderer's picture, or the given part of it.
QImage renderPicture(const ScratchFolder& folder, const Settings& s,
                     const std::optional<Crop>& part = std::nullopt) {
    std::vector<std::string> arguments = {
        "--width",  std::to_string(s.width),
        "--height", std::to_string(s.height),
        "--step",   std::to_string(s.step),
        "--seeds",  std::to_string(s.seeds),
        "--rgb",    std::to_string(s.r) + "," + std::to_string(s.g) + "," + std::to_string(s.b),
        "--seed",   s.seed,
        "-o",       "renderer.png"};
    if (s.tileable) {
        arguments.push_back("--tileable");
    }
    if (part) {
        arguments.push_back("--region");
        arguments.push_back(std::to_string(part->x) + "," + std::to_string(part->y) + "," +
                            std::to_string(part->width) + "," + std::to_string(part->height));
    }
    const auto result = runRenderer(arguments, folder.path());
    EXPECT_EQ(result.status, 0) << result.err;
    return QImage(QString::fromStdString((folder / "renderer.png").string()))
        .convertToFormat(QImage::Format_RGBA8888);
}

// Every pixel of the operation's picture against the renderer's at the same place, which for a
// tileable picture repeats the renderer's picture over the plane; alpha 255.
void expectSamePixels(const QImage& fromOperation, const QImage& fromRenderer, const Crop& crop) {
    ASSERT_EQ(fromOperation.width(), crop.width);
    ASSERT_EQ(fromOperation.height(), crop.height);
    const QImage wide = fromOperation.convertToFormat(QImage::Format_RGBA64);
    int differing = 0;
    for (int y = 0; y < crop.height; ++y) {
        const auto* row = reinterpret_cast<const quint16*>(wide.constScanLine(y));
        for (int x = 0; x < crop.width; ++x) {
            const auto wrapped = [](int c, int side) { return ((c % side) + side) % side; };
            const QRgb expected = fromRenderer.pixel(wrapped(crop.x + x, fromRenderer.width()),
                                                     wrapped(crop.y + y, fromRenderer.height()));
            const quint16* sample = row + 4 * x;
            const bool same = sample[0] == qRed(expected) * 257 &&
                              sample[1] == qGreen(expected) * 257 &&
                              sample[2] == qBlue(expected) * 257 && sample[3] == 0xFFFF;
            if (!same && ++differing <= 3) {
                ADD_FAILURE() << "pixel (" << crop.x + x << ", " << crop.y + y << ") differs";
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

class GeglOperation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The build's operation first, then the library's own folder for its crop and saver.
        const std::string path = std::string(DAPPLEORB_GEGL_MODULE_DIR) + ":" +
                                 std::string(DAPPLEORB_GEGL_SYSTEM_PLUGINS_DIR);
        ::setenv("GEGL_PATH", path.c_str(), 1);
        // Rectangles are asked for from several threads at once.
        ::setenv("GEGL_THREADS", "4", 1);
        // A sanitized module needs its run-times in the tool, which is not built with them; the
        // tool's own memory left at exit is not this program's to answer for.
        if (const std::string preload = DAPPLEORB_GEGL_PRELOAD; !preload.empty()) {
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string withoutLeaks =
                std::string(options ? options : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", withoutLeaks.c_str(), 1);
        }
    }
    ScratchFolder folder;
};

TEST_F(GeglOperation, IsListedByTheTool) {
    const auto listing = folder / "list.txt";
    const std::string command =
        std::string("'") + DAPPLEORB_GEGL_TOOL + "' --list-all > '" + listing.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(listing);
    bool found = false;
    for (std::string line; std::getline(in, line);) {
        found = found || line == "dappleorb:bubbles";
    }
    EXPECT_TRUE(found);
}

TEST_F(GeglOperation, PaintsWhatTheRendererPaints) {
    struct Case {
        const char* name;
        Settings settings;
        std::optional<Crop> crop;
    };
    const Case cases[] = {
        {"defaults", Settings{}, std::nullopt},
        {"step 1, 99 seeds", Settings{200, 150, 1, 99, 6, 1, 3, "18446744073709551615"},
         std::nullopt},
        {"step 9, wide", Settings{301, 37, 9, 12, 2, 5, 6, "0"}, std::nullopt},
        {"crop off the blocks", Settings{120, 90, 7, 5, 1, 4, 2, "42"}, Crop{11, 5, 50, 61}},
        {"crop of one pixel", Settings{120, 90, 4, 5, 3, 3, 3, "9"}, Crop{119, 89, 1, 1}},
        {"tall picture, large region", Settings{70, 700, 2, 20, 4, 2, 5, "123456789"},
         Crop{3, 129, 64, 500}},
        {"tileable, one copy", Settings{96, 60, 3, 7, 1, 4, 2, "5", true}, Crop{0, 0, 96, 60}},
        {"tileable, beyond every edge", Settings{96, 60, 3, 7, 6, 3, 1, "5", true},
         Crop{-150, -47, 400, 230}},
        {"tileable, rolled by half, step 1", Settings{50, 40, 1, 9, 2, 2, 2, "31", true},
         Crop{25, 20, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Crop crop = c.crop.value_or(Crop{0, 0, c.settings.width, c.settings.height});
        const QImage expected = renderPicture(folder, c.settings);
        const QImage got =
            runGraph(folder, graph(propertiesOf(c.settings), c.crop ? &*c.crop : nullptr));
        expectSamePixels(got, expected, crop);
    }
}

// The library asks for the part of the picture that is wanted, and only that part is painted:
// a small crop of a picture far too large to hold paints within a few hundred megabytes.
TEST_F(GeglOperation, PaintsOnlyThePartAskedFor) {
    if (!std::string(DAPPLEORB_GEGL_PRELOAD).empty()) {
        GTEST_SKIP() << "the sanitizers' run-times need more address space than the limit";
    }
    const Settings huge{100000, 100000, 1, 20, 2, 5, 1, "3"};
    const Crop part{49990, 30000, 16, 16};
    const QImage expected = renderPicture(folder, huge, part);
    const QImage got = runGraph(folder, graph(propertiesOf(huge), &part), 3LL << 30);
    expectSamePixels(got, expected, Crop{0, 0, part.width, part.height});
}

// Values at the ends of a property's range paint; values beyond it are refused by the library,
// which keeps the value the property had (here its default). Nothing crashes either way.
TEST_F(GeglOperation, KeepsPropertiesWithinTheirRanges) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> given;
        Settings meant;
    };
    const Case cases[] = {
        {"smallest picture",
         {{"width", "1"}, {"height", "1"}, {"seed", "5"}},
         Settings{1, 1, 3, 3, 1, 4, 2, "5"}},
        {"one block over all",
         {{"width", "40"}, {"height", "30"}, {"step", "2147483647"}},
         Settings{40, 30, 2147483647, 3, 1, 4, 2, "0"}},
        {"channels below and above",
         {{"width", "40"}, {"height", "30"}, {"r", "0"}, {"g", "7"}, {"b", "-100"}},
         Settings{40, 30, 3, 3, 1, 4, 2, "0"}},
        {"step below",
         {{"width", "40"}, {"height", "30"}, {"step", "0"}},
         Settings{40, 30, 3, 3, 1, 4, 2, "0"}},
        // The library's plane ends near 2^30: a wider picture could not be addressed.
        {"width beyond the library's plane",
         {{"width", "1073741824"}, {"height", "30"}},
         Settings{504, 30, 3, 3, 1, 4, 2, "0"}},
        {"height beyond the library's plane",
         {{"width", "40"}, {"height", "1073741824"}},
         Settings{40, 400, 3, 3, 1, 4, 2, "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = renderPicture(folder, c.meant);
        const QImage got = runGraph(folder, graph(c.given, nullptr));
        expectSamePixels(got, expected, Crop{0, 0, c.meant.width, c.meant.height});
    }
}

// The widest picture the library's plane holds is painted to its last pixel.
TEST_F(GeglOperation, PaintsToTheEndOfTheLibrarysPlane) {
    const Settings widest{1073741823, 4, 1, 5, 3, 1, 6, "3"};
    const Crop end{1073741823 - 20, 0, 20, 4};
    const QImage expected = renderPicture(folder, widest, end);
    const QImage got = runGraph(folder, graph(propertiesOf(widest), &end));
    expectSamePixels(got, expected, Crop{0, 0, end.width, end.height});
}

// Settings that describe no picture (a seed that is no 64-bit number, a tileable picture whose
// sides are not whole blocks) paint nothing rather than some other picture: the operation has
// no extent, says why, and leaves the library nothing to complain about.
TEST_F(GeglOperation, SettingsThatDescribeNoPicturePaintNothingAndSayWhy) {
    const std::string badSeed = "is not a number from 0 to 18446744073709551615";
    const struct {
        std::vector<std::pair<std::string, std::string>> given;
        std::string reason;
    } cases[] = {
        {{{"seed", ""}}, "seed \"\" " + badSeed},
        {{{"seed", "-1"}}, "seed \"-1\" " + badSeed},
        {{{"seed", "18446744073709551616"}}, "seed \"18446744073709551616\" " + badSeed},
        {{{"seed", "12x"}}, "seed \"12x\" " + badSeed},
        {{{"seed", " 7"}}, "seed \" 7\" " + badSeed},
        {{{"tileable", "true"}, {"step", "3"}},
         "a tileable picture's width and height must be multiples of the block side"},
    };
    // Large enough that the library would keep several tiles of it.
    const Crop part{0, 0, 300, 300};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::pair<std::string, std::string>> properties = {{"width", "200"},
                                                                       {"height", "200"}};
        properties.insert(properties.end(), c.given.begin(), c.given.end());
        const auto graphFile = folder / "graph.xml";
        std::ofstream(graphFile) << graph(properties, &part);
        const auto out = folder / "refused.png";
        const auto errors = folder / "errors.txt";
        std::filesystem::remove(out);
        runProgram({DAPPLEORB_GEGL_TOOL, "-i", graphFile.string(), "-o", out.string()}, &errors);
        std::ifstream errorFile(errors);
        const std::string told{std::istreambuf_iterator<char>(errorFile),
                               std::istreambuf_iterator<char>()};
        // Once, though the tool prepares the operation several times.
        const std::string line = "dappleorb:bubbles: " + c.reason;
        const std::size_t first = told.find(line);
        EXPECT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find(line, first + 1), std::string::npos) << told;
        EXPECT_EQ(told.find("gegl_tile"), std::string::npos) << told;
        const QImage image(QString::fromStdString(out.string()));
        if (!image.isNull()) {
            // The tool may still write the empty buffer: then no pixel may be painted.
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            for (int y = 0; y < rgba.height(); ++y) {
                for (int x = 0; x < rgba.width(); ++x) {
                    ASSERT_EQ(qAlpha(rgba.pixel(x, y)), 0) << "(" << x << ", " << y << ")";
                }
            }
        }
    }
}

} // namespace
