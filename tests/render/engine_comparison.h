// Random Draw configurations, many of them laid out to catch shortcuts, and the comparison of the
// fast engine with the reference walk on them. Shared by the differential test and the
// long-running comparison tool.
#pragma once

#include "render/draw.h"
#include "render/fast/draw_fast_kernel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dappleorb::testing {

struct EngineCase {
    std::uint64_t id = 0; // the whole case follows from it
    std::int32_t width = 1;
    std::int32_t height = 1;
    ChannelPositions channels;
    DrawJob job;
    unsigned threads = 1;
    std::int32_t bandTop = 0;
    std::int32_t bandBottom = 0;
    // A region of the picture; for a tileable job often partly or wholly outside it.
    PictureRegion region;
    std::string layout;
};

// The case numbered id; pictures have sides up to maxSide (at least 2). About a third of the
// jobs are tileable.
EngineCase makeEngineCase(std::uint64_t id, std::int32_t maxSide);

// Everything needed to rebuild the case by hand: sizes, step, channels, threads, band, region,
// whether it tiles, and every seed's six bytes.
std::string describe(const EngineCase& engineCase);

// Paints the case with both engines, whole, as a band and as the region, and compares pictures
// and progress, and the reference's region with the crop of its whole picture (repeated, for a
// tileable job). The fast engine runs the given form of its innermost step, or without one the
// fastest, through the one-off paints. Returns what differs, or nothing when they agree.
std::optional<std::string> compareEngines(const EngineCase& engineCase,
                                          const fastkernel::NamedShadeRun* kernel = nullptr);

} // namespace dappleorb::testing
