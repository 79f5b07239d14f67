#include "decimal.h"
#include "extended_mode.h"
#include "points.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dappleorb::cli {
namespace {

Real6 real6Of(double value) {
    return toReal6(Extended::fromDouble(value));
}

TEST(Points, ReadsPairsCommentsAndBlankLines) {
    const PointsResult result = parsePoints("# seeds for a test\n"
                                            "\n"
                                            "6 9\n"
                                            "  12.5\t-3   # off the top edge\r\n"
                                            "1e1 .25E+1\n"
                                            "+7. 0\n"
                                            "   \n"
                                            "400 300"); // no newline at the end
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<SeedPoint> expected{{real6Of(6), real6Of(9)},
                                          {real6Of(12.5), real6Of(-3)},
                                          {real6Of(10), real6Of(2.5)},
                                          {real6Of(7), real6Of(0)},
                                          {real6Of(400), real6Of(300)}};
    EXPECT_EQ(result.seeds, expected);
    EXPECT_EQ(result.lines, (std::vector<std::size_t>{3, 4, 5, 6, 8}));
}

TEST(Points, StoresTheNearestExtendedAsASixByteReal) {
    // 0.1 is first rounded to 64 bits, then to 40 bits with halves away from zero.
    const PointsResult result = parsePoints("0.1 1e-50\n");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.seeds[0].x, toReal6(*decimalToExtended("0.1")));
    EXPECT_EQ(result.seeds[0].x, (Real6{{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}}));
    // Below the smallest six-byte real: stored as zero.
    EXPECT_TRUE(result.seeds[0].y.isZero());
}

struct BadPoints {
    const char* text;
    const char* message;
};

// Named by the file's text.
void PrintTo(const BadPoints& c, std::ostream* os) {
    *os << (*c.text == '\0' ? "(empty)" : testing::printable(c.text));
}

class MalformedPoints : public ::testing::TestWithParam<BadPoints> {};

TEST_P(MalformedPoints, AreRefusedWithTheirLineNumber) {
    const PointsResult result = parsePoints(GetParam().text);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, GetParam().message);
    EXPECT_TRUE(result.seeds.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedPoints,
    ::testing::Values(
        BadPoints{"", "holds no seed points"},
        BadPoints{"# only a comment\n\n", "holds no seed points"},
        BadPoints{"1 2\n3\n", "line 2: expected two numbers \"x y\", found 1 field"},
        BadPoints{"1 2 3\n", "line 1: expected two numbers \"x y\", found 3 fields"},
        BadPoints{"1,2\n", "line 1: expected two numbers \"x y\", found 1 field"},
        BadPoints{"1 2\n\nx 2\n", "line 3: x 'x' is not a decimal number"},
        BadPoints{"1 nan\n", "line 1: y 'nan' is not a decimal number"},
        BadPoints{"inf 1\n", "line 1: x 'inf' is not a decimal number"},
        BadPoints{"0x10 1\n", "line 1: x '0x10' is not a decimal number"},
        BadPoints{"1e 1\n", "line 1: x '1e' is not a decimal number"},
        BadPoints{". 1\n", "line 1: x '.' is not a decimal number"},
        BadPoints{"1 1e5000\n", "line 1: y '1e5000' is too large"},
        // A field is shown as an argument is: control characters masked, other bytes kept,
        // and past 40 bytes cut.
        BadPoints{"1 \x1b[2J\n", "line 1: y '?[2J' is not a decimal number"},
        BadPoints{"\xc3\xa9 1\n", "line 1: x '\xc3\xa9' is not a decimal number"},
        BadPoints{"1 12345678901234567890123456789012345678901x\n",
                  "line 1: y '1234567890123456789012345678901234567890...' is not a decimal "
                  "number"},
        BadPoints{"-2e38 0\n",
                  "line 1: x '-2e38' is too large for a six-byte real (about 1.7e38 at most)"}));

TEST(Points, ANulByteIsRefusedWithItsLine) {
    using namespace std::string_view_literals;
    const PointsResult result = parsePoints("1 2\n3 4\0 5\n"sv);
    EXPECT_EQ(result.error, "line 2: holds a NUL byte");
}

