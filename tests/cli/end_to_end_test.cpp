// The built program, run as a user runs it, against what the window's Draw and Save make.
#include "renderer_run.h"

#include "bmp_writer.h"
#include "draw.h"
#include "test_streams.h"

#include <QImage>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include <unistd.h>

namespace dappleorb::testing {
namespace {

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
            const TColor expected = picture.pixel(x, y);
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
#if DAPPLEORB_RENDER_HAS_FAST_ENGINE
    return {"reference", "fast"};
#else
    return {"reference"};
#endif
}

TEST(Renderer, DefaultsPaintTheWindowsFirstPictureAndNameTheSeed) {
    const ScratchFolder folder;
#if DAPPLEORB_RENDER_HAS_FAST_ENGINE
    const RunResult run = runRenderer({"-o", "picture.bmp"}, folder.path());
#else
    const RunResult run =
        runRenderer({"-o", "picture.bmp", "--engine", "reference"}, folder.path());
#endif
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(numbersAsN(run.err), "seed: N\n") << run.err;
    const std::uint64_t seed = std::stoull(run.err.substr(6));
    EXPECT_EQ(fileBytes(folder / "picture.bmp"), savedBytes(windowPicture(Settings{}, seed)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"picture.bmp"});
}

#if !DAPPLEORB_RENDER_HAS_FAST_ENGINE
TEST(Renderer, WithoutTheFastEngineItsChoiceIsRefused) {
    const ScratchFolder folder;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-o", "picture.png"},
          std::vector<std::string>{"--engine", "fast", "-o", "p.bmp"}}) {
        const RunResult run = runRenderer(arguments, folder.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "dappleorb-render: --engine fast: this build has no fast engine; use "
                           "--engine reference\n");
    }
    EXPECT_TRUE(folder.names().empty());
}
#endif

struct PictureCase {
    const char* name;
    Settings settings;
    std::uint64_t seed;
};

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

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(
        BadInput{"unknownOption",
                 {"--colour", "red", "-o", "out.png"},
                 nullptr,
                 "'--colour': unknown option (see --help)"},
        BadInput{"missingValue", {"-o", "out.png", "--step"}, nullptr, "--step: missing value"},
        BadInput{"notANumber",
                 {"--seeds", "many", "-o", "out.png"},
                 nullptr,
                 "--seeds: 'many' is not a number"},
        BadInput{"outOfRange",
                 {"--rgb", "0,4,2", "-o", "out.png"},
                 nullptr,
                 "--rgb: '0,4,2' is out of range (each position 1 to 6)"},
        BadInput{"noFormat",
                 {"-o", "out.tiff"},
                 nullptr,
                 "-o: 'out.tiff' has no .bmp or .png extension"},
        BadInput{"bitmapTooLarge",
                 {"--width", "65536", "--height", "16384", "-o", "out.bmp"},
                 nullptr,
                 "--width/--height: a 65536 x 16384 bitmap at depth 32 does not fit the 32-bit "
                 "size fields of a .bmp "
                 "file"},
        BadInput{"pointsMissing",
                 {"--points", "absent.txt", "-o", "out.png"},
                 nullptr,
                 "--points: absent.txt: No such file or directory"},
        BadInput{"pointsMalformed",
                 {"--points", "seeds.txt", "-o", "out.png"},
                 "# two seeds\n1 2\n\n3 four\n",
                 "--points: seeds.txt: line 4: y 'four' is not a decimal number"},
        BadInput{"pointsNotFinite",
                 {"--points", "seeds.txt", "-o", "out.png"},
                 "1 2\nnan 3\n",
                 "--points: seeds.txt: line 2: x 'nan' is not a decimal number"},
        BadInput{"pointsOverflow",
                 {"--points", "seeds.txt", "-o", "out.png"},
                 "1 1e4933\n",
                 "--points: seeds.txt: line 1: y '1e4933' is too large"},
        BadInput{"pointsTooFar",
                 {"--points", "seeds.txt", "-o", "out.bmp"},
                 "1 2\n1.6e38 1.6e38\n",
                 "--points: seeds.txt: line 2: the seed lies too far off the picture: its distance "
                 "to the corner (0, "
                 "0) overflows a six-byte real"},
        BadInput{"pointsEmpty",
                 {"--points", "seeds.txt", "-o", "out.png"},
                 "# nothing\n",
                 "--points: seeds.txt: holds no seed points"}),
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
                                           "3000", "--height", "2000", "--step", "1", "-o", name},
                                          folder.path(), setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  std::string("dappleorb-render: cannot write ") + name + ": Stream write error\n");
        EXPECT_EQ(folder.names(), std::vector<std::string>{name});
        const std::vector<std::uint8_t> bytes = fileBytes(folder / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
    }
}

TEST(Renderer, AnInterruptedRunLeavesTheOldFileAndNoTemporaryOne) {
    const ScratchFolder folder;
    writeText(folder / "long.png", "old contents");
    RunSetup setup;
    setup.terminateOnceAFileAppears = true;
    // Long enough that the temporary file is there well before the picture is done.
    const RunResult run =
        runRenderer({"--engine", "reference", "--threads", "1", "--seed", "2", "--width", "20000",
                     "--height", "20000", "--step", "1", "--seeds", "99", "-o", "long.png"},
                    folder.path(), setup);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"long.png"});
    const std::vector<std::uint8_t> bytes = fileBytes(folder / "long.png");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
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
    const ScratchFolder folder;
    const std::vector<std::string> arguments{"--engine", "reference", "--seed",   "8",
                                             "-o",       "-",         "--format", "bmp"};
    RunSetup full;
    full.out = StandardOutput::DevFull;
    const RunResult onFullDisk = runRenderer(arguments, folder.path(), full);
    EXPECT_EQ(onFullDisk.status, 1);
    EXPECT_EQ(onFullDisk.err,
              "dappleorb-render: cannot write standard output: No space left on device\n");
    RunSetup closed;
    closed.out = StandardOutput::ClosedPipe;
    const RunResult onClosedPipe = runRenderer(arguments, folder.path(), closed);
    EXPECT_EQ(onClosedPipe.status, 1);
    EXPECT_EQ(onClosedPipe.err, "dappleorb-render: cannot write standard output: Broken pipe\n");
    // A picture's bytes would only garble a terminal.
    RunSetup terminal;
    terminal.out = StandardOutput::Terminal;
    const RunResult onTerminal = runRenderer(arguments, folder.path(), terminal);
    EXPECT_EQ(onTerminal.status, 2);
    EXPECT_EQ(onTerminal.out, "");
    EXPECT_EQ(
        onTerminal.err,
        "dappleorb-render: -o -: standard output is a terminal; send it to a file or a pipe\n");
    EXPECT_TRUE(folder.names().empty());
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
    EXPECT_EQ(version.out, "dappleorb-render " DAPPLEORB_PROJECT_VERSION "\n");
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
