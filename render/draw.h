// The Draw command: seeds scattered over the picture, the picture walked in square blocks, each
// block shaded by the distance from its top-left corner to the nearest seed.
#pragma once

#include "colour.h"
#include "picture.h"
#include "random.h"
#include "real6.h"

#include <cstdint>
#include <span>
#include <string>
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
//
// A tileable job paints a picture that wraps around, so that copies of it laid side by side
// meet without a seam: the right edge continues into the left and the bottom into the top. Its
// width and height must be multiples of the step, so that the blocks tile too, and both must be
// at least 1. Every seed is first brought into the picture (seedInPicture); the distance from
// a block corner to a seed is then measured to the nearest of the seed's copies shifted by
// whole multiples of the width and the height (minDistTileable). The window never paints one.
struct DrawJob {
    // Set by whoever makes the job (prepareDraw, jobFromSeed); 0, none yet, is refused.
    std::int32_t step = 0;
    ChannelCoefficients coefficients;
    std::vector<SeedPoint> seeds;
    bool tileable = false;
};

// A rectangle of a picture: its top-left pixel (left, top), x to the right and y downwards, and
// its size. Painting a region gives exactly those pixels of the whole picture, the blocks cut
// by its edges included, at the cost of the region alone. A region of a plain job lies inside
// the picture; one of a tileable job may lie anywhere (|left| and |top| up to 2^62), and shows
// the picture repeated: its pixel (x, y) is the picture's pixel (x mod width, y mod height).
struct PictureRegion {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PictureRegion&, const PictureRegion&) = default;
};

// The region of the whole width x height picture.
PictureRegion wholePicture(std::int32_t width, std::int32_t height);

// Empty when the job can paint the region of a width x height picture; otherwise why not (the
// step below 1, a negative size, a negative region size, a region of a plain job that leaves
// the picture, a tileable picture whose sides are not multiples of the step, or a non-empty
// region of an empty tileable picture). The engines throw std::invalid_argument with this text.
std::string regionProblem(const DrawJob& job, std::int32_t width, std::int32_t height,
                          const PictureRegion& region);

// (width div step) * (height div step).
std::int64_t progressMaximum(std::int32_t width, std::int32_t height, std::int32_t step);

// Tells progress, where there is one, that a walk of the width x height picture begins:
// position 0, then the maximum. Returns the maximum.
std::int64_t beginProgress(DrawProgress* progress, std::int32_t width, std::int32_t height,
                           std::int32_t step);

// True when the walk asks the bar for a new position after its block number `blocks` (counted
// from 1): every tenth block.
bool asksForProgressAfter(std::int64_t blocks);

// The position the walk has last asked the bar for once `blocks` blocks are painted: 0 before the
// tenth, then after block 10 * n the held position + 10, where the bar holds each request within
// 0 and maximum, that is min(10 * n, maximum + 10).
std::int64_t progressAfter(std::int64_t blocks, std::int64_t maximum);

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

// The picture that a seed names: the job of the first Draw of a window whose random source was
// seeded with `seed`, painted plain or tileable. The renderer and the graph library's operation
// both paint it, so that one seed gives one picture everywhere.
DrawJob jobFromSeed(std::int32_t width, std::int32_t height, std::int32_t step,
                    std::int32_t seedCount, const ChannelPositions& channels, std::uint64_t seed,
                    bool tileable);

// The square of the distance from a seed to the corner (cornerX, cornerY) as the walk forms it:
// (sy - cornerY)^2 + (sx - cornerX)^2, each of the five operations rounded to extended.
inline Extended squaredDistance(const SeedPoint& seed, Extended cornerX, Extended cornerY) {
    const Extended dx = load(seed.x) - cornerX;
    const Extended t = dx * dx;
    const Extended dy = load(seed.y) - cornerY;
    return dy * dy + t;
}

// The distance the walk keeps: the extended root of the squared distance, stored as a six-byte
// real. Throws FloatingPointOverflow where the store overflows. Never decreasing in the square,
// so the least square gives the least stored distance.
inline Real6 storedDistance(Extended squaredDistance) {
    Real6 distance;
    store(distance, sqrt(squaredDistance));
    return distance;
}

inline Real6 storedDistance(const SeedPoint& seed, Extended cornerX, Extended cornerY) {
    return storedDistance(squaredDistance(seed, cornerX, cornerY));
}

// The least distance from (x, y) to a seed, each distance the storedDistance, starting from
// 32767.
Real6 minDistReference(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seeds);

// The seed brought into the width x height picture of a tileable job, each coordinate c on its
// own with the side s (the width for x, the height for y, s >= 1): k is the whole number for
// which the exact c - k * s lies in [0, s); that difference, rounded once to extended, is stored
// as a six-byte real, and a stored s (a negative c so small that s + c rounds to s) becomes 0.
// The difference is exact, and the coordinate unchanged, except for a negative c above -s:
// there it is the extended sum s + c. So every coordinate ends in [0, s). A side below 1 leaves
// its coordinate as it is.
SeedPoint seedInPicture(const SeedPoint& seed, std::int32_t width, std::int32_t height);

// The tileable form of minDistReference, for seeds already in the picture and a corner (x, y)
// of it (0 <= x < width, 0 <= y < height). Each seed's distance is the one to its nearest copy
// (x' + i * width, y' + j * height), i and j whole numbers: along each axis the shift whose
// exact difference to the corner is least in magnitude (for a seed exactly half the picture
// away both are, and both give the same distance). It is measured as the plain walk measures,
// the copy's offset taken off the corner: dx = x' - (x - i * width), a difference of a six-byte
// real and an exact whole number, rounded to extended, and so for y; then t = dx^2, the root of
// dy^2 + t, all in extended, stored. As every rounding is monotone, this is the least over all
// copies of the distance so measured. MinDist starts from 32767 and keeps the least, as there.
Real6 minDistTileable(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seedsInPicture,
                      std::int32_t width, std::int32_t height);

// The walk, column by column and each column top to bottom, every block measured against every
// seed. Paints into picture, whose size is the Draw's width and height. A failure leaves the
// blocks painted so far and the progress where it was. progress may be null. A tileable job is
// measured with minDistTileable against its seeds brought into the picture; one whose sides are
// not multiples of the step is refused with std::invalid_argument before anything is painted.
void drawReference(const DrawJob& job, Picture& picture, DrawProgress* progress);

// Rows top <= y < bottom of the width x height picture that drawReference would paint, written
// row after row to out (width * (bottom - top) colour values). For rendering in bands.
void drawReferenceBand(const DrawJob& job, std::int32_t width, std::int32_t height,
                       std::int32_t top, std::int32_t bottom, ColourValue* out);

// The region of the width x height picture that drawReference would paint (for a tileable
// job, of the picture repeated), written row after row to out (region.width * region.height
// colour values). Throws std::invalid_argument with regionProblem's text.
void drawReferenceRegion(const DrawJob& job, std::int32_t width, std::int32_t height,
                         const PictureRegion& region, ColourValue* out);

} // namespace dappleorb
