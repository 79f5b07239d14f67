// How the engines paint a region: the rectangles of it that lie inside the picture are painted,
// and for a tileable job the rest is copied from them, since the picture repeats. Internal to
// the engines.
#pragma once

#include "render/draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace dappleorb::region {

// Pixels left <= x < right, top <= y < bottom of the picture.
struct InsideRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

inline std::int32_t floorMod(std::int64_t value, std::int32_t size) {
    const std::int64_t rest = value % size;
    return static_cast<std::int32_t>(rest < 0 ? rest + size : rest);
}

// Checks the region (throwing std::invalid_argument with regionProblem's text) and paints it
// into out, row after row of region.width values, through paintInside(rect, at, stride), which
// paints rect into at with rows stride values apart.
template <class PaintInside>
void paintRegion(const DrawJob& job, std::int32_t width, std::int32_t height,
                 const PictureRegion& region, ColourValue* out, PaintInside&& paintInside) {
    if (const std::string problem = regionProblem(job, width, height, region); !problem.empty()) {
        throw std::invalid_argument(problem);
    }
    if (region.width == 0 || region.height == 0) {
        return;
    }
    const auto stride = static_cast<std::size_t>(region.width);
    if (!job.tileable) {
        const auto left = static_cast<std::int32_t>(region.left);
        const auto top = static_cast<std::int32_t>(region.top);
        paintInside(InsideRect{left, top, left + region.width, top + region.height}, out, stride);
        return;
    }
    // The first period of rows and of columns is painted, in at most two pieces each (before
    // and after the picture's edge); every later row or column repeats one a period earlier.
    const std::int32_t firstColumn = floorMod(region.left, width);
    const std::int32_t firstRow = floorMod(region.top, height);
    const std::int32_t paintedColumns = std::min(region.width, width);
    const std::int32_t paintedRows = std::min(region.height, height);
    for (std::int32_t rowsDone = 0; rowsDone < paintedRows;) {
        const std::int32_t top = (firstRow + rowsDone) % height;
        const std::int32_t rows = std::min(paintedRows - rowsDone, height - top);
        for (std::int32_t columnsDone = 0; columnsDone < paintedColumns;) {
            const std::int32_t left = (firstColumn + columnsDone) % width;
            const std::int32_t columns = std::min(paintedColumns - columnsDone, width - left);
            paintInside(InsideRect{left, top, left + columns, top + rows},
                        out + static_cast<std::size_t>(rowsDone) * stride +
                            static_cast<std::size_t>(columnsDone),
                        stride);
            columnsDone += columns;
        }
        rowsDone += rows;
    }
    for (std::int32_t row = 0; row < paintedRows; ++row) {
        ColourValue* line = out + static_cast<std::size_t>(row) * stride;
        // In 64 bits: the last step past a region almost 2^31 wide would overflow 32.
        for (std::int64_t column = width; column < region.width; column += width) {
            const std::int64_t count = std::min<std::int64_t>(width, region.width - column);
            std::copy(line + column - width, line + column - width + count, line + column);
        }
    }
    for (std::int32_t row = height; row < region.height; ++row) {
        const ColourValue* earlier = out + static_cast<std::size_t>(row - height) * stride;
        std::copy(earlier, earlier + stride, out + static_cast<std::size_t>(row) * stride);
    }
}

} // namespace dappleorb::region
