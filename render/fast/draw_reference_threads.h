// The reference walk of a region spread over threads: one block row of the region at a time, so
// that no block is measured twice. A block's colour depends on its corner alone, so the order of
// painting changes nothing.
#pragma once

#include "render/draw.h"

namespace dappleorb {

// What drawReferenceRegion writes, on up to `threads` threads (0 = all). Throws what it throws.
void drawReferenceRegionOnThreads(const DrawJob& job, std::int32_t width, std::int32_t height,
                                  const PictureRegion& region, ColourValue* out, unsigned threads);

} // namespace dappleorb
