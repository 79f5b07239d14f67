// The picture that a front-end names by its settings and seed, and the fast engine's plan of it
// kept for the further regions of the same picture that come one after another: a page's bands,
// an image editor's tiles. A picture is planned once, however many regions of it are painted.
#pragma once

#include "render/draw.h"
#include "render/fast/draw_fast.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace dappleorb {

// Everything that names one picture: the renderer's options of the same names.
struct PictureSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;
    std::int32_t seedCount = 0;
    ChannelPositions channels;
    std::uint64_t seed = 0;
    bool tileable = false;
    friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};

// The job of these settings: jobFromSeed.
DrawJob jobFromSettings(const PictureSettings& settings);

// The plan of the last picture asked for. Safe to use from several threads at once: a plan is
// only read once made, and is made outside the lock, so that regions of a picture already
// planned go on meanwhile.
class PlanCache {
  public:
    // The plan of the picture of these settings: the kept one when the settings are those of
    // the last call, otherwise a new one, which is then kept in place of the last. Throws
    // std::invalid_argument, as FastDrawPlan does, for settings that name no picture.
    std::shared_ptr<const FastDrawPlan> planFor(const PictureSettings& settings);

  private:
    std::mutex lock_;
    PictureSettings settings_;
    std::shared_ptr<const FastDrawPlan> plan_;
};

} // namespace dappleorb
