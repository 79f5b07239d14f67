// Picture files written row by row, in the order the file keeps them.
#pragma once

#include "colour.h"
#include "output_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dappleorb::cli {

class RowEncoder {
  public:
    virtual ~RowEncoder() = default;
    // True when the file holds the bottom row first.
    virtual bool bottomUp() const = 0;
    // The next row in file order, width colour values. Throws what the stream throws.
    virtual void writeRow(const TColor* pixels) = 0;
    // After the last row.
    virtual void finish() = 0;
};

#if DAPPLEORB_CLI_HAVE_PNG
// 8-bit RGB, no interlacing; the headers are written at once. What the stream throws comes
// through unchanged.
std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height);
#endif

// The core's bitmap writer, as Save writes the picture; the headers are written at once.
std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth);

} // namespace dappleorb::cli
