#include "draw_fast.h"

#include "draw_fast_bounds.h"
#include "draw_fast_grid.h"
#include "draw_fast_kernel.h"
#include "draw_fast_math.h"
#include "draw_reference_threads.h"
#include "extended_mode.h"
#include "parallel.h"
#include "region.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace dappleorb {

namespace {

using fastbounds::kCoefficientLimit;
using fastbounds::kCoordinateLimit;
using fastbounds::kExactCandidateMargin;
using fastbounds::kSureClampMargin;
using fastbounds::kSureClampSquared;
using fastgrid::CellRect;
using fastkernel::kRun;
using fastmath::ceilDiv;
using fastmath::squared;

// Working memory of one thread, reused from item to item.
struct WorkerScratch {
    std::vector<std::uint32_t> cellStart;
    std::vector<std::uint32_t> candidates;
    fastgrid::SearchScratch search;
    std::vector<double> seedX;
    std::vector<double> seedDy2;
    std::vector<ColourValue> rowColours;
};

// A block's colour depends only on its least distance to a seed, so of identical seeds one is
// enough: a points file of copies then costs what its distinct seeds cost, in time and memory.
void keepDistinctSeeds(std::vector<SeedPoint>& seeds) {
    // The twelve bytes of a seed as two integers, which sort far faster than the bytes do.
    struct Key {
        std::uint64_t high;
        std::uint32_t low;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    keys.reserve(seeds.size());
    for (const SeedPoint& seed : seeds) {
        std::array<std::uint8_t, 12> bytes;
        std::copy(seed.x.bytes.begin(), seed.x.bytes.end(), bytes.begin());
        std::copy(seed.y.bytes.begin(), seed.y.bytes.end(), bytes.begin() + 6);
        Key key{};
        std::memcpy(&key.high, bytes.data(), 8);
        std::memcpy(&key.low, bytes.data() + 8, 4);
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    seeds.assign(keys.size(), SeedPoint{});
    seeds.shrink_to_fit();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::array<std::uint8_t, 12> bytes;
        std::memcpy(bytes.data(), &keys[i].high, 8);
        std::memcpy(bytes.data() + 8, &keys[i].low, 4);
        std::copy(bytes.begin(), bytes.begin() + 6, seeds[i].x.bytes.begin());
        std::copy(bytes.begin() + 6, bytes.end(), seeds[i].y.bytes.begin());
    }
}

} // namespace

struct FastDrawPlan::Impl {
    DrawJob job;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 1;
    std::int64_t columns = 0; // blocks across
    std::int64_t rows = 0;    // blocks down
    bool delegateToReference = false;
    bool fastColour = false;
    double coefficients[3] = {};
    fastkernel::ShadeRunFunction shadeRun;
    ColourValue clampedColour = 0; // the colour of MinDist 32767
    fastgrid::SeedGrid grid;

    std::int64_t cellBlocks = 16;
    std::int64_t cellColumns = 0;
    std::int64_t cellRows = 0;
    std::int64_t chunkCells = 1;
    std::int64_t chunksPerRow = 0;

    Impl(const DrawJob& drawJob, std::int32_t w, std::int32_t h,
         fastkernel::ShadeRunFunction kernel);

