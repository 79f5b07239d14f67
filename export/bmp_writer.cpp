#include "bmp_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace dappleorb {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kNoCompression = 0; // BI_RGB

constexpr ColourValue rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red | green << 8 | blue << 16;
}

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51; // 255 / (kCubeLevels - 1)
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGreyCount = 256 - kCubeSize;

constexpr std::uint32_t cubeIndex(int red, int green, int blue) {
    return static_cast<std::uint32_t>((red * kCubeLevels + green) * kCubeLevels + blue);
}

// Evenly between 0 and 255, exclusive; none of them falls on a multiple of kCubeStep, so they
// add 40 greys to the cube's six.
constexpr std::uint32_t greyLevel(int i) {
    return static_cast<std::uint32_t>((2 * (i + 1) * 255 + (kGreyCount + 1)) /
                                      (2 * (kGreyCount + 1)));
}

constexpr std::array<ColourValue, 256> makePalette8() {
    std::array<ColourValue, 256> palette{};
    for (int r = 0; r < kCubeLevels; ++r) {
        for (int g = 0; g < kCubeLevels; ++g) {
            for (int b = 0; b < kCubeLevels; ++b) {
                palette[cubeIndex(r, g, b)] = rgb(r * kCubeStep, g * kCubeStep, b * kCubeStep);
            }
        }
    }
    for (int i = 0; i < kGreyCount; ++i) {
        const std::uint32_t v = greyLevel(i);
        palette[kCubeSize + i] = rgb(v, v, v);
    }
    return palette;
}

constexpr std::array<ColourValue, 256> kPalette8 = makePalette8();

constexpr std::array<ColourValue, 16> kPalette4 = {
    rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
    rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192),
    rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
    rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255),
};

constexpr std::array<ColourValue, 2> kPalette1 = {rgb(0, 0, 0), rgb(255, 255, 255)};

