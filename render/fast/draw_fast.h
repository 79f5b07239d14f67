// The fast Draw engine: the same picture as the reference walk, pixel for pixel, for every job
// and picture size, in a small fraction of its time and on all cores.
//
// How it stays exact: the colour of a block depends only on the least extended squared distance
// from its corner to a seed (the root and the six-byte store are monotone). A grid of cells over
// the picture keeps, for each cell, only the seeds that can be nearest to one of its corners. A
// double-precision pass with a proven error bound then finds the least squared distance and the
// three shades; where the bound cannot decide a shade (a value within a hair of a rounding
// boundary), that block is measured again in extended arithmetic exactly as the reference does.
// Jobs outside the range the bounds are proven for (seed coordinates of 2^62 or more in
// magnitude) are handed to the reference walk itself.
#pragma once

#include "render/draw.h"

#include <cstdint>
#include <memory>

namespace dappleorb {

namespace fastkernel {
struct NamedShadeRun;
}

// The per-Draw preparation, built once from the job and the picture size and usable for any
// number of paints and bands, from several threads at once.
class FastDrawPlan {
  public:
    // Throws std::invalid_argument for a step below 1, a negative size, or a tileable job whose
    // sides are not multiples of the step.
    FastDrawPlan(const DrawJob& job, std::int32_t width, std::int32_t height);
    // The same with the given form of the engine's innermost step (draw_fast_kernel.h) instead
    // of the fastest this processor runs. Every form paints the same picture.
    FastDrawPlan(const DrawJob& job, std::int32_t width, std::int32_t height,
                 const fastkernel::NamedShadeRun& kernel);
    ~FastDrawPlan();
    FastDrawPlan(FastDrawPlan&&) noexcept;
    FastDrawPlan& operator=(FastDrawPlan&&) noexcept;

    // Paints the whole picture, which must have the plan's size, as drawReference does, and tells
    // progress (may be null) what drawReference would tell it: position 0, the maximum, then
    // some of the reference's position requests in the same order, always ending with its last
    // one. All calls to progress are made on the calling thread. threads = 0 uses all hardware
    // threads; the picture never depends on the thread count. A failure in any thread is rethrown
    // here once every thread has stopped; the picture is then partly painted.
    void paint(Picture& picture, DrawProgress* progress, unsigned threads = 0) const;

    // Rows top <= y < bottom, written row after row to out (width * (bottom - top) values), the
    // same pixels as drawReferenceBand. Throws std::invalid_argument for a band outside the
    // picture.
    void paintBand(std::int32_t top, std::int32_t bottom, ColourValue* out,
                   unsigned threads = 0) const;

    // The region of the picture (see PictureRegion), written row after row to out
    // (region.width * region.height values), the same pixels as drawReferenceRegion, at a cost
    // that follows the region and the seeds, not the whole picture. Throws
    // std::invalid_argument with regionProblem's text.
    void paintRegion(const PictureRegion& region, ColourValue* out, unsigned threads = 0) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// One-off forms of the plan's paints.
void drawFast(const DrawJob& job, Picture& picture, DrawProgress* progress, unsigned threads = 0);
void drawFastBand(const DrawJob& job, std::int32_t width, std::int32_t height, std::int32_t top,
                  std::int32_t bottom, ColourValue* out, unsigned threads = 0);
void drawFastRegion(const DrawJob& job, std::int32_t width, std::int32_t height,
                    const PictureRegion& region, ColourValue* out, unsigned threads = 0);

} // namespace dappleorb