    CellRect cellRect(std::int64_t cellX, std::int64_t cellY) const;
    ColourValue exactColour(const std::uint32_t* candidates, std::size_t count, std::int64_t x,
                            std::int64_t y) const;
    void shadeCellRow(const std::uint32_t* candidates, std::size_t count, std::int64_t firstColumn,
                      std::int64_t blockColumns, std::int64_t y, WorkerScratch& scratch,
                      ColourValue* colours) const;
    // Items cover whole cells, in chunks of a cell row; those of rect are counted from first.
    struct Items {
        std::int64_t firstCellRow = 0;
        std::int64_t firstChunk = 0;
        std::int64_t chunks = 0; // per cell row
        std::size_t count = 0;
    };
    Items itemsFor(const region::InsideRect& rect) const;
    // Paints the part of item that lies in rect into out, which holds rect's top-left pixel, its
    // rows stride values apart; returns the number of blocks it measured.
    std::int64_t paintItem(const Items& items, std::size_t item, const region::InsideRect& rect,
                           ColourValue* out, std::size_t stride, WorkerScratch& scratch) const;
    // Paints rect on up to `threads` threads. blocksDone, where given, counts the blocks
    // measured so far; onProgress runs on the calling thread as runParallel runs it.
    void paintInside(
        const region::InsideRect& rect, ColourValue* out, std::size_t stride, unsigned threads,
        std::atomic<std::int64_t>* blocksDone = nullptr,
        const std::function<void()>& onProgress = [] {}) const;
};

FastDrawPlan::Impl::Impl(const DrawJob& drawJob, std::int32_t w, std::int32_t h,
                         fastkernel::ShadeRunFunction kernel)
    : job(drawJob), width(w), height(h), step(drawJob.step), shadeRun(kernel) {
    if (const std::string problem = regionProblem(job, width, height, wholePicture(width, height));
        !problem.empty()) {
        throw std::invalid_argument(problem);
    }
    if (job.tileable) {
        for (SeedPoint& seed : job.seeds) {
            seed = seedInPicture(seed, width, height);
        }
    }
    keepDistinctSeeds(job.seeds);
    columns = ceilDiv(width, step);
    rows = ceilDiv(height, step);

    const std::size_t seedCount = job.seeds.size();
    std::vector<double> seedX;
    std::vector<double> seedY;
    seedX.reserve(seedCount);
    seedY.reserve(seedCount);
    for (const SeedPoint& seed : job.seeds) {
        const double x = toDouble(seed.x);
        const double y = toDouble(seed.y);
        if (!(std::fabs(x) < kCoordinateLimit && std::fabs(y) < kCoordinateLimit)) {
            delegateToReference = true;
        }
        seedX.push_back(x);
        seedY.push_back(y);
    }
    // A tileable picture's seeds enter the grid with up to three copies each.
    const std::size_t entriesPerSeed = job.tileable ? 4 : 1;
    if (seedCount > (std::numeric_limits<std::uint32_t>::max() - 1) / entriesPerSeed) {
        delegateToReference = true;
    }
    if (delegateToReference) {
        return;
    }

    const ChannelCoefficients& coefs = job.coefficients;
    coefficients[0] = toDouble(coefs.r);
    coefficients[1] = toDouble(coefs.g);
    coefficients[2] = toDouble(coefs.b);
    fastColour = std::all_of(std::begin(coefficients), std::end(coefficients),
                             [](double c) { return c >= 0.0 && c <= kCoefficientLimit; });
    clampedColour = blockColour(kReal6Max32767, coefs);

    grid = job.tileable ? fastgrid::SeedGrid::tileable(seedX, seedY, width, height)
                        : fastgrid::SeedGrid(std::move(seedX), std::move(seedY), width, height);

    // Cells a fraction of the seed spacing wide, in whole runs of corners: small enough that most
    // hold one or two candidates, large enough that finding them costs little beside the pixels.
    const double area = std::max(1.0, static_cast<double>(width) * static_cast<double>(height));
    const double spacing =
        std::sqrt(area / static_cast<double>(std::max<std::size_t>(seedCount, 1)));
    const double cellPixels = std::clamp(spacing * 0.35, 16.0, 64.0);
    const auto runs =
        std::max<std::int64_t>(1, std::llround(cellPixels / (static_cast<double>(step) * kRun)));
    cellBlocks = runs * kRun;
    cellColumns = ceilDiv(columns, cellBlocks);
    cellRows = ceilDiv(rows, cellBlocks);
    // Items of some thousands of blocks: many enough to share out evenly and to move the
    // progress bar often, each long enough to be worth handing out.
    chunkCells = std::max<std::int64_t>(1, 8192 / (cellBlocks * cellBlocks));
    chunksPerRow = ceilDiv(cellColumns, chunkCells);
}

CellRect FastDrawPlan::Impl::cellRect(std::int64_t cellX, std::int64_t cellY) const {
    const std::int64_t firstColumn = cellX * cellBlocks;
    const std::int64_t lastColumn = std::min(firstColumn + cellBlocks, columns) - 1;
    const std::int64_t firstRow = cellY * cellBlocks;
    const std::int64_t lastRow = std::min(firstRow + cellBlocks, rows) - 1;
    return CellRect{static_cast<double>(firstColumn * step), static_cast<double>(lastColumn * step),
                    static_cast<double>(firstRow * step), static_cast<double>(lastRow * step)};
}

ColourValue FastDrawPlan::Impl::exactColour(const std::uint32_t* candidates, std::size_t count,
                                            std::int64_t x, std::int64_t y) const {
    if (count == 0) {
        return clampedColour;
    }
    // Each entry is measured as its seed against the corner shifted by the entry's offsets.
    auto approximate = [&](std::uint32_t entry) {
        const fastgrid::GridEntry& e = grid.entry(entry);
        const double dx = e.x - (static_cast<double>(x) - e.offsetX);
        const double dy = e.y - (static_cast<double>(y) - e.offsetY);
        return dx * dx + dy * dy;
    };
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        least = std::min(least, approximate(candidates[i]));
    }
    if (least * kSureClampMargin > kSureClampSquared) {
        return clampedColour; // every distance is above 32767, which stays
    }
    const double limit = least * kExactCandidateMargin;
    bool found = false;
    Extended leastSquare;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t entry = candidates[i];
        if (!(approximate(entry) <= limit)) {
            continue;
        }
        // The entry's seed against the corner shifted by the entry's offsets, whole numbers.
        const fastgrid::GridEntry& e = grid.entry(entry);
        const Extended square =
            squaredDistance(job.seeds[grid.seedOf(entry)],
                            Extended::fromInt(x - static_cast<std::int64_t>(e.offsetX)),
                            Extended::fromInt(y - static_cast<std::int64_t>(e.offsetY)));
        if (!found || square < leastSquare) {
            leastSquare = square;
            found = true;
        }
    }
    const Real6 distance = storedDistance(leastSquare);
    // Distances are never negative, and non-negative six-byte reals order like their magnitude
    // keys, so the keys decide the comparison with the starting minimum.
    const Real6 minDist =
        distance.magnitudeKey() < kReal6Max32767.magnitudeKey() ? distance : kReal6Max32767;
    return blockColour(minDist, job.coefficients);
}

