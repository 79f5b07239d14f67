#include "bmp_writer.h"
#include "encoder.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb {
namespace {

using testing::FailingStream;
using testing::MemoryStream;

std::uint32_t readLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(offset + static_cast<std::size_t>(i));
    }
    return value;
}

Picture randomPicture(std::int32_t width, std::int32_t height, unsigned seed) {
    Picture picture(width, height);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            picture.setPixel(x, y, random() & 0x00FFFFFF);
        }
    }
    return picture;
}

std::vector<std::uint8_t> encoded(const Picture& picture, int depth) {
    MemoryStream stream;
    writeBmp(stream, picture, depth);
    return stream.bytes();
}

struct SizeCase {
    std::int32_t width;
    std::int32_t height;
    int depth;
    std::uint32_t rowSize;
    std::uint32_t pixelOffset;
    std::uint32_t fileSize;
};

TEST(BmpLayout, SizesOfRowsHeadersAndFiles) {
    const SizeCase cases[] = {
        {400, 300, 32, 1600, 54, 480'054},
        {400, 300, 24, 1200, 54, 360'054},
        {400, 300, 16, 800, 54, 240'054},
        {400, 300, 8, 400, 1078, 121'078},
        {400, 300, 4, 200, 118, 60'118},
        {400, 300, 1, 52, 62, 15'662},
        {1, 1, 24, 4, 54, 58},
        {3, 2, 24, 12, 54, 78},
        {3, 1, 16, 8, 54, 62},
        {5, 1, 8, 8, 1078, 1086},
        {9, 1, 4, 8, 118, 126},
        {32, 1, 1, 4, 62, 66},
        {33, 1, 1, 8, 62, 70},
    };
    for (const SizeCase& c : cases) {
        const BmpLayout layout = bmpLayout(c.width, c.height, c.depth);
        const std::string which = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                  " at " + std::to_string(c.depth);
        EXPECT_EQ(layout.rowSize, c.rowSize) << which;
        EXPECT_EQ(layout.pixelOffset, c.pixelOffset) << which;
        EXPECT_EQ(layout.imageSize, c.rowSize * static_cast<std::uint32_t>(c.height)) << which;
        EXPECT_EQ(layout.fileSize, c.fileSize) << which;
        EXPECT_EQ(encoded(Picture(c.width, c.height), c.depth).size(), c.fileSize) << which;
    }
}

TEST(BmpLayout, RefusesWhatTheFormatCannotHold) {
    for (const int depth : {0, 2, 15, 48, 64, -32}) {
        EXPECT_THROW(bmpLayout(10, 10, depth), std::invalid_argument) << depth;
    }
    EXPECT_THROW(bmpLayout(0, 10, 32), std::invalid_argument);
    EXPECT_THROW(bmpLayout(10, 0, 32), std::invalid_argument);
    EXPECT_THROW(bmpLayout(-1, 10, 32), std::invalid_argument);
    MemoryStream stream;
    EXPECT_THROW(writeBmp(stream, Picture(), 32), std::invalid_argument);
    EXPECT_TRUE(stream.bytes().empty());
    // Rows of 262,140 bytes: 16,384 of them still fit the 32-bit file size, one more does not.
    EXPECT_EQ(bmpLayout(65535, 16384, 32).fileSize, 4'294'901'814u);
    EXPECT_THROW(bmpLayout(65535, 16385, 32), std::length_error);
    EXPECT_THROW(bmpLayout(0x7FFFFFFF, 0x7FFFFFFF, 1), std::length_error);
    EXPECT_THROW(bmpLayout(0x7FFFFFFF, 1, 32), std::length_error);
}

TEST(BmpWriter, WritesEveryHeaderField) {
    const Picture picture = randomPicture(400, 300, 1);
    for (const int depth : {32, 24, 16, 8, 4, 1}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const std::vector<std::uint8_t> file = encoded(picture, depth);
        const BmpLayout layout = bmpLayout(400, 300, depth);
        const std::uint32_t colours = depth <= 8 ? 1u << depth : 0;
        EXPECT_EQ(file.at(0), 0x42);
        EXPECT_EQ(file.at(1), 0x4D);
        EXPECT_EQ(readLittleEndian(file, 2, 4), file.size());
        EXPECT_EQ(readLittleEndian(file, 2, 4), layout.fileSize);
        EXPECT_EQ(readLittleEndian(file, 6, 2), 0u);
        EXPECT_EQ(readLittleEndian(file, 8, 2), 0u);
        EXPECT_EQ(readLittleEndian(file, 10, 4), 14 + 40 + 4 * colours);
        EXPECT_EQ(readLittleEndian(file, 14, 4), 40u);
        EXPECT_EQ(readLittleEndian(file, 18, 4), 400u);
        EXPECT_EQ(readLittleEndian(file, 22, 4), 300u);
        EXPECT_EQ(readLittleEndian(file, 26, 2), 1u);
        EXPECT_EQ(readLittleEndian(file, 28, 2), static_cast<std::uint32_t>(depth));
        EXPECT_EQ(readLittleEndian(file, 30, 4), 0u);
        EXPECT_EQ(readLittleEndian(file, 34, 4), layout.rowSize * 300);
        EXPECT_EQ(readLittleEndian(file, 38, 4), 0u);
        EXPECT_EQ(readLittleEndian(file, 42, 4), 0u);
        EXPECT_EQ(readLittleEndian(file, 46, 4), colours);
        EXPECT_EQ(readLittleEndian(file, 50, 4), 0u);
        const std::span<const ColourValue> palette = bmpPalette(depth);
        ASSERT_EQ(palette.size(), colours);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const std::size_t entry = 54 + 4 * i;
            EXPECT_EQ(file.at(entry), blueOf(palette[i])) << i;
            EXPECT_EQ(file.at(entry + 1), greenOf(palette[i])) << i;
            EXPECT_EQ(file.at(entry + 2), redOf(palette[i])) << i;
            EXPECT_EQ(file.at(entry + 3), 0) << i;
        }
    }
}

// The byte layout of the pixels, checked by hand on a 3 x 2 picture whose rows need padding.
TEST(BmpWriter, LaysOutPixelsBottomRowFirstAndPadsRows) {
    Picture picture(3, 2);
    const ColourValue top[] = {0x00112233, 0x00445566, 0x00778899};
    const ColourValue bottom[] = {0x00AABBCC, 0x00000000, 0x00FFFFFF};
    for (int x = 0; x < 3; ++x) {
        picture.setPixel(x, 0, top[x]);
        picture.setPixel(x, 1, bottom[x]);
    }
    struct Case {
        int depth;
        std::vector<std::uint8_t> rows;
    };
    const Case cases[] = {
        {32, {0xAA, 0xBB, 0xCC, 0, 0,    0,    0,    0, 0xFF, 0xFF, 0xFF, 0, // bottom row
              0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0, 0x77, 0x88, 0x99, 0}},
        {24, {0xAA, 0xBB, 0xCC, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0, 0, 0, // 9 bytes + 3 padding
              0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0, 0, 0}},
        // 0xAABBCC: red CC, green BB, blue AA -> 11001 10111 10101 = 0x66F5.
        {16, {0xF5, 0x66, 0, 0, 0xFF, 0x7F, 0, 0, 0x82, 0x18, 0x48, 0x31, 0x2E, 0x4E, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = encoded(picture, c.depth);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()), c.rows)
            << "depth " << c.depth;
    }
    // Indices packed from the top bit: black 0 and white 1 at 1 bit, VGA 0 and 15 at 4 bits.
    Picture blackAndWhite(10, 1);
    for (int x = 0; x < 10; ++x) {
        blackAndWhite.setPixel(x, 0, x % 3 == 0 ? 0x00FFFFFF : 0);
    }
    const std::vector<std::uint8_t> oneBit = encoded(blackAndWhite, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(oneBit.begin() + 62, oneBit.end()),
              (std::vector<std::uint8_t>{0b10010010, 0b01000000, 0, 0}));
    const std::vector<std::uint8_t> fourBit = encoded(blackAndWhite, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(fourBit.begin() + 118, fourBit.end()),
              (std::vector<std::uint8_t>{0xF0, 0x0F, 0x00, 0xF0, 0x0F, 0, 0, 0}));
}

TEST(BmpPalette, TablesHoldDistinctColoursWithTheCubeAndGreysAt8Bits) {
    for (const int depth : {8, 4, 1}) {
        const std::span<const ColourValue> palette = bmpPalette(depth);
        EXPECT_EQ(std::set<ColourValue>(palette.begin(), palette.end()).size(), palette.size())
            << depth;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            EXPECT_EQ(bmpPaletteIndex(palette[i], depth), i) << "depth " << depth;
        }
    }
    const std::span<const ColourValue> palette8 = bmpPalette(8);
    EXPECT_EQ(palette8[0], 0x000000u);
    EXPECT_EQ(palette8[215], 0xFFFFFFu);
    for (std::size_t i = 216; i < 256; ++i) {
        EXPECT_EQ(redOf(palette8[i]), greenOf(palette8[i]));
        EXPECT_EQ(redOf(palette8[i]), blueOf(palette8[i]));
    }
    EXPECT_TRUE(bmpPalette(32).empty());
    EXPECT_TRUE(bmpPalette(24).empty());
    EXPECT_TRUE(bmpPalette(16).empty());
}

std::uint32_t squaredDistance(ColourValue a, ColourValue b) {
    const int dr = redOf(a) - redOf(b), dg = greenOf(a) - greenOf(b), db = blueOf(a) - blueOf(b);
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

TEST(BmpPalette, EveryColourTakesItsNearestEntry) {
    for (const int depth : {8, 4, 1}) {
        const std::span<const ColourValue> palette = bmpPalette(depth);
        for (int r = 0; r < 256; r += 3) {
            for (int g = 1; g < 256; g += 5) {
                for (int b = 2; b < 256; b += 7) {
                    const ColourValue colour = static_cast<ColourValue>(r | g << 8 | b << 16);
                    std::size_t nearest = 0;
                    for (std::size_t i = 1; i < palette.size(); ++i) {
                        if (squaredDistance(colour, palette[i]) <
                            squaredDistance(colour, palette[nearest])) {
                            nearest = i;
                        }
                    }
                    ASSERT_EQ(bmpPaletteIndex(colour, depth), nearest)
                        << "depth " << depth << " colour " << std::hex << colour;
                }
            }
        }
    }
}

TEST(BmpRowWriter, BandsGiveTheSameFileAsTheWholePicture) {
    const Picture picture = randomPicture(37, 23, 7);
    for (const int depth : {32, 24, 16, 8, 4, 1}) {
        MemoryStream stream;
        BmpRowWriter writer(stream, 37, 23, depth);
        // Bands of 5 rows from the bottom up; the last (topmost) band has the 3 rows left.
        for (std::int32_t bottom = 23; bottom > 0; bottom -= 5) {
            const std::int32_t top = std::max(0, bottom - 5);
            writer.writeBand(picture.row(top), bottom - top);
        }
        writer.finish();
        EXPECT_EQ(stream.bytes(), encoded(picture, depth)) << "depth " << depth;
    }
}

// The renderer's bitmap encoder, its bands converted on the threads, from the bottom band up;
// it turns the rows into the file's bytes where they lie, so it is given a copy.
std::vector<std::uint8_t> encodedInBands(const Picture& picture, int depth, std::int32_t bandRows,
                                         unsigned threads) {
    MemoryStream stream;
    Picture bands = picture;
    const auto encoder = makeBmpEncoder(stream, picture.width(), picture.height(), depth, threads);
    for (std::int32_t bottom = picture.height(); bottom > 0; bottom -= bandRows) {
        const std::int32_t top = std::max(0, bottom - bandRows);
        encoder->writeBand(bands.row(top), picture.width(), bottom - top);
    }
    encoder->finish();
    return stream.bytes();
}

TEST(BmpEncoder, BandsOnAnyThreadsGiveTheWholePicturesBytesAtEveryDepth) {
    // The wide picture gives a band several pieces of rows, one thread's share each.
    for (const Picture& picture : {randomPicture(37, 23, 7), randomPicture(3001, 70, 8)}) {
        for (const int depth : {32, 24, 16, 8, 4, 1}) {
            const std::vector<std::uint8_t> whole = encoded(picture, depth);
            for (const std::int32_t bandRows : {1, 5, 22, 23, 70}) {
                for (const unsigned threads : {1u, 3u, 8u}) {
                    EXPECT_TRUE(encodedInBands(picture, depth, bandRows, threads) == whole)
                        << picture.width() << " wide, depth " << depth << ", " << bandRows
                        << " rows a band, " << threads << " threads";
                }
            }
        }
    }
}

TEST(BmpEncoder, RowsBeyondThePictureAreRefused) {
    const Picture picture = randomPicture(6, 4, 3);
    Picture rows = picture;
    MemoryStream stream;
    const auto encoder = makeBmpEncoder(stream, 6, 4, 24, 2);
    EXPECT_THROW(encoder->writeBand(rows.row(0), 5, 2), std::logic_error);
    encoder->writeBand(rows.row(1), 6, 3);
    EXPECT_THROW(encoder->finish(), std::logic_error);
    EXPECT_THROW(encoder->writeBand(Picture(picture).row(0), 6, 2), std::logic_error);
    encoder->writeRow(picture.row(0));
    EXPECT_NO_THROW(encoder->finish());
    EXPECT_EQ(stream.bytes(), encoded(picture, 24));
}

TEST(BmpRowWriter, InsistsOnExactlyTheHeightInRows) {
    const Picture picture = randomPicture(4, 3, 3);
    MemoryStream stream;
    BmpRowWriter writer(stream, 4, 3, 24);
    EXPECT_EQ(stream.bytes().size(), 54u); // the headers come at once
    writer.writeRow(picture.row(2));
    EXPECT_THROW(writer.finish(), std::logic_error);
    EXPECT_THROW(writer.writeBand(picture.row(0), 3), std::logic_error);
    writer.writeBand(picture.row(0), 2);
    EXPECT_NO_THROW(writer.finish());
    EXPECT_THROW(writer.writeRow(picture.row(0)), std::logic_error);
    EXPECT_EQ(stream.bytes(), encoded(picture, 24));
}

TEST(BmpWriter, AShortWriteFailsWithStreamWriteError) {
    const Picture picture = randomPicture(40, 30, 5);
    for (const int depth : {32, 8, 1}) {
        const std::size_t size = bmpLayout(40, 30, depth).fileSize;
        const std::size_t offset = bmpLayout(40, 30, depth).pixelOffset;
        for (const std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{14}, std::size_t{53}, offset - 1, offset,
              offset + 1, size / 2, size - 1}) {
            MemoryStream kept;
            FailingStream failing(kept, limit);
            try {
                writeBmp(failing, picture, depth);
                ADD_FAILURE() << "no failure at depth " << depth << " after " << limit << " bytes";
            } catch (const StreamWriteError& error) {
                EXPECT_STREQ(error.what(), "Stream write error");
            }
            EXPECT_EQ(kept.bytes().size(), limit);
        }
        MemoryStream kept;
        FailingStream roomEnough(kept, size);
        EXPECT_NO_THROW(writeBmp(roomEnough, picture, depth));
        EXPECT_EQ(kept.bytes(), encoded(picture, depth));
    }
}

} // namespace
} // namespace dappleorb