std::uint32_t squaredDistance(ColourValue a, ColourValue b) {
    const int dr = redOf(a) - redOf(b);
    const int dg = greenOf(a) - greenOf(b);
    const int db = blueOf(a) - blueOf(b);
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

std::uint8_t nearestOf(ColourValue colour, std::span<const ColourValue> palette) {
    std::size_t best = 0;
    std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t distance = squaredDistance(colour, palette[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The cube is a grid, so its nearest entry is each channel's nearest level (no channel value lies
// midway between two levels). Only the extra greys need a search; the cube wins a tie, having
// the lower indices.
std::uint8_t nearestOf8(ColourValue colour) {
    const auto level = [](std::uint8_t channel) { return (channel + kCubeStep / 2) / kCubeStep; };
    const std::uint32_t cube =
        cubeIndex(level(redOf(colour)), level(greenOf(colour)), level(blueOf(colour)));
    const std::uint32_t grey =
        kCubeSize + nearestOf(colour, std::span(kPalette8).subspan(kCubeSize));
    const bool cubeIsNearer =
        squaredDistance(colour, kPalette8[cube]) <= squaredDistance(colour, kPalette8[grey]);
    return static_cast<std::uint8_t>(cubeIsNearer ? cube : grey);
}

void putLittleEndian(std::uint8_t*& at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        *at++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void writeHeaders(OutputStream& out, const BmpLayout& layout) {
    std::array<std::uint8_t, kFileHeaderSize + kInfoHeaderSize> header{};
    std::uint8_t* at = header.data();
    // BITMAPFILEHEADER
    *at++ = 'B'; // bfType
    *at++ = 'M';
    putLittleEndian(at, layout.fileSize, 4);    // bfSize
    putLittleEndian(at, 0, 2);                  // bfReserved1
    putLittleEndian(at, 0, 2);                  // bfReserved2
    putLittleEndian(at, layout.pixelOffset, 4); // bfOffBits
    // BITMAPINFOHEADER
    putLittleEndian(at, kInfoHeaderSize, 4);                           // biSize
    putLittleEndian(at, static_cast<std::uint32_t>(layout.width), 4);  // biWidth
    putLittleEndian(at, static_cast<std::uint32_t>(layout.height), 4); // biHeight, > 0: bottom-up
    putLittleEndian(at, 1, 2);                                         // biPlanes
    putLittleEndian(at, static_cast<std::uint32_t>(layout.depth), 2);  // biBitCount
    putLittleEndian(at, kNoCompression, 4);                            // biCompression
    putLittleEndian(at, layout.imageSize, 4);                          // biSizeImage
    putLittleEndian(at, 0, 4);                                         // biXPelsPerMeter
    putLittleEndian(at, 0, 4);                                         // biYPelsPerMeter
    putLittleEndian(at, layout.colourCount, 4);                        // biClrUsed
    putLittleEndian(at, 0, 4);                                         // biClrImportant
    out.write(header.data(), header.size());

    const std::span<const ColourValue> palette = bmpPalette(layout.depth);
    if (!palette.empty()) {
        std::vector<std::uint8_t> table(palette.size() * 4);
        std::uint8_t* entry = table.data();
        for (const ColourValue colour : palette) {
            *entry++ = blueOf(colour);
            *entry++ = greenOf(colour);
            *entry++ = redOf(colour);
            *entry++ = 0;
        }
        out.write(table.data(), table.size());
    }
}

// One row's bytes; those beyond the pixels are left as they are.
void encodeRow(const ColourValue* pixels, std::int32_t width, int depth, std::uint8_t* bytes) {
    switch (depth) {
    case 32:
        // Blue, green, red and a 0: on a little-endian machine that is a word with red and blue
        // changed places, which the compiler turns into a few vector instructions.
        for (std::int32_t x = 0; x < width; ++x) {
            const ColourValue pixel = pixels[x];
            if constexpr (std::endian::native == std::endian::little) {
                const std::uint32_t word =
                    (pixel & 0xFF00u) | (pixel & 0xFFu) << 16 | (pixel >> 16 & 0xFFu);
                std::memcpy(bytes + 4 * static_cast<std::size_t>(x), &word, sizeof word);
            } else {
                bytes[4 * x] = blueOf(pixel);
                bytes[4 * x + 1] = greenOf(pixel);
                bytes[4 * x + 2] = redOf(pixel);
                bytes[4 * x + 3] = 0;
            }
        }
        break;
    case 24:
        for (std::int32_t x = 0; x < width; ++x) {
            *bytes++ = blueOf(pixels[x]);
            *bytes++ = greenOf(pixels[x]);
            *bytes++ = redOf(pixels[x]);
        }
        break;
    case 16:
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t word = (redOf(pixels[x]) >> 3) << 10 |
                                       (greenOf(pixels[x]) >> 3) << 5 | blueOf(pixels[x]) >> 3;
            putLittleEndian(bytes, word, 2);
        }
        break;
    case 8:
        for (std::int32_t x = 0; x < width; ++x) {
            bytes[x] = nearestOf8(pixels[x]);
        }
        break;
    default: {
        // Indices packed from the byte's top bit down: the leftmost pixel in the highest bits.
        const int perByte = 8 / depth;
        std::fill(bytes, bytes + (width + perByte - 1) / perByte, std::uint8_t{0});
        for (std::int32_t x = 0; x < width; ++x) {
            const int shift = 8 - depth * (x % perByte + 1);
            bytes[x / perByte] |=
                static_cast<std::uint8_t>(bmpPaletteIndex(pixels[x], depth) << shift);
        }
        break;
    }
    }
}

} // namespace

bool isSupportedBmpDepth(int depth) {
    return depth == 32 || depth == 24 || depth == 16 || depth == 8 || depth == 4 || depth == 1;
}

BmpLayout bmpLayout(std::int32_t width, std::int32_t height, int depth) {
    if (!isSupportedBmpDepth(depth)) {
        throw std::invalid_argument("a bitmap cannot be written at " + std::to_string(depth) +
                                    " bits per pixel");
    }
    if (width < 1 || height < 1) {
        throw std::invalid_argument("a bitmap needs at least one pixel, not " +
                                    std::to_string(width) + " x " + std::to_string(height));
    }
    const std::uint64_t colourCount = depth <= 8 ? std::uint64_t{1} << depth : 0;
    const std::uint64_t rowSize =
        (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(depth) + 31) / 32 * 4;
    const std::uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colourCount;
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(height);
    const std::uint64_t fileSize = pixelOffset + imageSize;
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a bitmap of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels at " + std::to_string(depth) +
                                " bits per pixel would exceed the format's 4 GiB file size");
    }
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.depth = depth;
    layout.colourCount = static_cast<std::uint32_t>(colourCount);
    layout.rowSize = static_cast<std::uint32_t>(rowSize);
    layout.pixelOffset = static_cast<std::uint32_t>(pixelOffset);
    layout.imageSize = static_cast<std::uint32_t>(imageSize);
    layout.fileSize = static_cast<std::uint32_t>(fileSize);
    return layout;
}

std::span<const ColourValue> bmpPalette(int depth) {
    switch (depth) {
    case 8:
        return kPalette8;
    case 4:
        return kPalette4;
    case 1:
        return kPalette1;
    default:
        return {};
    }
}

std::uint8_t bmpPaletteIndex(ColourValue colour, int depth) {
    switch (depth) {
    case 8:
        return nearestOf8(colour);
    case 4:
        return nearestOf(colour, kPalette4);
    case 1:
        return nearestOf(colour, kPalette1);
    default:
        throw std::invalid_argument("no colour table at " + std::to_string(depth) +
                                    " bits per pixel");
    }
}

BmpRowWriter::BmpRowWriter(OutputStream& out, std::int32_t width, std::int32_t height, int depth)
    : out_(out), layout_(bmpLayout(width, height, depth)), rowBytes_(layout_.rowSize) {
    writeHeaders(out_, layout_);
}

void encodeBmpRows(const BmpLayout& layout, const ColourValue* rows, std::int32_t rowCount,
                   std::uint8_t* bytes) {
    const std::size_t pixelBytes =
        (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.depth) + 7) / 8;
    for (std::int32_t i = 0; i < rowCount; ++i) {
        const ColourValue* row = rows + static_cast<std::size_t>(rowCount - 1 - i) *
                                            static_cast<std::size_t>(layout.width);
        std::uint8_t* out = bytes + static_cast<std::size_t>(i) * layout.rowSize;
        encodeRow(row, layout.width, layout.depth, out);
        std::fill(out + pixelBytes, out + layout.rowSize, std::uint8_t{0});
    }
}

