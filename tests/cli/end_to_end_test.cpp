// The built program, run as a user runs it, against what the window's Draw and Save make.
#include "tests/support/png_reading.h"
#include "tests/support/renderer_run.h"

#include "export/bmp_writer.h"
#include "render/draw.h"
#include "render/fast/draw_fast_kernel.h"
#include "tests/support/test_streams.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace dappleorb::testing {
namespace {

// The sanitizers' run-time asks to come first among the libraries; with LD_PRELOAD ours does.
std::string sanitizerOptionsForPreload() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options ? options : "") +
           (options && *options ? ":" : "") + "verify_asan_link_order=0";
}

struct Settings {
    std::int32_t width = 504;
    std::int32_t height = 400;
    std::int32_t step = 3;
    std::int32_t seeds = 3;
    ChannelPositions channels{1, 4, 2};
};

// What the window paints on its first Draw after its generator was seeded with seed.
Picture windowPicture(const Settings& s, std::uint64_t seed) {
    RandomSource random(seed);
    const DrawJob job = prepareDraw(s.width, s.height, s.step, s.seeds, s.channels, random);
    Picture picture(s.width, s.height);
    drawReference(job, picture, nullptr);
    return picture;
}

// What Save writes for the picture at depth 32.
std::vector<std::uint8_t> savedBytes(const Picture& picture) {
    MemoryStream stream;
    writeBmp(stream, picture, 32);
    return stream.bytes();
}

std::vector<std::string> settingsArguments(const Settings& s, std::uint64_t seed) {
    return {"--width",
            std::to_string(s.width),
            "--height",
            std::to_string(s.height),
            "--step",
            std::to_string(s.step),
            "--seeds",
            std::to_string(s.seeds),
            "--rgb",
            std::to_string(s.channels.r) + "," + std::to_string(s.channels.g) + "," +
                std::to_string(s.channels.b),
            "--seed",
            std::to_string(seed),
            "--quiet"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares an independently decoded image with the picture, pixel by pixel.
::testing::AssertionResult samePixels(const std::filesystem::path& file, const Picture& picture) {
    const QImage image =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return ::testing::AssertionFailure() << file << " does not decode";
    }
    if (image.width() != picture.width() || image.height() != picture.height()) {
        return ::testing::AssertionFailure()
               << "decoded " << image.width() << " x " << image.height();
    }
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const ColourValue expected = picture.pixel(x, y);
            const QRgb got = line[x];
            if (qRed(got) != redOf(expected) || qGreen(got) != greenOf(expected) ||
                qBlue(got) != blueOf(expected)) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << got << " instead of "
                       << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The text with every run of decimal digits written as N, to compare messages holding numbers
// that vary from run to run.
std::string numbersAsN(const std::string& text) {
    std::string shape;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit) {
            shape += text[i];
        } else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') {
            shape += 'N';
        }
    }
    return shape;
}

std::vector<std::string> engines() {
    return {"reference", "fast"};
}

