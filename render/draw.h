// The Draw command: seeds scattered over the picture, the picture walked in square blocks, each
// block shaded by the distance from its top-left corner to the nearest seed.
#pragma once

#include "colour.h"
#include "picture.h"
#include "random.h"
#include "real6.h"

#include <cstdint>
#include <span>
#include <vector>

namespace dappleorb {

struct SeedPoint {
    Real6 x;
    Real6 y;
    friend bool operator==(const SeedPoint&, const SeedPoint&) = default;
};

// Where the walk reports its progress, told just what a progress bar would be told: position 0,
// then the maximum, then every tenth block a new position. The walk models a bar that holds its
// position within 0 and the maximum: each request is the held position + 10, so once the held
// position reaches the maximum every further request is maximum + 10.
class DrawProgress {
  public:
    virtual ~DrawProgress() = default;
    virtual void setPosition(std::int64_t position) = 0;
    virtual void setMaximum(std::int64_t maximum) = 0;
};

// prepareDraw, drawReference and drawReferenceBand put the calling thread's processor in the
// mode of the extended arithmetic for their run (extended_mode.h), so they may be called from any
// thread, whatever mode it is in.

// Everything a Draw needs besides the picture: the block side, the coefficients and the seeds.
struct DrawJob {
    std::int32_t step = 3;
    ChannelCoefficients coefficients;
    std::vector<SeedPoint> seeds;
};

// (width div step) * (height div step).
std::int64_t progressMaximum(std::int32_t width, std::int32_t height, std::int32_t step);

// Number of blocks the walk paints: ceil(width / step) * ceil(height / step).
std::int64_t blockCount(std::int32_t width, std::int32_t height, std::int32_t step);

// count seeds from 2 * count draws, X0, Y0, X1, Y1, ...: each coordinate is draw * size formed
// in extended and stored.
std::vector<SeedPoint> placeSeeds(RandomSource& random, std::int32_t count, std::int32_t width,
                                  std::int32_t height);

// A seed at the given coordinates, each stored as a six-byte real.
SeedPoint seedAt(Extended x, Extended y);

// The coefficients from the channel positions, then the seeds from the random source: the
// Draw command's order.
DrawJob prepareDraw(std::int32_t width, std::int32_t height, std::int32_t step,
                    std::int32_t seedCount, const ChannelPositions& channels, RandomSource& random);

// The least distance from (x, y) to a seed, each distance the stored root of the extended sum of
// squares, starting from 32767.
Real6 minDistReference(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seeds);

// The walk, column by column and each column top to bottom, every block measured against every
// seed. Paints into picture, whose size is the Draw's width and height. A failure leaves the
// blocks painted so far and the progress where it was. progress may be null.
void drawReference(const DrawJob& job, Picture& picture, DrawProgress* progress);

// Rows top <= y < bottom of the width x height picture that drawReference would paint, written
// row after row to out (width * (bottom - top) colour values). For rendering in bands.
void drawReferenceBand(const DrawJob& job, std::int32_t width, std::int32_t height,
                       std::int32_t top, std::int32_t bottom, TColor* out);

} // namespace dappleorb
