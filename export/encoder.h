// Picture files written row by row, in the order the file keeps them.
#pragma once

#include "colour.h"
#include "output_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dappleorb {

class RowEncoder {
  public:
    virtual ~RowEncoder() = default;
    // True when the file holds the bottom row first.
    virtual bool bottomUp() const = 0;
    // The next row in file order, width colour values, encoded and written at once. Throws what
    // the stream throws.
    virtual void writeRow(const ColourValue* pixels) = 0;
    // The next band's rows, top row first, each width colour values, turned into the file's
    // bytes on the encoder's threads and written; the encoder takes them in its own file order,
    // and may overwrite them on the way. The rows stay valid until the call returns. Throws what
    // the stream throws.
    virtual void writeBand(ColourValue* pixels, std::int32_t width, std::int32_t rows) = 0;
    // After the last band is written.
    virtual void finish() = 0;
};

#if DAPPLEORB_HAVE_PNG
// 8-bit RGB, no interlacing; the headers are written at once. Each band is compressed on up to
// `threads` threads (0 = all); the file's bytes depend on the picture, the level and the build's
// deflate alone (pngDeflateName). What the stream throws comes through unchanged.
std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int compressionLevel,
                                           unsigned threads);
// The deflate implementations this build compresses PNG files with, and at which levels, such as
// "zlib 1.2.13".
std::string pngDeflateName();
#endif

// The core's bitmap writer, as Save writes the picture; the headers are written at once. Each
// band's rows are converted to the file's bytes on up to `threads` threads (0 = all).
std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth, unsigned threads = 1);

} // namespace dappleorb
