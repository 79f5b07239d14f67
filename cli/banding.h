// A picture painted and written in bands of rows, so that memory follows the width and the
// band's height, never the whole picture.
#pragma once

#include "encoder.h"
#include "painter.h"

#include <cstdint>
#include <functional>

namespace dappleorb::cli {

// Rows per band: about kBandBytes of colour values, a whole number of block rows where that
// stays within bounds, at least one row, at most the picture's height.
std::int32_t bandRowsFor(std::int32_t width, std::int32_t height, std::int32_t step);

// The bytes one picture's rendering holds at its peak: two bands (one painted while the other
// is encoded and written), a PNG's compressed slices of one, what the encoder keeps, the
// engines' working rows and the seeds.
std::uint64_t workingBytes(std::int32_t width, std::int32_t height, std::int32_t step,
                           std::uint64_t seedCount, unsigned threads);

// Paints the picture in bands of bandRows rows (bandRowsFor gives the usual number) in the
// encoder's file order and hands every band to it; pixelsDone hears of every band written. On
// more than one thread a band is encoded and written on a thread of its own while the next band
// is painted; on one, in turn with the painting. Throws what the painter or encoder throws.
void renderInBands(BandPainter& painter, std::int32_t width, std::int32_t height,
                   std::int32_t bandRows, RowEncoder& encoder, unsigned threads,
                   const std::function<void(std::uint64_t)>& pixelsDone);

} // namespace dappleorb::cli