// The mark some editors put before a UTF-8 text is no part of the first line, and only there.
TEST(Points, AByteOrderMarkBeforeTheTextIsSkipped) {
    const PointsResult marked = parsePoints("\xEF\xBB\xBF"
                                            "10 20\n30 40\n");
    ASSERT_TRUE(marked.ok()) << marked.error;
    EXPECT_EQ(marked.seeds,
              (std::vector<SeedPoint>{{real6Of(10), real6Of(20)}, {real6Of(30), real6Of(40)}}));
    const PointsResult onlyComment = parsePoints("\xEF\xBB\xBF# just a comment\n1 2\n");
    EXPECT_EQ(onlyComment.lines, std::vector<std::size_t>{2});
    EXPECT_EQ(parsePoints("1 2\n\xEF\xBB\xBF"
                          "3 4\n")
                  .error,
              "line 2: x '\xEF\xBB\xBF"
              "3' is not a decimal number");
}

TEST(Points, ALineLongerThanTheLimitIsRefused) {
    const std::string longest = "1" + std::string(kLongestPointsLine - 3, ' ') + " 2";
    ASSERT_EQ(longest.size(), kLongestPointsLine);
    EXPECT_TRUE(parsePoints(longest + "\n").ok());
    EXPECT_EQ(parsePoints("5 6\n" + longest + "3\n").error,
              "line 2: is longer than " + std::to_string(kLongestPointsLine) + " bytes");
}

#ifndef _WIN32
// A file that never ends is judged by its first bad line, read as it comes: the reading
// stops there instead of waiting for an end or filling the memory.
class EndlessPointsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dappleorb-points-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Reads a pipe fed with start and then piece over and over until the reader lets go.
    PointsResult readFed(const std::string& start, const std::string& piece) {
        const std::filesystem::path pipe = folder_ / "points";
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer([&] {
            const int out = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            if (out < 0) {
                return;
            }
            bool going = ::write(out, start.data(), start.size()) >= 0;
            while (going) {
                going = ::write(out, piece.data(), piece.size()) >= 0;
            }
            ::close(out);
        });
        const PointsResult result = readPointsFile(pipe.string());
        writer.join();
        return result;
    }

    std::filesystem::path folder_;
};

