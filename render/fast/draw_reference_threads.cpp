#include "render/fast/draw_reference_threads.h"

#include "render/parallel_extended.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dappleorb {

void drawReferenceRegionOnThreads(const DrawJob& job, std::int32_t width, std::int32_t height,
                                  const PictureRegion& region, ColourValue* out, unsigned threads) {
    const std::int64_t step = std::max(job.step, 1);
    // Pieces end on the picture's block rows, which a tileable region may meet above row 0.
    const auto blockRowEnd = [step](std::int64_t y) {
        const std::int64_t row = y >= 0 ? y / step : -((-y + step - 1) / step);
        return (row + 1) * step;
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
    for (std::int64_t y = 0; y < region.height;) {
        const std::int64_t next =
            std::min<std::int64_t>(region.height, blockRowEnd(region.top + y) - region.top);
        pieces.emplace_back(static_cast<std::int32_t>(y), static_cast<std::int32_t>(next));
        y = next;
    }
    runParallelExtended(
        pieces.size(), threads,
        [&](std::size_t index, unsigned) {
            const auto [from, to] = pieces[index];
            drawReferenceRegion(
                job, width, height,
                PictureRegion{region.left, region.top + from, region.width, to - from},
                out + static_cast<std::size_t>(from) * static_cast<std::size_t>(region.width));
        },
        [] {});
}

} // namespace dappleorb
