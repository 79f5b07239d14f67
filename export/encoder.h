// Picture files written row by row, in the order the file keeps them.
#pragma once

#include "export/output_stream.h"
#include "render/banding.h"
#include "render/colour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dappleorb {

// An encoder is the sink of a picture's bands (renderInBands): it turns each band into the
// file's bytes on its threads and writes them.
class RowEncoder : public BandSink {
  public:
    // The next row in file order, width colour values, encoded and written at once. Throws what
    // the stream throws.
    virtual void writeRow(const ColourValue* pixels) = 0;
};

// The zlib level of PNG files (0 to 9): measured, the fastest whose files stay within about a
// tenth of level 6's, for smooth shades and flat blocks alike.
inline constexpr int kDefaultPngCompression = 5;

#if DAPPLEORB_HAVE_PNG
// 8-bit RGB, no interlacing; the headers are written at once. Each band is compressed on up to
// `threads` threads (0 = all); the file's bytes depend on the picture, the level and the build's
// deflate alone (pngDeflateName). What the stream throws comes through unchanged.
std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int compressionLevel,
                                           unsigned threads);
// The bytes the PNG encoder of a picture width pixels wide holds besides the bands it is handed
// in bands of bandRows rows, on `threads` threads (0 = all): the compressed slices of a band, the
// rows of an unfinished slice kept for the next band, and every thread's compressor.
std::uint64_t pngEncoderBytes(std::int32_t width, std::int32_t bandRows, unsigned threads);
// The deflate implementations this build compresses PNG files with, and at which levels, such as
// "zlib 1.2.13".
std::string pngDeflateName();
#endif

// The core's bitmap writer, as Save writes the picture; the headers are written at once. Each
// band's rows are converted to the file's bytes on up to `threads` threads (0 = all).
std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth, unsigned threads = 1);
// The bytes the bitmap encoder holds besides the bands it is handed: below 32 bits a pixel,
// every thread's row of file bytes.
std::uint64_t bmpEncoderBytes(std::int32_t width, int depth, unsigned threads);

} // namespace dappleorb
