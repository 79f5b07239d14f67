// The engines that paint a picture band by band, chosen in one place.
#pragma once

#include "render/draw.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace dappleorb {

// The two Draw engines, which paint the same picture: the fast one (draw_fast.h) and the
// reference walk (drawReference), here spread over the threads.
enum class Engine { Fast, Reference };

class BandPainter {
  public:
    virtual ~BandPainter() = default;
    // Rows top <= y < bottom of the picture, row after row into out, exactly as the window's
    // Draw paints them.
    virtual void paint(std::int32_t top, std::int32_t bottom, ColourValue* out) = 0;
};

// The painter for one picture; job, width and height stay fixed for its lifetime. It paints
// the region of the width x height picture (the whole picture unless given), its rows counted
// from the region's top.
std::unique_ptr<BandPainter> makePainter(Engine engine, const DrawJob& job, std::int32_t width,
                                         std::int32_t height, unsigned threads,
                                         const std::optional<PictureRegion>& region = {});

} // namespace dappleorb
