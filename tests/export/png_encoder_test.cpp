// The PNG encoder on its own: its bytes depend on the picture and the level alone, however the
// rows come in and on however many threads they are compressed.
#include "encoder.h"
#include "png_reading.h"

#include "draw_fast.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dappleorb {
namespace {

using testing::FailingStream;
using testing::MemoryStream;

Picture somePicture(std::int32_t width, std::int32_t height, std::int32_t step) {
    RandomSource random(41);
    const DrawJob job = prepareDraw(width, height, step, 6, ChannelPositions{5, 2, 4}, random);
    Picture picture(width, height);
    drawFast(job, picture, nullptr, 1);
    return picture;
}

// The picture handed to the encoder in bands of bandRows rows, the last one cut.
std::vector<std::uint8_t> encodeInBands(const Picture& picture, std::int32_t bandRows, int level,
                                        unsigned threads) {
    MemoryStream stream;
    Picture rows = picture;
    const auto encoder = makePngEncoder(stream, picture.width(), picture.height(), level, threads);
    for (std::int32_t top = 0; top < picture.height(); top += bandRows) {
        encoder->writeBand(rows.row(top), picture.width(),
                           std::min(bandRows, picture.height() - top));
    }
    encoder->finish();
    return stream.bytes();
}

TEST(PngEncoder, BytesDependOnThePictureAloneNotOnBandsOrThreads) {
    // 1501 filtered bytes a row: slices of 175 rows, the last of 65. Level 1 is deflated by the
    // fast deflate where the build has one, the others by zlib.
    const Picture picture = somePicture(500, 590, 2);
    for (const int level : {0, 1, 3, 5, 9}) {
        SCOPED_TRACE(level);
        const std::vector<std::uint8_t> whole = encodeInBands(picture, 590, level, 1);
        for (const std::int32_t bandRows : {1, 7, 174, 175, 176, 589}) {
            for (const unsigned threads : {1u, 3u, 8u}) {
                EXPECT_TRUE(encodeInBands(picture, bandRows, level, threads) == whole)
                    << bandRows << " rows a band, " << threads << " threads";
            }
        }
        const testing::DecodedPng decoded = testing::readPngStrictly(whole);
        EXPECT_EQ(decoded.width, 500);
        EXPECT_EQ(decoded.height, 590);
        EXPECT_TRUE(decoded.pixels == picture.pixels());
    }
}

TEST(PngEncoder, RowByRowIsTheSameAsInBands) {
    const Picture picture = somePicture(97, 61, 1);
    MemoryStream stream;
    const auto encoder = makePngEncoder(stream, 97, 61, 5, 2);
    for (std::int32_t y = 0; y < 61; ++y) {
        encoder->writeRow(picture.row(y));
    }
    encoder->finish();
    EXPECT_TRUE(stream.bytes() == encodeInBands(picture, 61, 5, 2));
}

TEST(PngEncoder, AStreamThatFailsStopsTheEncoderWithItsError) {
    Picture picture = somePicture(300, 200, 1);
    const std::size_t size = encodeInBands(picture, 200, 5, 1).size();
    for (const std::size_t limit : {std::size_t{0}, std::size_t{20}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        MemoryStream kept;
        FailingStream stream(kept, limit);
        EXPECT_THROW(
            {
                const auto encoder = makePngEncoder(stream, 300, 200, 5, 4);
                for (std::int32_t top = 0; top < 200; top += 50) {
                    encoder->writeBand(picture.row(top), 300, 50);
                }
                encoder->finish();
            },
            StreamWriteError);
    }
}

TEST(PngEncoder, RowsBeyondThePictureOrMissingAreRefused) {
    Picture picture = somePicture(10, 4, 1);
    MemoryStream stream;
    const auto encoder = makePngEncoder(stream, 10, 4, 5, 1);
    encoder->writeBand(picture.row(0), 10, 3);
    EXPECT_THROW(encoder->finish(), std::logic_error);
    EXPECT_THROW(encoder->writeBand(picture.row(0), 10, 2), std::logic_error);
    EXPECT_THROW(encoder->writeBand(picture.row(0), 9, 1), std::logic_error);
    EXPECT_THROW(makePngEncoder(stream, 10, 4, 10, 1), std::invalid_argument);
}

} // namespace
} // namespace dappleorb