void FastDrawPlan::Impl::shadeCellRow(const std::uint32_t* candidates, std::size_t count,
                                      std::int64_t firstColumn, std::int64_t blockColumns,
                                      std::int64_t y, WorkerScratch& scratch,
                                      ColourValue* colours) const {
    if (count == 0) {
        std::fill(colours, colours + blockColumns, clampedColour);
        return;
    }
    if (!fastColour) {
        for (std::int64_t b = 0; b < blockColumns; ++b) {
            colours[b] = exactColour(candidates, count, (firstColumn + b) * step, y);
        }
        return;
    }
    // The candidates come in runs of one x offset each (paintItem orders them; a plain picture
    // has only offset 0), each run measured against the corners shifted by its offset.
    scratch.seedX.resize(count);
    scratch.seedDy2.resize(count);
    fastkernel::CandidateGroup groups[3];
    double groupOffset[3] = {};
    std::size_t groupCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double offset = grid.entry(candidates[i]).offsetX;
        if (groupCount == 0 || offset != groupOffset[groupCount - 1]) {
            groupOffset[groupCount] = offset;
            groups[groupCount++].count = 0;
        }
        ++groups[groupCount - 1].count;
    }
    const auto cornerY = static_cast<double>(y);
    for (std::size_t i = 0; i < count; ++i) {
        const fastgrid::GridEntry& e = grid.entry(candidates[i]);
        scratch.seedX[i] = e.x;
        scratch.seedDy2[i] = squared(e.y - (cornerY - e.offsetY));
    }
    for (std::size_t g = 0, start = 0; g < groupCount; start += groups[g].count, ++g) {
        groups[g].seedX = scratch.seedX.data() + start;
        groups[g].seedDy2 = scratch.seedDy2.data() + start;
    }
    // Runs write kRun colours each: the row buffer has room past a cell that ends mid-run, and
    // the next cell overwrites what spills into it.
    for (std::int64_t b = 0; b < blockColumns; b += kRun) {
        const std::int64_t x0 = (firstColumn + b) * step;
        for (std::size_t g = 0; g < groupCount; ++g) {
            groups[g].x0 = static_cast<double>(x0) - groupOffset[g];
        }
        std::uint32_t unsure = shadeRun(groups, groupCount, step, coefficients, colours + b);
        const int lanes = static_cast<int>(std::min<std::int64_t>(kRun, blockColumns - b));
        unsure &= (std::uint32_t{1} << lanes) - 1;
        while (unsure != 0) {
            const int k = std::countr_zero(unsure);
            unsure &= unsure - 1;
            colours[b + k] = exactColour(candidates, count, x0 + k * step, y);
        }
    }
}

