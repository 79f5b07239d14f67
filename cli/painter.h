// The engines that paint a picture band by band, chosen in one place.
#pragma once

#include "draw.h"
#include "options.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dappleorb::cli {

class BandPainter {
  public:
    virtual ~BandPainter() = default;
    // Rows top <= y < bottom of the picture, row after row into out, exactly as the window's
    // Draw paints them.
    virtual void paint(std::int32_t top, std::int32_t bottom, TColor* out) = 0;
};

// Whether this build holds the engine; false gives the reason in `why`.
bool engineAvailable(Engine engine, std::string& why);

// The painter for one picture; job, width and height stay fixed for its lifetime.
std::unique_ptr<BandPainter> makePainter(Engine engine, const DrawJob& job, std::int32_t width,
                                         std::int32_t height, unsigned threads);

} // namespace dappleorb::cli