TEST_F(EndlessPointsFile, IsRefusedAtItsFirstBadLine) {
    const std::string path = (folder_ / "points").string();
    const struct {
        std::string start;
        std::string piece;
        std::string message;
    } cases[] = {
        {"", std::string(4096, '\0'), "line 1: holds a NUL byte"},
        {"1 2\n3 4\n", std::string(4096, '\0'), "line 3: holds a NUL byte"},
        {"1 2\n", std::string(4096, '7'),
         "line 2: is longer than " + std::to_string(kLongestPointsLine) + " bytes"},
        {"", "8 9 \t", "line 1: is longer than " + std::to_string(kLongestPointsLine) + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(readFed(c.start, c.piece).error, path + ": " + c.message);
        std::filesystem::remove(path);
    }
}

TEST_F(EndlessPointsFile, AFolderIsNamedAsOne) {
    const PointsResult result = readPointsFile(folder_.string());
    EXPECT_EQ(result.error, folder_.string() + ": it is a folder");
    EXPECT_TRUE(result.seeds.empty());
}

#endif

TEST(Points, SeedsOffThePictureAreFineUntilTheirDistanceOverflows) {
    const PointsResult near = parsePoints("-1000 5e6\n1e30 -1e30\n");
    ASSERT_TRUE(near.ok()) << near.error;
    EXPECT_EQ(checkPointsReachable(near, 504, 400, 3), "");

    // Storable (below 1.7e38), but 1.3e38 * sqrt(2) from the corner (0, 0) is not.
    const PointsResult far = parsePoints("1 1\n# comment\n1.3e38 1.3e38\n");
    ASSERT_TRUE(far.ok()) << far.error;
    EXPECT_EQ(checkPointsReachable(far, 504, 400, 3),
              "line 3: the seed lies too far off the picture: its distance to the corner (0, 0) "
              "overflows a six-byte "
              "real");
    // Far off, yet every distance still stores.
    const PointsResult corner = parsePoints("-1.7e38 -1e20\n");
    ASSERT_TRUE(corner.ok()) << corner.error;
    EXPECT_EQ(checkPointsReachable(corner, 504, 400, 3), "");
}

#if DAPPLEORB_X87_MODE
// A caller that left the processor rounding upwards at 53 bits gets the same seeds. The x value
// lies a quarter of a unit above the extended value 1 + (2^23 - 1) * 2^-63: rounded to nearest it
// stays just below a six-byte half step, rounded upwards it reaches it and stores one step higher.
TEST(Points, ReadTheSameWhateverTheCallersProcessorMode) {
    const char* text = "1.00000000000090949462045776530150220651194103993475437164306640625 0.7\n";
    const PointsResult expected = parsePoints(text);
    ASSERT_TRUE(expected.ok()) << expected.error;
    EXPECT_EQ(expected.seeds[0].x, (Real6{{0x81, 0, 0, 0, 0, 0}}));
    const std::uint16_t saved = x87ControlWord();
    setX87ControlWord(static_cast<std::uint16_t>((saved & ~kX87PrecisionAndRounding) | 0x0A00));
    const PointsResult inOtherMode = parsePoints(text);
    const std::uint16_t after = x87ControlWord();
    setX87ControlWord(saved);
    EXPECT_EQ(inOtherMode.seeds, expected.seeds);
    EXPECT_EQ(after & kX87PrecisionAndRounding, 0x0A00) << "the caller's mode is given back";
}
#endif

TEST(Decimal, AcceptsOnlyPlainDecimals) {
    for (const char* good : {"0", "-0", "+1", "1.", ".5", "1.5e3", "1E-3", "00012", "7e+0"}) {
        EXPECT_TRUE(isDecimalReal(good)) << good;
    }
    for (const char* bad :
         {"", "+", "-.", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "0x1p3", "inf", "nan", "1_000"}) {
        EXPECT_FALSE(isDecimalReal(bad)) << bad;
        EXPECT_FALSE(decimalToExtended(bad).has_value()) << bad;
    }
}

#if DAPPLEORB_CLI_HAVE_MPFR
// Two independent correctly rounded readers must agree to the bit, halfway cases included.
TEST(Decimal, AgreesWithMpfrToTheBit) {
    std::vector<std::string> texts = {
        "0.1", "0.3", "1.3", "-2.5", "255.5", "1e-4950", "3.6e-4951", "1.18973149535723176502e4932",
        "1.18973149535723176508575932662800702e4932", // just above the largest finite: rounds to it
                                                      // or overflows
        "1.18973149535723176502126385303e4933",
        // 1 + 2^-64 exactly: halfway between 1 and its successor, ties to even gives 1.
        "1.0000000000000000000542101086242752217003726400434970855712890625",
        // A hair above that halfway point.
        "1.00000000000000000005421010862427522170037264004349708557128906251",
        "123456789012345678901234567890", "4.9406564584124654e-324",
        "0.000000000000000000000000000000000001"};
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 2000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%llu.%llue%d",
                      static_cast<unsigned long long>(random() % 100000000000ULL),
                      static_cast<unsigned long long>(random()),
                      static_cast<int>(random() % 9000) - 4500);
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        const auto native = decimalToExtended(text);
        const auto mpfr = decimalToExtendedMpfr(text);
        ASSERT_EQ(native.has_value(), mpfr.has_value()) << text;
        if (native) {
            const ExtendedParts a = native->parts();
            const ExtendedParts b = mpfr->parts();
            EXPECT_EQ(a.kind, b.kind) << text;
            EXPECT_EQ(a.negative, b.negative) << text;
            EXPECT_EQ(a.exponent, b.exponent) << text;
            EXPECT_EQ(a.significand, b.significand) << text;
        }
    }
}
#endif

} // namespace
} // namespace dappleorb::cli