FastDrawPlan::Impl::Items FastDrawPlan::Impl::itemsFor(const region::InsideRect& rect) const {
    Items items;
    if (rect.top >= rect.bottom || rect.left >= rect.right || columns == 0) {
        return items;
    }
    items.firstCellRow = (rect.top / step) / cellBlocks;
    const std::int64_t lastCellRow = ((rect.bottom - 1) / step) / cellBlocks;
    items.firstChunk = (rect.left / step) / cellBlocks / chunkCells;
    const std::int64_t lastChunk = ((rect.right - 1) / step) / cellBlocks / chunkCells;
    items.chunks = lastChunk - items.firstChunk + 1;
    items.count = static_cast<std::size_t>((lastCellRow - items.firstCellRow + 1) * items.chunks);
    return items;
}

std::int64_t FastDrawPlan::Impl::paintItem(const Items& items, std::size_t item,
                                           const region::InsideRect& rect, ColourValue* out,
                                           std::size_t stride, WorkerScratch& scratch) const {
    const auto index = static_cast<std::int64_t>(item);
    const std::int64_t cellY = items.firstCellRow + index / items.chunks;
    const std::int64_t chunk = items.firstChunk + index % items.chunks;
    const std::int64_t firstCell = std::max(chunk * chunkCells, (rect.left / step) / cellBlocks);
    const std::int64_t endCell = std::min(
        {(chunk + 1) * chunkCells, cellColumns, ((rect.right - 1) / step) / cellBlocks + 1});
    const std::int64_t firstColumn =
        std::max(firstCell * cellBlocks, std::int64_t{rect.left / step});
    const std::int64_t endColumn =
        std::min({endCell * cellBlocks, columns, ceilDiv(rect.right, step)});
    const std::int64_t firstRow =
        std::max(cellY * cellBlocks, static_cast<std::int64_t>(rect.top / step));
    const std::int64_t endRow =
        std::min({(cellY + 1) * cellBlocks, rows, ceilDiv(rect.bottom, step)});
    if (firstRow >= endRow || firstColumn >= endColumn) {
        return 0;
    }

    scratch.cellStart.clear();
    scratch.candidates.clear();
    for (std::int64_t cellX = firstCell; cellX < endCell; ++cellX) {
        scratch.cellStart.push_back(static_cast<std::uint32_t>(scratch.candidates.size()));
        const std::size_t first = scratch.candidates.size();
        grid.findCandidates(cellRect(cellX, cellY), scratch.search, scratch.candidates);
        if (grid.hasCopies()) {
            // In runs of one x offset each, for the kernel's groups.
            std::sort(scratch.candidates.begin() + static_cast<std::ptrdiff_t>(first),
                      scratch.candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
                          return grid.entry(a).offsetX < grid.entry(b).offsetX;
                      });
        }
    }
    scratch.cellStart.push_back(static_cast<std::uint32_t>(scratch.candidates.size()));

    const std::int64_t span = endColumn - firstColumn;
    scratch.rowColours.resize(static_cast<std::size_t>(span) + kRun);
    ColourValue* colours = scratch.rowColours.data();
    for (std::int64_t row = firstRow; row < endRow; ++row) {
        const std::int64_t y = row * step;
        for (std::int64_t cellX = firstCell; cellX < endCell; ++cellX) {
            const std::size_t cell = static_cast<std::size_t>(cellX - firstCell);
            const std::uint32_t begin = scratch.cellStart[cell];
            const std::uint32_t end = scratch.cellStart[cell + 1];
            const std::int64_t from = std::max(cellX * cellBlocks, firstColumn);
            const std::int64_t to = std::min((cellX + 1) * cellBlocks, endColumn);
            // The candidate list lives in scratch.candidates, which shadeCellRow does not touch.
            shadeCellRow(scratch.candidates.data() + begin, end - begin, from, to - from, y,
                         scratch, colours + (from - firstColumn));
        }
        const std::int64_t pixelTop = std::max<std::int64_t>(y, rect.top);
        const std::int64_t pixelBottom = std::min<std::int64_t>(y + step, rect.bottom);
        const std::int64_t left = std::max<std::int64_t>(firstColumn * step, rect.left);
        const std::int64_t right = std::min<std::int64_t>(endColumn * step, rect.right);
        // rowAt(py) + (x - rect.left) is the pixel x of the picture's row py.
        auto rowAt = [&](std::int64_t py) {
            return out + static_cast<std::size_t>(py - rect.top) * stride;
        };
        ColourValue* first = rowAt(pixelTop) + (left - rect.left);
        if (step == 1) {
            std::copy(colours, colours + span, first);
            continue;
        }
        // Only the first block may be cut by the region's left edge; the divisions stay out of
        // the loop, which runs once per block.
        const ColourValue* colour = colours + (left / step - firstColumn);
        std::int64_t blockEnd = std::min<std::int64_t>((left / step + 1) * step, right);
        for (std::int64_t x = left; x < right; x = blockEnd, blockEnd += step) {
            std::fill(first + (x - left), first + (std::min(blockEnd, right) - left), *colour++);
        }
        // The block row's other pixel rows are copies of its first.
        for (std::int64_t py = pixelTop + 1; py < pixelBottom; ++py) {
            std::copy(first, first + (right - left), rowAt(py) + (left - rect.left));
        }
    }
    return span * (endRow - firstRow);
}

