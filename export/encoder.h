// Picture files written row by row, in the order the file keeps them.
#pragma once

#include "colour.h"
#include "output_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dappleorb {

class RowEncoder {
  public:
    virtual ~RowEncoder() = default;
    // True when the file holds the bottom row first.
    virtual bool bottomUp() const = 0;
    // The next row in file order, width colour values. Throws what the stream throws.
    virtual void writeRow(const ColourValue* pixels) = 0;
    // The next band's rows, top row first, each width colour values; the encoder takes them in
    // its own file order. The rows stay valid until the call returns.
    virtual void writeBand(const ColourValue* pixels, std::int32_t width, std::int32_t rows) {
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int32_t row = bottomUp() ? rows - 1 - i : i;
            writeRow(pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width));
        }
    }
    // After the last row.
    virtual void finish() = 0;
};

#if DAPPLEORB_HAVE_PNG
// 8-bit RGB, no interlacing; the headers are written at once. Each band is compressed on up to
// `threads` threads (0 = all); the file's bytes depend on the picture and the level alone.
// What the stream throws comes through unchanged.
std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int compressionLevel,
                                           unsigned threads);
#endif

// The core's bitmap writer, as Save writes the picture; the headers are written at once.
std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth);

} // namespace dappleorb