void BmpRowWriter::checkRoomFor(std::int32_t rowCount) const {
    if (rowCount < 0 || rowCount > layout_.height - rowsWritten_) {
        throw std::logic_error("a band of " + std::to_string(rowCount) + " rows does not fit the " +
                               std::to_string(layout_.height - rowsWritten_) + " rows left");
    }
}

void BmpRowWriter::writeRow(const ColourValue* pixels) {
    if (rowsWritten_ == layout_.height) {
        throw std::logic_error("more rows than the bitmap's height of " +
                               std::to_string(layout_.height));
    }
    encodeBmpRows(layout_, pixels, 1, rowBytes_.data());
    out_.write(rowBytes_.data(), rowBytes_.size());
    ++rowsWritten_;
}

void BmpRowWriter::writeBand(const ColourValue* rows, std::int32_t rowCount) {
    checkRoomFor(rowCount);
    for (std::int32_t i = rowCount - 1; i >= 0; --i) {
        writeRow(rows + static_cast<std::size_t>(i) * static_cast<std::size_t>(layout_.width));
    }
}

void BmpRowWriter::writeEncodedRows(const std::uint8_t* lowest, std::int32_t rowCount,
                                    std::ptrdiff_t stride) {
    checkRoomFor(rowCount);
    for (std::int32_t i = 0; i < rowCount; ++i) {
        out_.write(lowest + i * stride, layout_.rowSize);
    }
    rowsWritten_ += rowCount;
}

void BmpRowWriter::finish() const {
    if (rowsWritten_ != layout_.height) {
        throw std::logic_error("the bitmap got " + std::to_string(rowsWritten_) + " of its " +
                               std::to_string(layout_.height) + " rows");
    }
}

void writeBmp(OutputStream& out, const Picture& picture, int depth) {
    BmpRowWriter writer(out, picture.width(), picture.height(), depth);
    for (std::int32_t y = picture.height() - 1; y >= 0; --y) {
        writer.writeRow(picture.row(y));
    }
    writer.finish();
}

} // namespace dappleorb