void FastDrawPlan::Impl::paintInside(const region::InsideRect& rect, ColourValue* out,
                                     std::size_t stride, unsigned threads,
                                     std::atomic<std::int64_t>* blocksDone,
                                     const std::function<void()>& onProgress) const {
    const Items items = itemsFor(rect);
    std::vector<WorkerScratch> scratch(
        std::min<std::size_t>(resolveThreadCount(threads), std::max<std::size_t>(items.count, 1)));
    runParallel(
        items.count, threads,
        [&](std::size_t item, unsigned worker) {
            const std::int64_t blocks = paintItem(items, item, rect, out, stride, scratch[worker]);
            if (blocksDone != nullptr) {
                *blocksDone += blocks;
            }
        },
        onProgress);
}

FastDrawPlan::FastDrawPlan(const DrawJob& job, std::int32_t width, std::int32_t height)
    : FastDrawPlan(job, width, height, fastkernel::bestShadeRun()) {}

FastDrawPlan::FastDrawPlan(const DrawJob& job, std::int32_t width, std::int32_t height,
                           const fastkernel::NamedShadeRun& kernel) {
    const ExtendedModeScope mode;
    impl_ = std::make_unique<Impl>(job, width, height, kernel.function);
}

FastDrawPlan::~FastDrawPlan() = default;
FastDrawPlan::FastDrawPlan(FastDrawPlan&&) noexcept = default;
FastDrawPlan& FastDrawPlan::operator=(FastDrawPlan&&) noexcept = default;

