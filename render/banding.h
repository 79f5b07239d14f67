// A picture painted and written in bands of rows, so that memory follows the width and the
// band's height, never the whole picture: the painter paints a band while the sink (an encoder,
// export/encoder.h) writes the one before.
#pragma once

#include "render/colour.h"
#include "render/painter.h"

#include <cstdint>
#include <functional>

namespace dappleorb {

// Where the bands of a picture go, in the order the sink keeps its rows.
class BandSink {
  public:
    virtual ~BandSink() = default;
    // True when the sink takes the bottom row first.
    virtual bool bottomUp() const = 0;
    // The next band's rows, top row first, each width colour values; the sink takes them in its
    // own order, and may overwrite them on the way. The rows stay valid until the call returns.
    virtual void writeBand(ColourValue* pixels, std::int32_t width, std::int32_t rows) = 0;
    // After the last band is written.
    virtual void finish() = 0;
};

// Rows per band: about kBandBytes of colour values, a whole number of block rows where that
// stays within bounds, at least one row, at most the picture's height.
std::int32_t bandRowsFor(std::int32_t width, std::int32_t height, std::int32_t step);

// The bytes one picture's rendering holds at its peak: the bands (two on more than one thread,
// one painted while the other is written), the engines' working rows, the seeds, and
// sinkBytes, what the sink states it holds besides the bands (pngEncoderBytes, bmpEncoderBytes).
std::uint64_t workingBytes(std::int32_t width, std::int32_t height, std::int32_t step,
                           std::uint64_t seedCount, unsigned threads, std::uint64_t sinkBytes);

// Paints the picture in bands of bandRows rows (bandRowsFor gives the usual number) in the
// sink's order and hands every band to it; pixelsDone hears of every band written. On more than
// one thread a band is written on a thread of its own while the next band is painted; on one,
// in turn with the painting. Throws what the painter or the sink throws.
void renderInBands(BandPainter& painter, std::int32_t width, std::int32_t height,
                   std::int32_t bandRows, BandSink& sink, unsigned threads,
                   const std::function<void(std::uint64_t)>& pixelsDone);

} // namespace dappleorb
