// The bitmap writer: a picture as an uncompressed BMP file (BITMAPFILEHEADER, the 40-byte
// BITMAPINFOHEADER, a colour table at 8 bits per pixel or fewer, then the rows bottom-up), at
// 32, 24, 16, 8, 4 or 1 bits per pixel. No bit-field masks are written at any depth.
//
// Below 24 bits the colours are reduced:
// - 16 bits: the top 5 bits of red, green and blue, red highest, the top bit of the word 0;
// - 8 bits: a fixed table of a 6 x 6 x 6 colour cube (channel levels 0, 51, ..., 255) followed
//   by 40 greys between the cube's greys;
// - 4 bits: the 16 classic VGA colours;
// - 1 bit: black and white;
// each pixel taking the entry nearest to it (least sum of squared channel differences, the
// lowest index on a tie).
#pragma once

#include "colour.h"
#include "output_stream.h"
#include "picture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dappleorb {

bool isSupportedBmpDepth(int depth);

// Where everything lies in the file of a width x height picture at depth bits per pixel.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int depth = 0;
    std::uint32_t colourCount = 0; // entries of the colour table, 0 above 8 bits
    std::uint32_t rowSize = 0;     // bytes per row, a multiple of 4
    std::uint32_t pixelOffset = 0; // the headers and the colour table
    std::uint32_t imageSize = 0;   // rowSize * height
    std::uint32_t fileSize = 0;
};

// Throws std::invalid_argument for an unsupported depth or a picture without pixels, and
// std::length_error when the file would not fit the 32-bit size fields of its headers.
BmpLayout bmpLayout(std::int32_t width, std::int32_t height, int depth);

// The colour table written at depth 8, 4 or 1 (empty at other depths).
std::span<const ColourValue> bmpPalette(int depth);
// The index of the table entry that colour is written as, at depth 8, 4 or 1.
std::uint8_t bmpPaletteIndex(ColourValue colour, int depth);

// The file's bytes of rowCount rows held top to bottom as the picture holds them: layout.rowSize
// bytes a row, the bottom row first as the file keeps them, every padding byte 0.
void encodeBmpRows(const BmpLayout& layout, const ColourValue* rows, std::int32_t rowCount,
                   std::uint8_t* bytes);

// Writes a file row by row, for pictures rendered in bands: the constructor writes the headers
// and the colour table, then the rows follow in the file's order, the picture's bottom row first.
class BmpRowWriter {
  public:
    BmpRowWriter(OutputStream& out, std::int32_t width, std::int32_t height, int depth);

    // The lowest row of the picture not written yet: width colour values, left to right.
    void writeRow(const ColourValue* pixels);
    // rowCount rows lying directly above the rows written so far, held top to bottom as the
    // picture holds them (as a band render gives them); written from the band's bottom row up.
    void writeBand(const ColourValue* rows, std::int32_t rowCount);
    // rowCount rows lying directly above the rows written so far, already turned into the
    // file's bytes (encodeBmpRows): the lowest at `lowest`, each next one `stride` bytes on.
    void writeEncodedRows(const std::uint8_t* lowest, std::int32_t rowCount, std::ptrdiff_t stride);
    // Throws std::logic_error unless exactly height rows have been written.
    void finish() const;
    const BmpLayout& layout() const { return layout_; }

  private:
    void checkRoomFor(std::int32_t rowCount) const;

    OutputStream& out_;
    BmpLayout layout_;
    std::int32_t rowsWritten_ = 0;
    std::vector<std::uint8_t> rowBytes_;
};

// The whole picture at depth bits per pixel.
void writeBmp(OutputStream& out, const Picture& picture, int depth);

} // namespace dappleorb