void FastDrawPlan::paint(Picture& picture, DrawProgress* progress, unsigned threads) const {
    const ExtendedModeScope mode;
    const Impl& plan = *impl_;
    if (picture.width() != plan.width || picture.height() != plan.height) {
        throw std::invalid_argument("the picture's size is not the plan's");
    }
    if (plan.delegateToReference) {
        drawReference(plan.job, picture, progress);
        return;
    }
    const std::int64_t maximum = beginProgress(progress, plan.width, plan.height, plan.step);
    std::int64_t lastRequest = 0;
    std::atomic<std::int64_t> blocksDone{0};
    // A bar of a few hundred pixels cannot show steps much finer than a percent.
    const std::int64_t total = blockCount(plan.width, plan.height, plan.step);
    const std::int64_t reportEvery = std::max<std::int64_t>(10, total / 100);
    std::int64_t lastReportedBlocks = 0;
    auto report = [&](bool last) {
        if (!progress) {
            return;
        }
        const std::int64_t done = blocksDone.load();
        if (!last && done - lastReportedBlocks < reportEvery) {
            return;
        }
        const std::int64_t position = progressAfter(done, maximum);
        if (position > lastRequest) {
            progress->setPosition(position);
            lastRequest = position;
            lastReportedBlocks = done;
        }
    };

    ColourValue* out = picture.empty() ? nullptr : picture.row(0);
    plan.paintInside(region::InsideRect{0, 0, plan.width, plan.height}, out,
                     static_cast<std::size_t>(plan.width), threads, &blocksDone,
                     [&] { report(false); });
    report(true);
}

void FastDrawPlan::paintBand(std::int32_t top, std::int32_t bottom, ColourValue* out,
                             unsigned threads) const {
    const ExtendedModeScope mode;
    const Impl& plan = *impl_;
    if (top < 0 || bottom > plan.height || top > bottom) {
        throw std::invalid_argument("band outside the picture");
    }
    paintRegion(PictureRegion{0, top, plan.width, bottom - top}, out, threads);
}

void FastDrawPlan::paintRegion(const PictureRegion& region, ColourValue* out,
                               unsigned threads) const {
    const ExtendedModeScope mode;
    const Impl& plan = *impl_;
    if (plan.delegateToReference) {
        drawReferenceRegionOnThreads(plan.job, plan.width, plan.height, region, out, threads);
        return;
    }
    region::paintRegion(plan.job, plan.width, plan.height, region, out,
                        [&](const region::InsideRect& rect, ColourValue* at, std::size_t stride) {
                            plan.paintInside(rect, at, stride, threads);
                        });
}

void drawFast(const DrawJob& job, Picture& picture, DrawProgress* progress, unsigned threads) {
    const ExtendedModeScope mode;
    FastDrawPlan(job, picture.width(), picture.height()).paint(picture, progress, threads);
}

void drawFastBand(const DrawJob& job, std::int32_t width, std::int32_t height, std::int32_t top,
                  std::int32_t bottom, ColourValue* out, unsigned threads) {
    const ExtendedModeScope mode;
    FastDrawPlan(job, width, height).paintBand(top, bottom, out, threads);
}

void drawFastRegion(const DrawJob& job, std::int32_t width, std::int32_t height,
                    const PictureRegion& region, ColourValue* out, unsigned threads) {
    const ExtendedModeScope mode;
    FastDrawPlan(job, width, height).paintRegion(region, out, threads);
}

} // namespace dappleorb
