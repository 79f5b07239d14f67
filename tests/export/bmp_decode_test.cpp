// Every depth read back by Qt's own BMP reader, which shares no code with the writer.
#include "export/bmp_writer.h"
#include "tests/support/test_streams.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <random>

namespace dappleorb {
namespace {

QImage decoded(const Picture& picture, int depth) {
    testing::MemoryStream stream;
    writeBmp(stream, picture, depth);
    QByteArray bytes(reinterpret_cast<const char*>(stream.bytes().data()),
                     static_cast<qsizetype>(stream.bytes().size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << "depth " << depth << ": " << reader.errorString().toStdString();
    return image;
}

// What each depth keeps of a colour.
ColourValue expectedColour(ColourValue colour, int depth) {
    switch (depth) {
    case 32:
    case 24:
        return colour;
    case 16:
        return colour & 0x00F8F8F8;
    default:
        return bmpPalette(depth)[bmpPaletteIndex(colour, depth)];
    }
}

ColourValue colourOf(QRgb rgb) {
    return static_cast<ColourValue>(qRed(rgb)) | static_cast<ColourValue>(qGreen(rgb)) << 8 |
           static_cast<ColourValue>(qBlue(rgb)) << 16;
}

void expectSamePixels(const Picture& picture, int depth, bool exact) {
    const QImage image = decoded(picture, depth);
    ASSERT_EQ(image.width(), picture.width());
    ASSERT_EQ(image.height(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const ColourValue original = picture.pixel(x, y);
            ASSERT_EQ(colourOf(image.pixel(x, y)),
                      exact ? original : expectedColour(original, depth))
                << "depth " << depth << " at " << x << ", " << y;
        }
    }
}

TEST(BmpDecodedByQt, EveryDepthGivesBackItsPixels) {
    // Odd sizes, so that rows need padding and the last byte of a packed row is part-filled.
    std::mt19937 random(11);
    Picture picture(37, 23);
    for (std::int32_t y = 0; y < 23; ++y) {
        for (std::int32_t x = 0; x < 37; ++x) {
            picture.setPixel(x, y, random() & 0x00FFFFFF);
        }
    }
    for (const int depth : {32, 24, 16, 8, 4, 1}) {
        expectSamePixels(picture, depth, false);
    }
    expectSamePixels(picture, 32, true);
    expectSamePixels(picture, 24, true);
}

TEST(BmpDecodedByQt, ColoursOfTheTableComeBackExactly) {
    for (const int depth : {8, 4, 1}) {
        const std::span<const ColourValue> palette = bmpPalette(depth);
        Picture picture(19, 17);
        for (std::int32_t y = 0; y < 17; ++y) {
            for (std::int32_t x = 0; x < 19; ++x) {
                picture.setPixel(
                    x, y, palette[static_cast<std::size_t>(x * 17 + y * 5) % palette.size()]);
            }
        }
        expectSamePixels(picture, depth, true);
    }
    Picture fiveBits(33, 9);
    for (std::int32_t y = 0; y < 9; ++y) {
        for (std::int32_t x = 0; x < 33; ++x) {
            fiveBits.setPixel(x, y,
                              static_cast<ColourValue>((x % 32 * 8) | (y * 29 % 32 * 8) << 8 |
                                                       ((x + y) % 32 * 8) << 16));
        }
    }
    expectSamePixels(fiveBits, 16, true);
}

} // namespace
} // namespace dappleorb