TEST(Renderer, DefaultsPaintTheWindowsFirstPictureAndNameTheSeed) {
    const ScratchFolder folder;
    const RunResult run = runRenderer({"-o", "picture.bmp"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(numbersAsN(run.err), "seed: N\n") << run.err;
    const std::uint64_t seed = std::stoull(run.err.substr(6));
    EXPECT_EQ(fileBytes(folder / "picture.bmp"), savedBytes(windowPicture(Settings{}, seed)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"picture.bmp"});
}

struct PictureCase {
    const char* name;
    Settings settings;
    std::uint64_t seed;
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class SameAsTheWindow : public ::testing::TestWithParam<PictureCase> {};

TEST_P(SameAsTheWindow, BmpIsSavesBytesAndPngHasItsPixels) {
    const PictureCase& c = GetParam();
    const Picture expected = windowPicture(c.settings, c.seed);
    const std::vector<std::uint8_t> saved = savedBytes(expected);
    for (const std::string& engine : engines()) {
        SCOPED_TRACE(engine);
        const ScratchFolder folder;
        const auto arguments =
            settingsArguments(c.settings, c.seed) + std::vector<std::string>{"--engine", engine};
        const RunResult bmp =
            runRenderer(arguments + std::vector<std::string>{"-o", "picture.bmp"}, folder.path());
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        EXPECT_TRUE(fileBytes(folder / "picture.bmp") == saved);
        const RunResult png =
            runRenderer(arguments + std::vector<std::string>{"-o", "picture.png"}, folder.path());
        ASSERT_EQ(png.status, 0) << png.err;
        EXPECT_TRUE(samePixels(folder / "picture.png", expected));
        EXPECT_EQ(bmp.err + png.err, "");
        EXPECT_EQ(bmp.out + png.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameAsTheWindow,
    ::testing::Values(PictureCase{"window", Settings{}, 1},
                      PictureCase{"step1", Settings{97, 61, 1, 5, {6, 1, 3}}, 2},
                      PictureCase{"cutBlocks", Settings{350, 351, 9, 99, {2, 5, 6}},
                                  18446744073709551615u},
                      PictureCase{"stepBeyondTheSides", Settings{20, 15, 40, 2, {3, 3, 3}}, 0},
                      // Wide enough that the picture goes out in four bands, the last one cut.
                      PictureCase{"bands", Settings{300000, 40, 3, 4, {1, 4, 2}}, 77}),
    [](const auto& info) { return std::string(info.param.name); });

// The region of the picture, repeated beyond its edges.
Picture cropOf(const Picture& picture, const PictureRegion& region) {
    Picture crop(region.width, region.height);
    const std::int64_t w = picture.width();
    const std::int64_t h = picture.height();
    for (std::int32_t y = 0; y < region.height; ++y) {
        for (std::int32_t x = 0; x < region.width; ++x) {
            crop.setPixel(x, y,
                          picture.pixel(static_cast<std::int32_t>(((region.left + x) % w + w) % w),
                                        static_cast<std::int32_t>(((region.top + y) % h + h) % h)));
        }
    }
    return crop;
}

std::string regionArgument(const PictureRegion& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) +
           "," + std::to_string(r.height);
}

// What the program paints of the picture, whole and for the seed given.
Picture programPicture(const Settings& s, std::uint64_t seed, bool tileable) {
    RandomSource random(seed);
    DrawJob job = prepareDraw(s.width, s.height, s.step, s.seeds, s.channels, random);
    job.tileable = tileable;
    Picture picture(s.width, s.height);
    drawReference(job, picture, nullptr);
    return picture;
}

struct RegionCase {
    const char* name;
    Settings settings;
    bool tileable;
    std::vector<PictureRegion> regions;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class Regions : public ::testing::TestWithParam<RegionCase> {};

// Every region is byte for byte the crop of the whole picture (for a tileable one, of the
// picture repeated), in both formats and from both engines.
TEST_P(Regions, AreTheCropOfTheWholePicture) {
    const RegionCase& c = GetParam();
    const Picture whole = programPicture(c.settings, 11, c.tileable);
    for (const std::string& engine : engines()) {
        SCOPED_TRACE(engine);
        const ScratchFolder folder;
        auto arguments = settingsArguments(c.settings, 11) +
                         std::vector<std::string>{"--engine", engine, "--threads", "3"};
        if (c.tileable) {
            arguments.push_back("--tileable");
        }
        for (const PictureRegion& region : c.regions) {
            SCOPED_TRACE(regionArgument(region));
            const Picture expected = cropOf(whole, region);
            const auto withRegion =
                arguments + std::vector<std::string>{"--region", regionArgument(region)};
            const RunResult bmp =
                runRenderer(withRegion + std::vector<std::string>{"-o", "part.bmp"}, folder.path());
            ASSERT_EQ(bmp.status, 0) << bmp.err;
            EXPECT_TRUE(fileBytes(folder / "part.bmp") == savedBytes(expected));
            const RunResult png =
                runRenderer(withRegion + std::vector<std::string>{"-o", "part.png"}, folder.path());
            ASSERT_EQ(png.status, 0) << png.err;
            EXPECT_TRUE(samePixels(folder / "part.png", expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Regions,
    ::testing::Values(
        RegionCase{"step1",
                   Settings{160, 90, 1, 6, {2, 5, 3}},
                   false,
                   {{0, 0, 160, 90}, {37, 21, 101, 50}, {159, 89, 1, 1}}},
        RegionCase{"blocksCutByTheEdges",
                   Settings{200, 150, 7, 9, {1, 4, 2}},
                   false,
                   {{3, 5, 100, 77}, {0, 146, 200, 4}, {196, 0, 4, 150}}},
        RegionCase{"tileable",
                   Settings{120, 90, 3, 7, {6, 1, 3}},
                   true,
                   // Whole, rolled by half, four copies, and far off in a corner's copy.
                   {{0, 0, 120, 90}, {60, 45, 120, 90}, {0, 0, 240, 180}, {1000, 2000, 71, 53}}},
        RegionCase{"tileableStep1",
                   Settings{64, 48, 1, 4, {3, 3, 3}},
                   true,
                   {{32, 24, 64, 48}, {63, 47, 130, 100}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The README's texture: its command paints the picture under docs/, and that picture is four
// equal copies of one tile.
TEST(Renderer, TheReadmesTextureIsItsCommandsAndFourEqualTiles) {
    const ScratchFolder folder;
    const RunResult run = runRenderer({"--tileable", "--width", "240", "--height", "160", "--step",
                                       "2", "--seeds", "4", "--rgb", "6,3,5", "--seed", "11",
                                       "--region", "0,0,480,320", "-o", "texture.png"},
                                      folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage painted = QImage(QString::fromStdString((folder / "texture.png").string()))
                               .convertToFormat(QImage::Format_RGB32);
    const QImage shown = QImage(QStringLiteral(DAPPLEORB_SOURCE_DIR "/docs/tiled-texture.png"))
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), QSize(480, 320));
    EXPECT_EQ(painted, shown);
    const QImage tile = painted.copy(0, 0, 240, 160);
    EXPECT_EQ(painted.copy(240, 0, 240, 160), tile);
    EXPECT_EQ(painted.copy(0, 160, 240, 160), tile);
    EXPECT_EQ(painted.copy(240, 160, 240, 160), tile);
}

// A poster painted as four tiles by four processes at once: put together they are the picture
// painted whole, pixel for pixel.
TEST(Renderer, TilesPaintedApartMakeTheWholePicture) {
    const ScratchFolder folder;
    const Settings s{300, 200, 2, 8, {1, 4, 2}};
    const auto arguments = settingsArguments(s, 23);
    ASSERT_EQ(
        runRenderer(arguments + std::vector<std::string>{"-o", "whole.png"}, folder.path()).status,
        0);
    std::vector<std::future<RunResult>> tiles;
    for (int tile = 0; tile < 4; ++tile) {
        const PictureRegion region{tile % 2 * 150, tile / 2 * 100, 150, 100};
        tiles.push_back(std::async(std::launch::async, [&, region, tile] {
            return runRenderer(
                arguments + std::vector<std::string>{"--region", regionArgument(region), "-o",
                                                     "tile-" + std::to_string(tile) + ".png"},
                folder.path());
        }));
    }
    for (auto& tile : tiles) {
        const RunResult run = tile.get();
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const auto load = [&](const std::string& name) {
        return QImage(QString::fromStdString((folder / name).string()))
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage joined(300, 200, QImage::Format_RGB32);
    QPainter painter(&joined);
    for (int tile = 0; tile < 4; ++tile) {
        painter.drawImage(tile % 2 * 150, tile / 2 * 100,
                          load("tile-" + std::to_string(tile) + ".png"));
    }
    painter.end();
    EXPECT_EQ(joined, load("whole.png"));
}

// The picture's pixels as both PNG readers and Qt's see them, and the file checked chunk by
// chunk and its image data byte by byte.
void expectPngHoldsPicture(const std::filesystem::path& file, const Picture& picture,
                           bool severalSlices) {
    try {
        const DecodedPng strict = readPngStrictly(fileBytes(file));
        EXPECT_EQ(strict.width, picture.width());
        EXPECT_EQ(strict.height, picture.height());
        EXPECT_TRUE(strict.pixels == picture.pixels());
        // The image data goes out as one chunk a slice.
        EXPECT_EQ(strict.imageDataChunks > 1, severalSlices) << strict.imageDataChunks;
        const DecodedPng library = readPngWithLibpng(file);
        EXPECT_EQ(library.width, picture.width());
        EXPECT_EQ(library.height, picture.height());
        EXPECT_TRUE(library.pixels == picture.pixels());
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << file << ": " << error.what();
    }
    EXPECT_TRUE(samePixels(file, picture));
}

struct SliceCase {
    const char* name;
    Settings settings;
    bool severalSlices;
};

void PrintTo(const SliceCase& c, std::ostream* os) {
    *os << c.name;
}

class PngOnAnyThreads : public ::testing::TestWithParam<SliceCase> {};

TEST_P(PngOnAnyThreads, SameBytesForEveryThreadCountAndThePicturesPixels) {
    const SliceCase& c = GetParam();
    const Picture expected = windowPicture(c.settings, 12);
    const ScratchFolder folder;
    // The default level and the fastest one.
    for (const char* level : {"5", "1"}) {
        std::vector<std::uint8_t> firstBytes;
        for (const char* threads : {"1", "2", "3", "7", "all"}) {
            SCOPED_TRACE(std::string("level ") + level + ", threads " + threads);
            const std::string name = std::string("threads-") + threads + ".png";
            std::vector<std::string> arguments = settingsArguments(c.settings, 12) +
                                                 std::vector<std::string>{"--compression", level};
            if (std::string(threads) != "all") {
                arguments = arguments + std::vector<std::string>{"--threads", threads};
            }
            const RunResult run =
                runRenderer(arguments + std::vector<std::string>{"-o", name}, folder.path());
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<std::uint8_t> bytes = fileBytes(folder / name);
            if (firstBytes.empty()) {
                firstBytes = bytes;
                expectPngHoldsPicture(folder / name, expected, c.severalSlices);
            } else {
                EXPECT_TRUE(bytes == firstBytes);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngOnAnyThreads,
    ::testing::Values(
        SliceCase{"onePixel", Settings{1, 1, 1, 1, {1, 4, 2}}, false},
        SliceCase{"smallerThanASlice", Settings{40, 30, 1, 4, {6, 1, 3}}, false},
        // A column of one pixel: many rows a slice, the last slice cut short.
        SliceCase{"onePixelColumn", Settings{1, 70000, 1, 3, {2, 5, 6}}, true},
        // A row wider than a slice: one row, filtered and compressed piece by piece.
        SliceCase{"onePixelRow", Settings{100000, 1, 1, 3, {3, 3, 3}}, false},
        SliceCase{"notAMultipleOfTheSlice", Settings{1000, 701, 2, 7, {1, 4, 2}}, true},
        // Two bands whose border falls inside a slice.
        SliceCase{"sliceAcrossBands", Settings{5000, 900, 2, 5, {4, 2, 6}}, true},
        // Rows wider than a slice, bands of one block row each.
        SliceCase{"oneRowSlicesInManyBands", Settings{300000, 40, 3, 4, {1, 4, 2}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, EveryCompressionLevelGivesThePictureAndHigherLevelsSmallerFiles) {
    const Settings settings{1000, 701, 1, 9, {1, 4, 2}};
    const Picture expected = windowPicture(settings, 3);
    const ScratchFolder folder;
    std::uintmax_t previousSize = 0;
    for (const char* level : {"9", "5", "1", "0"}) {
        SCOPED_TRACE(level);
        const std::string name = std::string("level-") + level + ".png";
        const RunResult run =
            runRenderer(settingsArguments(settings, 3) +
                            std::vector<std::string>{"--compression", level, "-o", name},
                        folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        expectPngHoldsPicture(folder / name, expected, true);
        const std::uintmax_t size = std::filesystem::file_size(folder / name);
        EXPECT_GT(size, previousSize);
        previousSize = size;
    }
    // Stored, the image data is the filtered rows themselves.
    EXPECT_GT(previousSize, 701u * (1 + 3 * 1000));
}

TEST(Renderer, SameSeedTwiceGivesIdenticalFilesAndAnotherSeedAnother) {
    for (const char* name : {"a.png", "a.bmp"}) {
        SCOPED_TRACE(name);
        const ScratchFolder folder;
        const std::string extension = std::string(name).substr(1);
        for (const char* seed : {"9", "9", "10"}) {
            const std::string output =
                std::string(seed) + "-" + std::to_string(folder.names().size()) + extension;
            ASSERT_EQ(
                runRenderer({"--engine", "reference", "--seed", seed, "-o", output}, folder.path())
                    .status,
                0);
        }
        const std::vector<std::string> names = folder.names(); // 10-2, 9-0, 9-1
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(fileBytes(folder / names[1]), fileBytes(folder / names[2]));
        EXPECT_NE(fileBytes(folder / names[0]), fileBytes(folder / names[1]));
    }
}

TEST(Renderer, StandardOutputCarriesTheFilesBytes) {
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const ScratchFolder folder;
        const std::vector<std::string> common{"--engine", "reference", "--seed",
                                              "31",       "--width",   "77"};
        ASSERT_EQ(
            runRenderer(common + std::vector<std::string>{"-o", std::string("file.") + format},
                        folder.path())
                .status,
            0);
        const RunResult piped = runRenderer(
            common + std::vector<std::string>{"-o", "-", "--format", format}, folder.path());
        ASSERT_EQ(piped.status, 0) << piped.err;
        const std::vector<std::uint8_t> file = fileBytes(folder / (std::string("file.") + format));
        EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), file);
        EXPECT_EQ(folder.names(), std::vector<std::string>{std::string("file.") + format});
    }
}

TEST(Renderer, OtherDepthsAreWhatTheCoresWriterMakes) {
    const Picture expected = windowPicture(Settings{}, 5);
    for (const int depth : {24, 16, 8}) {
        const ScratchFolder folder;
        ASSERT_EQ(runRenderer({"--engine", "reference", "--seed", "5", "--depth",
                               std::to_string(depth), "-o", "d.bmp"},
                              folder.path())
                      .status,
                  0);
        MemoryStream stream;
        writeBmp(stream, expected, depth);
        EXPECT_TRUE(fileBytes(folder / "d.bmp") == stream.bytes()) << depth;
    }
}

TEST(Renderer, SeedOnABlockCornerGivesAWhiteBlock) {
    const ScratchFolder folder;
    writeText(folder / "seeds.txt", "# one seed on the corner (6, 9), one off the picture\n"
                                    "6 9\n"
                                    "250.25 -40.5  # above the top edge\n");
    const RunResult run = runRenderer({"--engine", "reference", "--points", "seeds.txt", "--width",
                                       "40", "--height", "30", "--rgb", "3,6,2", "-o", "p.png"},
                                      folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no clock seed was needed
    const QImage image(QString::fromStdString((folder / "p.png").string()));
    for (int y = 9; y < 12; ++y) {
        for (int x = 6; x < 9; ++x) {
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
        }
    }
    EXPECT_NE(image.pixel(9, 9) & 0xFFFFFF, 0xFFFFFFu);

    DrawJob job;
    job.step = 3;
    job.coefficients = deriveCoefficients({3, 6, 2});
    job.seeds = {seedAt(Extended::fromInt(6), Extended::fromInt(9)),
                 seedAt(Extended::fromDouble(250.25), Extended::fromDouble(-40.5))};
    Picture expected(40, 30);
    drawReference(job, expected, nullptr);
    EXPECT_TRUE(samePixels(folder / "p.png", expected));
}

TEST(Renderer, TileablePointsFarOffAreBroughtIntoThePicture) {
    // Without --tileable the second seed is too far off; with it, it counts as its copy inside.
    const ScratchFolder folder;
    writeText(folder / "seeds.txt", "-0.5 10\n1.6e38 -1.6e38\n");
    const std::vector<std::string> arguments{"--engine", "reference", "--points", "seeds.txt",
                                             "--width",  "40",        "--height", "30",
                                             "--step",   "2",         "-o",       "p.png"};
    EXPECT_EQ(runRenderer(arguments, folder.path()).status, 2);
    const RunResult run =
        runRenderer(arguments + std::vector<std::string>{"--tileable"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    DrawJob job;
    job.step = 2;
    job.coefficients = deriveCoefficients({1, 4, 2});
    job.tileable = true;
    job.seeds = {seedAt(Extended::fromDouble(-0.5), Extended::fromInt(10)),
                 seedAt(Extended::fromDouble(1.6e38), Extended::fromDouble(-1.6e38))};
    Picture expected(40, 30);
    drawReference(job, expected, nullptr);
    EXPECT_TRUE(samePixels(folder / "p.png", expected));
}

#ifdef DAPPLEORB_FOREIGN_X87_MODE_LIBRARY
// A process that starts with its x87 unit at another precision or rounding (a library loaded
// before main can leave it so) still paints the reference walk's picture, with either engine and
// on one thread or several, and the mode it started in is still there when it exits.
TEST(Renderer, PaintsTheReferencePictureWhenTheProcessStartsInAForeignMode) {
    const struct {
        const char* name;
        const char* fields; // precision and rounding bits of the control word
        unsigned value;
    } modes[] = {{"53 bits, upwards", "0a00", 0x0A00}, {"24 bits, downwards", "0400", 0x0400}};

    // Along row 0 the distance to (0.5, 0) is a half-integer: at channel 1 every shade is a tie.
    DrawJob ties;
    ties.step = 1;
    ties.coefficients = deriveCoefficients({1, 1, 1});
    ties.seeds = {seedAt(Extended::fromDouble(0.5), Extended::fromInt(0)),
                  seedAt(Extended::fromInt(200), Extended::fromInt(300))};
    Picture tiesPicture(300, 3);
    drawReference(ties, tiesPicture, nullptr);
    const Settings random{400, 300, 1, 40, {1, 1, 1}};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::uint8_t> expected;
    } pictures[] = {
        {"ties",
         {"--points", "ties.txt", "--width", "300", "--height", "3", "--step", "1", "--rgb",
          "1,1,1", "--quiet"},
         savedBytes(tiesPicture)},
        {"random seeds", settingsArguments(random, 77), savedBytes(windowPicture(random, 77))},
    };

    const ScratchFolder folder;
    writeText(folder / "ties.txt", "0.5 0\n200 300\n");
    const std::filesystem::path report = folder / "mode.txt";
    RunSetup setup;
    setup.environment = {std::string("LD_PRELOAD=") + DAPPLEORB_FOREIGN_X87_MODE_LIBRARY,
                         "DAPPLEORB_FOREIGN_X87_REPORT=" + report.string(),
                         sanitizerOptionsForPreload(), ""};
    for (const auto& mode : modes) {
        setup.environment.back() = std::string("DAPPLEORB_FOREIGN_X87_FIELDS=") + mode.fields;
        for (const auto& picture : pictures) {
            for (const std::string& engine : engines()) {
                for (const char* threads : {"1", "4"}) {
                    SCOPED_TRACE(std::string(mode.name) + ", " + picture.name + ", " + engine +
                                 ", " + threads + " thread(s)");
                    std::filesystem::remove(report);
                    const RunResult run =
                        runRenderer(picture.arguments +
                                        std::vector<std::string>{"--engine", engine, "--threads",
                                                                 threads, "-o", "p.bmp"},
                                    folder.path(), setup);
                    ASSERT_EQ(run.status, 0) << run.err;
                    EXPECT_TRUE(fileBytes(folder / "p.bmp") == picture.expected);
                    std::ifstream reported(report);
                    unsigned word = 0;
                    ASSERT_TRUE(reported >> std::hex >> word) << "the mode was not reported";
                    EXPECT_EQ(word & 0x0F00u, mode.value) << "the process was not in the mode";
                }
            }
        }
    }
}
#endif

TEST(Renderer, CountPaintsNumberedPicturesFromConsecutiveSeeds) {
    const ScratchFolder folder;
    const RunResult run = runRenderer({"--engine", "reference", "--count", "3", "--seed", "100",
                                       "--width", "60", "--height", "50", "-o", "pic-{}.bmp"},
                                      folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"pic-1.bmp", "pic-2.bmp", "pic-3.bmp"}));
    for (int i = 0; i < 3; ++i) {
        const Picture expected = windowPicture(Settings{60, 50, 3, 3, {1, 4, 2}}, 100 + i);
        EXPECT_TRUE(fileBytes(folder / ("pic-" + std::to_string(i + 1) + ".bmp")) ==
                    savedBytes(expected))
            << i;
    }
    // Twelve pictures take two digits, so that the names sort.
    const RunResult twelve = runRenderer({"--engine", "reference", "--count", "12", "--width", "8",
                                          "--height", "8", "-o", "n{}.png"},
                                         folder.path());
    ASSERT_EQ(twelve.status, 0) << twelve.err;
    EXPECT_EQ(numbersAsN(twelve.err), "seed: N\n");
    EXPECT_EQ(folder.names().size(), 15u);
    EXPECT_TRUE(std::filesystem::exists(folder / "n01.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "n12.png"));
}

struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    const char* pointsFile; // written to seeds.txt when not null
    const char* message;    // the whole line after "dappleorb-render: "
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, ExitWithStatusTwoAndOneLineAndTouchNoFile) {
    const BadInput& c = GetParam();
    const ScratchFolder folder;
    writeText(folder / "out.png", "old picture");
    writeText(folder / "out.bmp", "old bitmap");
    if (c.pointsFile) {
        writeText(folder / "seeds.txt", c.pointsFile);
    }
    const std::vector<std::string> before = folder.names();
    const RunResult run = runRenderer(c.arguments, folder.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("dappleorb-render: ") + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.names(), before);
    const std::vector<std::uint8_t> png = fileBytes(folder / "out.png");
    const std::vector<std::uint8_t> bmp = fileBytes(folder / "out.bmp");
    EXPECT_EQ(std::string(png.begin(), png.end()), "old picture");
    EXPECT_EQ(std::string(bmp.begin(), bmp.end()), "old bitmap");
}

// The parser's messages are options_test.cpp's; here, what takes a process or a file: the line
// on standard error, the status, and that no file is touched.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(
        BadInput{"unknownOption",
                 {"--colour", "red", "-o", "out.png"},
                 nullptr,
                 "'--colour': unknown option (see --help)"},
        BadInput{"pointsMissing",
                 {"--points", "absent.txt", "-o", "out.png"},
                 nullptr,
                 "--points: absent.txt: No such file or directory"},
        BadInput{"pointsMalformed",
                 {"--points", "seeds.txt", "-o", "out.png"},
                 "# two seeds\n1 2\n\n3 four\n",
                 "--points: seeds.txt: line 4: y 'four' is not a decimal number"},
        BadInput{"pointsTooFar",
                 {"--points", "seeds.txt", "-o", "out.bmp"},
                 "1 2\n1.6e38 1.6e38\n",
                 "--points: seeds.txt: line 2: the seed lies too far off the picture: its distance "
                 "to the corner (0, "
                 "0) overflows a six-byte real"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, NoMemoryForTheBandIsBadInput) {
    const ScratchFolder folder;
    const RunResult run = runRenderer(
        {"--width", "2147483647", "--height", "2", "--threads", "1024", "-o", "out.png"},
        folder.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(numbersAsN(run.err),
              "dappleorb-render: --width/--height: painting N x N needs N MiB, "
              "more than this machine's N MiB\n");
    EXPECT_TRUE(folder.names().empty());
}

struct Unwritable {
    const char* name;
    const char* output;
    const char* message;
};

void PrintTo(const Unwritable& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableOutputs : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutputs, ExitWithStatusOneNamingTheFileAndLeaveNothing) {
    const ScratchFolder folder;
    std::filesystem::create_directory(folder / "taken.png");
    const RunResult run = runRenderer(
        {"--engine", "reference", "--seed", "3", "-o", GetParam().output}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("dappleorb-render: ") + GetParam().message + "\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.png"});
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableOutputs,
    ::testing::Values(
        Unwritable{"missingFolder", "absent/out.png",
                   "cannot open absent/out.png for writing: No such file or directory"},
        Unwritable{"folderOfThatName", "taken.png",
                   "cannot open taken.png for writing: it is a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
    for (const char* name : {"big.bmp", "big.png"}) {
        SCOPED_TRACE(name);
        const ScratchFolder folder;
        writeText(folder / name, "old contents");
        RunSetup setup;
        setup.fileSizeLimit = 20000; // far below the picture's size
        const RunResult run = runRenderer({"--engine", "reference", "--seed", "4", "--width",
                                           "3000", "--height", "200", "--step", "1", "-o", name},
                                          folder.path(), setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("dappleorb-render: cannot write ") + name + ": " +
                               std::strerror(EFBIG) + "\n");
        EXPECT_EQ(folder.names(), std::vector<std::string>{name});
        const std::vector<std::uint8_t> bytes = fileBytes(folder / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
    }
}

// Ctrl-C, a kill, a closed terminal, a limit on processor time, a timer alike: the program ends
// by the signal (a shell reports 128 + its number, 130 for Ctrl-C), and the old file is left as
// it was.
TEST(Renderer, AnInterruptedRunLeavesTheOldFileAndNoTemporaryOne) {
    for (const auto& [name, signal] : signalsThatEndAProgram()) {
        SCOPED_TRACE(name);
        const ScratchFolder folder;
        writeText(folder / "long.png", "old contents");
        RunSetup setup;
        setup.terminateOnceAFileAppears = true;
        setup.interruptSignal = signal;
        // Long enough that the temporary file is there well before the picture is done.
        const RunResult run = runRenderer({"--engine", "reference", "--threads", "1", "--seed", "2",
                                           "--width", "20000", "--height", "20000", "--step", "1",
                                           "--seeds", "99", "-o", "long.png"},
                                          folder.path(), setup);
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"long.png"});
        const std::vector<std::uint8_t> bytes = fileBytes(folder / "long.png");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
    }
}

TEST(Renderer, PermissionAReadOnlyFolderOrFileIsReportedAndLeftAlone) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "no permission stops root";
    }
    const ScratchFolder folder;
    std::filesystem::create_directory(folder / "locked");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    const RunResult inLockedFolder = runRenderer(
        {"--engine", "reference", "--seed", "3", "-o", "locked/out.png"}, folder.path());
    EXPECT_EQ(inLockedFolder.status, 1);
    EXPECT_EQ(inLockedFolder.err,
              "dappleorb-render: cannot open locked/out.png for writing: Permission denied\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "locked"));

    writeText(folder / "kept.bmp", "read-only");
    std::filesystem::permissions(folder / "kept.bmp", std::filesystem::perms::owner_read);
    const RunResult overReadOnly =
        runRenderer({"--engine", "reference", "--seed", "3", "-o", "kept.bmp"}, folder.path());
    EXPECT_EQ(overReadOnly.status, 1);
    EXPECT_EQ(overReadOnly.err,
              "dappleorb-render: cannot open kept.bmp for writing: Permission denied\n");
    const std::vector<std::uint8_t> bytes = fileBytes(folder / "kept.bmp");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "read-only");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"kept.bmp", "locked"}));
}

TEST(Renderer, StandardOutputThatCannotBeWrittenIsReported) {
    const struct {
        StandardOutput out;
        int status;
        const char* message;
    } cases[] = {
        {StandardOutput::DevFull, 1, "cannot write standard output: No space left on device"},
        // A picture's bytes would only garble a terminal.
        {StandardOutput::Terminal, 2,
         "-o -: standard output is a terminal; send it to a file or a pipe"},
    };
    for (const char* format : {"bmp", "png"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.message);
            const ScratchFolder folder;
            RunSetup setup;
            setup.out = c.out;
            const RunResult run =
                runRenderer({"--engine", "reference", "--seed", "8", "-o", "-", "--format", format},
                            folder.path(), setup);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.err, std::string("dappleorb-render: ") + c.message + "\n");
            if (c.out == StandardOutput::Terminal) {
                EXPECT_EQ(run.out, "");
            }
            EXPECT_TRUE(folder.names().empty());
        }
    }
}

// As the programs people pipe into end when the reader has read enough (| head -c 10):
// quietly, by SIGPIPE, whatever was being written, and with no file left behind.
TEST(Renderer, AClosedPipeEndsTheRunQuietlyBySigpipe) {
    const std::vector<std::string> runs[] = {
        {"--seed", "8", "-o", "-", "--format", "bmp"},
        {"--width", "3000", "--step", "1", "--seeds", "40", "--seed", "8", "-o", "-", "--format",
         "png"},
        {"--help"},
        {"--version"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const ScratchFolder folder;
        RunSetup setup;
        setup.out = StandardOutput::ClosedPipe;
        const RunResult run = runRenderer(arguments, folder.path(), setup);
        EXPECT_EQ(run.signal, SIGPIPE);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(folder.names().empty());
    }
}

// "--points -" reads the seeds from standard input, so that a program can hand them over.
TEST(Renderer, PointsFromStandardInputPaintAsTheSameFileDoes) {
    const ScratchFolder folder;
    const std::string points = "# two seeds\n12 30\n200.5 90\n";
    writeText(folder / "seeds.txt", points);
    const RunResult fromFile =
        runRenderer({"--points", "seeds.txt", "--quiet", "-o", "file.png"}, folder.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    RunSetup piped;
    piped.input = points;
    const RunResult fromInput =
        runRenderer({"--points", "-", "--quiet", "-o", "input.png"}, folder.path(), piped);
    ASSERT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.err, "");
    EXPECT_EQ(fileBytes(folder / "input.png"), fileBytes(folder / "file.png"));

    piped.input = "1 2\n3\n";
    const RunResult bad = runRenderer({"--points", "-", "-o", "bad.png"}, folder.path(), piped);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "dappleorb-render: --points: standard input: line 2: expected two numbers "
                       "\"x y\", found 1 field\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.png"));
}

// Held to one processor, the renderer paints on its own thread alone: the only thread it starts
// is the one that takes the interrupts. --threads still starts more.
TEST(Renderer, HeldToOneProcessorItStartsNoPaintingThread) {
    const ScratchFolder folder;
    RunSetup one;
    one.processors = 1;
    const auto threadsStarted = [&](const std::vector<std::string>& arguments) {
        const std::filesystem::path log = folder / "threads.log";
        std::filesystem::remove(log);
        RunSetup setup = one;
        setup.environment = {std::string("LD_PRELOAD=") + DAPPLEORB_THREAD_COUNT_SHIM,
                             "DAPPLEORB_THREAD_LOG=" + log.string(), sanitizerOptionsForPreload()};
        // Several slices and bands of a PNG, and a bitmap converted on the painting threads.
        const RunResult run = runRenderer(
            arguments + std::vector<std::string>{"--width", "2000", "--height", "2400", "--step",
                                                 "1", "--seeds", "9", "--seed", "5"},
            folder.path(), setup);
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream lines(log);
        return std::count(std::istreambuf_iterator<char>(lines), {}, '\n');
    };
    for (const char* name : {"one.png", "one.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(threadsStarted({"-o", name}), 1);
        EXPECT_GE(threadsStarted({"--threads", "3", "-o", name}), 3);
    }
}

TEST(Renderer, HelpAndVersion) {
    const ScratchFolder folder;
    const RunResult help = runRenderer({"--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: dappleorb-render [options] -o FILE\n")) << help.out;
    EXPECT_NE(help.out.find("--points FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const RunResult version = runRenderer({"--version"}, folder.path());
    EXPECT_EQ(version.status, 0);
    // The version, then the form of the engine's kernel that this processor runs; on a second
    // line the deflate that writes the PNG files.
    const std::string firstLine =
        std::string("dappleorb-render " DAPPLEORB_PROJECT_VERSION " (kernel: ") +
        fastkernel::bestShadeRun().name + ")\n";
    EXPECT_TRUE(version.out.starts_with(firstLine + "PNG deflate: ")) << version.out;
    EXPECT_TRUE(version.out.find("zlib 1.") != std::string::npos) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 2) << version.out;
    // Text that cannot be written is a failed output too.
    RunSetup full;
    full.out = StandardOutput::DevFull;
    for (const char* option : {"--help", "--version"}) {
        const RunResult unwritten = runRenderer({option}, folder.path(), full);
        EXPECT_EQ(unwritten.status, 1) << option;
        EXPECT_EQ(unwritten.err,
                  "dappleorb-render: cannot write standard output: No space left on device\n");
    }
    EXPECT_TRUE(folder.names().empty());
}

TEST(Renderer, ProgressShowsOnATerminalOnlyAndNotWhenQuiet) {
    const ScratchFolder folder;
    const std::vector<std::string> arguments{"--engine", "reference", "--seed", "6", "-o", "p.png"};
    RunSetup terminal;
    terminal.err = StandardError::Terminal;
    const RunResult shown = runRenderer(arguments, folder.path(), terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(
        numbersAsN(shown.err).find("[" + std::string(30, '#') + "] N%  N.N Mpixel/s  N:N left"),
        std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("] 100%  "), std::string::npos);
    EXPECT_TRUE(shown.err.ends_with("\n"));

    const RunResult quiet =
        runRenderer(arguments + std::vector<std::string>{"--quiet"}, folder.path(), terminal);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const RunResult notATerminal = runRenderer(arguments, folder.path());
    EXPECT_EQ(notATerminal.status, 0);
    EXPECT_EQ(notATerminal.err, "");
}

} // namespace
} // namespace dappleorb::testing
