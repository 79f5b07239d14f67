#include "draw_fast.h"

#include "draw_fast_kernel.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

// Why the double-precision pass gives the reference's picture
// ===========================================================
//
// Notation: u = 2^-53 bounds the relative error of one double operation (its result is the
// exact result times (1 + e), |e| <= u; where a compiler keeps doubles in the 80-bit registers
// the error is at most 2^-53 + 2^-64, which every margin below also covers); v = 2^-64 is the
// same for one extended operation. No value met here is subnormal in either format: a seed
// coordinate is a six-byte real (40 significant bits, magnitude 0 or at least 2^-128) below
// 2^62 in magnitude (jobs beyond that go to the reference walk), a corner is an integer below
// 2^31, so a nonzero difference is at least 2^-128, its square at least 2^-256, and nothing
// exceeds 2^126.
//
// 1. Squared distances. The reference forms Se = (sy - Y)^2 + (sx - X)^2 with each of the five
//    operations rounded to extended; this pass forms Sd the same way in double. With S the
//    exact sum, every term carries at most four relative roundings, so
//        S (1 - v)^4 <= Se <= S (1 + v)^4   and   S (1 - u)^4 <= Sd <= S (1 + u)^4,
//    hence Se / Sd lies within 1 +- 4.01u. The same holds for the least of them over any set
//    of seeds, since min is monotone.
//
// 2. Which seeds matter. The root and the six-byte store are monotone and the reference keeps
//    only the least value, so MinDist = min(32767, store(sqrt(least Se))). A seed may be left
//    out wherever some other seed's Se is strictly smaller (section 4 proves that for the cell
//    lists), and only seeds with Sd <= least Sd * (1 + 2^-48) can reach the least Se in
//    extended (8.1u would do). Where least Sd (1 - 2^-45) > 32768^2, every Se exceeds 32768^2,
//    every stored distance is at least 32768 and MinDist stays at 32767.
//
// 3. The shades. With D = MinDist < 32767, dd = fl(sqrt(least Sd)), the store's relative
//    error of 2^-40 (halves away from zero on 40 bits) dominates:
//        |D - dd| <= dd (2^-40 + 3.1u) <= dd 2^-39.99.
//    The reference's p = D * c and q = 255 - p are rounded to extended; ours, pd = fl(dd * c),
//    to double, and |p - pd| <= pd 2^-39.4. A shade is rne(q) held within 0 and 255. Ours:
//    t = fl(65791.5 - pd) (t < 2^17, so rounding moves it by at most 2^-37), held at 65536.5
//    from below; n = trunc(t) = floor(t); f = t - n (exact). Unheld, t lies within
//        e = |p - pd| + |255 - p| v + 2^-37 <= pd 2^-39.4 + 2^-36
//    of q + 65536.5. If |f - 1/2| < 1/2 - w with w >= e, then q + 0.5 lies strictly between the
//    integers n - 65536 and n - 65535, so q is no tie and rne(q) = n - 65536. Unheld means
//    pd < 255.1, so e < 2^-31.3; the window w = 2^-28 leaves a margin of 8. Held means
//    pd > 255 - 2^-37, and with pd < 32000 * 16 < 2^19 (|p - pd| < 2^-20) q < 0.5: the
//    reference's shade is 0, as ours (n = 65536). The coefficients must lie in [0, 16] and least
//    Sd below 32000^2 (so that D < 32767 and the starting 32767 never wins); anything else, and
//    every f inside the window, is measured again in extended.
//
// 4. The cell lists (all for the real rectangle spanned by a cell's corners).
//    a) Distance bounds: nearest^2 and farthest^2 from a seed to the rectangle are formed in
//       double like Sd (relative error within 4.01u). A seed i whose computed
//       nearest^2 exceeds the least computed farthest^2 M (of seed j) times (1 + 2^-40) has, at
//       every corner p, S_i(p) > S_j(p) (1 + 2^-41) and therefore Se_i(p) > Se_j(p).
//    b) The bucket search: buckets have a power-of-two side B, so a coordinate's bucket is
//       exact; seeds beyond the picture are held in the border buckets, which only moves them
//       outwards. After the rings 0..k around the cell's buckets are read, every unread seed
//       lies farther than k*B from the rectangle, so once (kB)^2 > M (1 + 2^-39) none of them
//       can matter (by a).
//    c) Dominance: f(p) = S_i(p) - (1 + m) S_j(p) is concave (its Hessian is -2m I), so its
//       least value on the rectangle is taken at a vertex. If the computed Sd_i exceeds the
//       computed Sd_j times (1 + 2^-40) at all four vertices, then f > 0 with m = 2^-41 on the
//       whole rectangle and Se_i > Se_j at every corner in it (as in a). A seed that is strictly
//       beaten everywhere is never the least anywhere, so dropping every such seed keeps, at
//       each corner, a seed with the least Se.

namespace dappleorb {

namespace {

using fastkernel::kRun;

constexpr double kCoordinateLimit = 0x1p62;
constexpr double kCoefficientLimit = 16.0;
constexpr double kSureClampSquared = 32768.0 * 32768.0;
constexpr double kSureClampMargin = 1.0 - 0x1p-45;
constexpr double kPruneMargin = 1.0 + 0x1p-40;
constexpr double kRingMargin = 1.0 + 0x1p-39;
constexpr double kExactCandidateMargin = 1.0 + 0x1p-48;
constexpr std::size_t kPairwiseLimit = 64;

struct Rect {
    double x0, x1, y0, y1;
};

struct Examined {
    std::uint32_t seed;
    double nearest;  // squared distance to the nearest point of the rectangle
    double farthest; // squared distance to its farthest point
};

// Working memory of one thread, reused from item to item.
struct WorkerScratch {
    std::vector<std::uint32_t> cellStart;
    std::vector<std::uint32_t> candidates;
    std::vector<Examined> examined;
    std::vector<std::array<double, 4>> atVertices;
    std::vector<std::uint32_t> kept;
    std::vector<char> dropped;
    std::vector<double> seedX;
    std::vector<double> seedDy2;
    std::vector<TColor> rowColours;
};

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// The bucket of a coordinate: exact, since the side is a power of two; held within the grid.
std::int64_t bucketOf(double coordinate, double side, std::int64_t count) {
    const double index = std::floor(coordinate / side);
    if (!(index > 0.0)) {
        return 0;
    }
    if (index >= static_cast<double>(count - 1)) {
        return count - 1;
    }
    return static_cast<std::int64_t>(index);
}

double squared(double a) {
    return a * a;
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
    fastkernel::ShadeRunFunction shadeRun = fastkernel::activeShadeRun();
    TColor clampedColour = 0; // the colour of MinDist 32767
    std::vector<double> seedX;
    std::vector<double> seedY;

    double bucketSide = 1.0;
    std::int64_t bucketColumns = 1;
    std::int64_t bucketRows = 1;
    std::vector<std::uint32_t> bucketStart;
    std::vector<std::uint32_t> bucketSeeds;

    std::int64_t cellBlocks = 16;
    std::int64_t cellColumns = 0;
    std::int64_t cellRows = 0;
    std::int64_t chunkCells = 1;
    std::int64_t chunksPerRow = 0;

    Impl(const DrawJob& drawJob, std::int32_t w, std::int32_t h);

    Rect cellRect(std::int64_t cellX, std::int64_t cellY) const;
    void findCandidates(std::int64_t cellX, std::int64_t cellY, WorkerScratch& scratch) const;
    TColor exactColour(const std::uint32_t* candidates, std::size_t count, std::int64_t x,
                       std::int64_t y) const;
    void shadeCellRow(const std::uint32_t* candidates, std::size_t count, std::int64_t firstColumn,
                      std::int64_t blockColumns, std::int64_t y, WorkerScratch& scratch,
                      TColor* colours) const;
    std::int64_t paintItem(std::size_t item, std::int32_t top, std::int32_t bottom, TColor* out,
                           WorkerScratch& scratch) const;
    std::size_t itemsFor(std::int32_t top, std::int32_t bottom, std::size_t& first) const;
};

FastDrawPlan::Impl::Impl(const DrawJob& drawJob, std::int32_t w, std::int32_t h)
    : job(drawJob), width(w), height(h), step(drawJob.step) {
    if (step < 1) {
        throw std::invalid_argument("the block side must be at least 1");
    }
    if (width < 0 || height < 0) {
        throw std::invalid_argument("picture size must not be negative");
    }
    columns = ceilDiv(width, step);
    rows = ceilDiv(height, step);

    const std::size_t seedCount = job.seeds.size();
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
    if (seedCount > std::numeric_limits<std::uint32_t>::max() - 1) {
        delegateToReference = true;
    }
    if (delegateToReference) {
        return;
    }

    const ChannelCoefficients& coefs = job.coefficients;
    coefficients[0] = toDouble(coefs.CoefR);
    coefficients[1] = toDouble(coefs.CoefG);
    coefficients[2] = toDouble(coefs.CoefB);
    fastColour = std::all_of(std::begin(coefficients), std::end(coefficients),
                             [](double c) { return c >= 0.0 && c <= kCoefficientLimit; });
    clampedColour = blockColour(kReal6Max32767, coefs);

    // Buckets of about one seed each, their side a power of two.
    const double area = std::max(1.0, static_cast<double>(width) * static_cast<double>(height));
    const double wantedSide =
        std::sqrt(area / static_cast<double>(std::max<std::size_t>(seedCount, 1)));
    bucketSide = 1.0;
    while (bucketSide < wantedSide && bucketSide < 0x1p31) {
        bucketSide *= 2.0;
    }
    const auto side = static_cast<std::int64_t>(bucketSide);
    bucketColumns = std::max<std::int64_t>(1, ceilDiv(width, side));
    bucketRows = std::max<std::int64_t>(1, ceilDiv(height, side));
    const auto bucketCount = static_cast<std::size_t>(bucketColumns * bucketRows);
    bucketStart.assign(bucketCount + 1, 0);
    std::vector<std::uint32_t> bucketOfSeed(seedCount);
    for (std::size_t i = 0; i < seedCount; ++i) {
        const std::int64_t bx = bucketOf(seedX[i], bucketSide, bucketColumns);
        const std::int64_t by = bucketOf(seedY[i], bucketSide, bucketRows);
        bucketOfSeed[i] = static_cast<std::uint32_t>(by * bucketColumns + bx);
        ++bucketStart[bucketOfSeed[i] + 1];
    }
    for (std::size_t b = 0; b < bucketCount; ++b) {
        bucketStart[b + 1] += bucketStart[b];
    }
    bucketSeeds.resize(seedCount);
    std::vector<std::uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t i = 0; i < seedCount; ++i) {
        bucketSeeds[fill[bucketOfSeed[i]]++] = static_cast<std::uint32_t>(i);
    }

    // Cells a fraction of the seed spacing wide, in whole runs of corners: small enough that most
    // hold one or two candidates, large enough that finding them costs little beside the pixels.
    const double spacing =
        std::sqrt(area / static_cast<double>(std::max<std::size_t>(seedCount, 1)));
    const double cellPixels = std::clamp(spacing * 0.35, 16.0, 64.0);
    const auto runs = std::max<std::int64_t>(1, std::llround(cellPixels / (step * kRun)));
    cellBlocks = runs * kRun;
    cellColumns = ceilDiv(columns, cellBlocks);
    cellRows = ceilDiv(rows, cellBlocks);
    // Items of some thousands of blocks: many enough to share out evenly and to move the
    // progress bar often, each long enough to be worth handing out.
    chunkCells = std::max<std::int64_t>(1, 8192 / (cellBlocks * cellBlocks));
    chunksPerRow = ceilDiv(cellColumns, chunkCells);
}

Rect FastDrawPlan::Impl::cellRect(std::int64_t cellX, std::int64_t cellY) const {
    const std::int64_t firstColumn = cellX * cellBlocks;
    const std::int64_t lastColumn = std::min(firstColumn + cellBlocks, columns) - 1;
    const std::int64_t firstRow = cellY * cellBlocks;
    const std::int64_t lastRow = std::min(firstRow + cellBlocks, rows) - 1;
    return Rect{static_cast<double>(firstColumn * step), static_cast<double>(lastColumn * step),
                static_cast<double>(firstRow * step), static_cast<double>(lastRow * step)};
}

void FastDrawPlan::Impl::findCandidates(std::int64_t cellX, std::int64_t cellY,
                                        WorkerScratch& scratch) const {
    const Rect r = cellRect(cellX, cellY);
    const std::int64_t bx0 = bucketOf(r.x0, bucketSide, bucketColumns);
    const std::int64_t bx1 = bucketOf(r.x1, bucketSide, bucketColumns);
    const std::int64_t by0 = bucketOf(r.y0, bucketSide, bucketRows);
    const std::int64_t by1 = bucketOf(r.y1, bucketSide, bucketRows);

    std::vector<Examined>& examined = scratch.examined;
    examined.clear();
    double leastFarthest = std::numeric_limits<double>::infinity();
    auto examineBucket = [&](std::int64_t bx, std::int64_t by) {
        const auto bucket = static_cast<std::size_t>(by * bucketColumns + bx);
        for (std::uint32_t k = bucketStart[bucket]; k < bucketStart[bucket + 1]; ++k) {
            const std::uint32_t seed = bucketSeeds[k];
            const double x = seedX[seed];
            const double y = seedY[seed];
            const double nearX = std::max({0.0, r.x0 - x, x - r.x1});
            const double nearY = std::max({0.0, r.y0 - y, y - r.y1});
            const double farX = std::max(x - r.x0, r.x1 - x);
            const double farY = std::max(y - r.y0, r.y1 - y);
            const double nearest = nearX * nearX + nearY * nearY;
            const double farthest = farX * farX + farY * farY;
            leastFarthest = std::min(leastFarthest, farthest);
            examined.push_back({seed, nearest, farthest});
        }
    };
    for (std::int64_t ring = 0;; ++ring) {
        const std::int64_t left = bx0 - ring;
        const std::int64_t right = bx1 + ring;
        const std::int64_t up = by0 - ring;
        const std::int64_t down = by1 + ring;
        const std::int64_t fromX = std::max<std::int64_t>(left, 0);
        const std::int64_t toX = std::min(right, bucketColumns - 1);
        if (ring == 0) {
            for (std::int64_t by = by0; by <= by1; ++by) {
                for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
                    examineBucket(bx, by);
                }
            }
        } else {
            if (up >= 0) {
                for (std::int64_t bx = fromX; bx <= toX; ++bx) {
                    examineBucket(bx, up);
                }
            }
            if (down < bucketRows) {
                for (std::int64_t bx = fromX; bx <= toX; ++bx) {
                    examineBucket(bx, down);
                }
            }
            const std::int64_t fromY = std::max<std::int64_t>(up + 1, 0);
            const std::int64_t toY = std::min(down - 1, bucketRows - 1);
            for (std::int64_t by = fromY; by <= toY; ++by) {
                if (left >= 0) {
                    examineBucket(left, by);
                }
                if (right < bucketColumns) {
                    examineBucket(right, by);
                }
            }
        }
        if (left <= 0 && up <= 0 && right >= bucketColumns - 1 && down >= bucketRows - 1) {
            break; // every bucket read
        }
        const double gap = static_cast<double>(ring) * bucketSide;
        if (gap * gap > leastFarthest * kRingMargin) {
            break;
        }
    }

    // The seeds that can be nearest somewhere in the cell.
    const double cutoff = leastFarthest * kPruneMargin;
    std::vector<std::uint32_t>& kept = scratch.kept;
    kept.clear();
    std::size_t best = 0;
    for (const Examined& e : examined) {
        if (e.nearest <= cutoff) {
            if (kept.empty() || e.farthest < examined[best].farthest) {
                best = static_cast<std::size_t>(&e - examined.data());
            }
            kept.push_back(static_cast<std::uint32_t>(&e - examined.data()));
        }
    }
    std::vector<std::uint32_t>& candidates = scratch.candidates;
    if (kept.size() <= 1) {
        for (std::uint32_t k : kept) {
            candidates.push_back(examined[k].seed);
        }
        return;
    }

    // Drop the seeds that another one beats at every corner of the cell.
    std::vector<std::array<double, 4>>& atVertices = scratch.atVertices;
    atVertices.resize(kept.size());
    std::size_t bestKept = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::uint32_t seed = examined[kept[k]].seed;
        if (kept[k] == best) {
            bestKept = k;
        }
        const double x = seedX[seed];
        const double y = seedY[seed];
        const double dx0 = squared(x - r.x0);
        const double dx1 = squared(x - r.x1);
        const double dy0 = squared(y - r.y0);
        const double dy1 = squared(y - r.y1);
        atVertices[k] = {dx0 + dy0, dx1 + dy0, dx0 + dy1, dx1 + dy1};
    }
    auto beats = [&](std::size_t winner, std::size_t loser) {
        for (int v = 0; v < 4; ++v) {
            if (!(atVertices[loser][v] > atVertices[winner][v] * kPruneMargin)) {
                return false;
            }
        }
        return true;
    };
    std::vector<char>& dropped = scratch.dropped;
    dropped.assign(kept.size(), 0);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k != bestKept && beats(bestKept, k)) {
            dropped[k] = 1;
        }
    }
    // Then each survivor against the others; the pairs grow with the square of their number, so
    // only for the few that a cell of ordinary seeds keeps (a tight cluster seen from afar can
    // keep thousands, which stay candidates).
    const std::size_t survivors =
        kept.size() - static_cast<std::size_t>(std::count(dropped.begin(), dropped.end(), 1));
    for (std::size_t k = 0; k < kept.size() && survivors <= kPairwiseLimit; ++k) {
        if (dropped[k] || k == bestKept) {
            continue;
        }
        for (std::size_t other = 0; other < kept.size(); ++other) {
            if (other != k && !dropped[other] && beats(other, k)) {
                dropped[k] = 1;
                break;
            }
        }
    }
    candidates.push_back(examined[kept[bestKept]].seed);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!dropped[k] && k != bestKept) {
            candidates.push_back(examined[kept[k]].seed);
        }
    }
}

TColor FastDrawPlan::Impl::exactColour(const std::uint32_t* candidates, std::size_t count,
                                       std::int64_t x, std::int64_t y) const {
    if (count == 0) {
        return clampedColour;
    }
    const auto cornerXd = static_cast<double>(x);
    const auto cornerYd = static_cast<double>(y);
    auto approximate = [&](std::uint32_t seed) {
        const double dx = seedX[seed] - cornerXd;
        const double dy = seedY[seed] - cornerYd;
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
    const Extended cornerX = Extended::fromInt(x);
    const Extended cornerY = Extended::fromInt(y);
    bool found = false;
    Extended leastSquare;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t seed = candidates[i];
        if (!(approximate(seed) <= limit)) {
            continue;
        }
        const SeedPoint& point = job.seeds[seed];
        const Extended dx = load(point.x) - cornerX;
        const Extended t = dx * dx;
        const Extended dy = load(point.y) - cornerY;
        const Extended square = dy * dy + t;
        if (!found || square < leastSquare) {
            leastSquare = square;
            found = true;
        }
    }
    Real6 distance;
    store(distance, sqrt(leastSquare));
    // Distances are never negative, and non-negative six-byte reals order like their magnitude
    // keys, so the keys decide the comparison with the starting minimum.
    const Real6 minDist =
        distance.magnitudeKey() < kReal6Max32767.magnitudeKey() ? distance : kReal6Max32767;
    return blockColour(minDist, job.coefficients);
}

void FastDrawPlan::Impl::shadeCellRow(const std::uint32_t* candidates, std::size_t count,
                                      std::int64_t firstColumn, std::int64_t blockColumns,
                                      std::int64_t y, WorkerScratch& scratch,
                                      TColor* colours) const {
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
    scratch.seedX.resize(count);
    scratch.seedDy2.resize(count);
    const auto cornerY = static_cast<double>(y);
    for (std::size_t i = 0; i < count; ++i) {
        scratch.seedX[i] = seedX[candidates[i]];
        scratch.seedDy2[i] = squared(seedY[candidates[i]] - cornerY);
    }
    // Runs write kRun colours each: the row buffer has room past a cell that ends mid-run, and
    // the next cell overwrites what spills into it.
    for (std::int64_t b = 0; b < blockColumns; b += kRun) {
        const std::int64_t x0 = (firstColumn + b) * step;
        std::uint32_t unsure = shadeRun(scratch.seedX.data(), scratch.seedDy2.data(), count,
                                        static_cast<double>(x0), step, coefficients, colours + b);
        const int lanes = static_cast<int>(std::min<std::int64_t>(kRun, blockColumns - b));
        unsure &= (std::uint32_t{1} << lanes) - 1;
        while (unsure != 0) {
            const int k = std::countr_zero(unsure);
            unsure &= unsure - 1;
            colours[b + k] = exactColour(candidates, count, x0 + k * step, y);
        }
    }
}

std::size_t FastDrawPlan::Impl::itemsFor(std::int32_t top, std::int32_t bottom,
                                         std::size_t& first) const {
    first = 0;
    if (top >= bottom || columns == 0) {
        return 0;
    }
    const std::int64_t firstCellRow = (top / step) / cellBlocks;
    const std::int64_t lastCellRow = ((bottom - 1) / step) / cellBlocks;
    first = static_cast<std::size_t>(firstCellRow * chunksPerRow);
    return static_cast<std::size_t>((lastCellRow - firstCellRow + 1) * chunksPerRow);
}

std::int64_t FastDrawPlan::Impl::paintItem(std::size_t item, std::int32_t top, std::int32_t bottom,
                                           TColor* out, WorkerScratch& scratch) const {
    const auto cellY = static_cast<std::int64_t>(item) / chunksPerRow;
    const std::int64_t firstCell = (static_cast<std::int64_t>(item) % chunksPerRow) * chunkCells;
    const std::int64_t endCell = std::min(firstCell + chunkCells, cellColumns);
    const std::int64_t firstColumn = firstCell * cellBlocks;
    const std::int64_t endColumn = std::min(endCell * cellBlocks, columns);
    const std::int64_t firstRow =
        std::max(cellY * cellBlocks, static_cast<std::int64_t>(top / step));
    const std::int64_t endRow = std::min({(cellY + 1) * cellBlocks, rows, ceilDiv(bottom, step)});
    if (firstRow >= endRow || firstColumn >= endColumn) {
        return 0;
    }

    scratch.cellStart.clear();
    scratch.candidates.clear();
    for (std::int64_t cellX = firstCell; cellX < endCell; ++cellX) {
        scratch.cellStart.push_back(static_cast<std::uint32_t>(scratch.candidates.size()));
        findCandidates(cellX, cellY, scratch);
    }
    scratch.cellStart.push_back(static_cast<std::uint32_t>(scratch.candidates.size()));

    const std::int64_t span = endColumn - firstColumn;
    scratch.rowColours.resize(static_cast<std::size_t>(span) + kRun);
    TColor* colours = scratch.rowColours.data();
    const auto stride = static_cast<std::size_t>(width);
    for (std::int64_t row = firstRow; row < endRow; ++row) {
        const std::int64_t y = row * step;
        for (std::int64_t cellX = firstCell; cellX < endCell; ++cellX) {
            const std::size_t index = static_cast<std::size_t>(cellX - firstCell);
            const std::uint32_t begin = scratch.cellStart[index];
            const std::uint32_t end = scratch.cellStart[index + 1];
            const std::int64_t cellColumn = cellX * cellBlocks;
            const std::int64_t cellSpan = std::min(cellColumn + cellBlocks, columns) - cellColumn;
            // The candidate list lives in scratch.candidates, which shadeCellRow does not touch.
            shadeCellRow(scratch.candidates.data() + begin, end - begin, cellColumn, cellSpan, y,
                         scratch, colours + (cellColumn - firstColumn));
        }
        const std::int64_t pixelTop = std::max<std::int64_t>(y, top);
        const std::int64_t pixelBottom = std::min<std::int64_t>({y + step, bottom, height});
        const std::int64_t left = firstColumn * step;
        const std::int64_t right = std::min<std::int64_t>(endColumn * step, width);
        for (std::int64_t py = pixelTop; py < pixelBottom; ++py) {
            TColor* line = out + static_cast<std::size_t>(py - top) * stride;
            if (step == 1) {
                std::copy(colours, colours + span, line + left);
                continue;
            }
            for (std::int64_t b = 0; b < span; ++b) {
                const std::int64_t x = left + b * step;
                std::fill(line + x, line + std::min<std::int64_t>(x + step, right), colours[b]);
            }
        }
    }
    return span * (std::min((cellY + 1) * cellBlocks, rows) - cellY * cellBlocks);
}

FastDrawPlan::FastDrawPlan(const DrawJob& job, std::int32_t width, std::int32_t height)
    : impl_(std::make_unique<Impl>(job, width, height)) {}

FastDrawPlan::~FastDrawPlan() = default;
FastDrawPlan::FastDrawPlan(FastDrawPlan&&) noexcept = default;
FastDrawPlan& FastDrawPlan::operator=(FastDrawPlan&&) noexcept = default;

std::int32_t FastDrawPlan::width() const {
    return impl_->width;
}
std::int32_t FastDrawPlan::height() const {
    return impl_->height;
}

void FastDrawPlan::paint(Picture& picture, DrawProgress* progress, unsigned threads) const {
    const Impl& plan = *impl_;
    if (picture.width() != plan.width || picture.height() != plan.height) {
        throw std::invalid_argument("the picture's size is not the plan's");
    }
    if (plan.delegateToReference) {
        drawReference(plan.job, picture, progress);
        return;
    }
    const std::int64_t maximum = progressMaximum(plan.width, plan.height, plan.step);
    if (progress) {
        progress->setPosition(0);
        progress->setMaximum(maximum);
    }
    // The reference's k-th request, made after 10k blocks: its held position + 10.
    auto request = [maximum](std::int64_t tens) { return std::min(10 * tens, maximum + 10); };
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
        const std::int64_t position = request(done / 10);
        if (position > lastRequest) {
            progress->setPosition(position);
            lastRequest = position;
            lastReportedBlocks = done;
        }
    };

    std::size_t first = 0;
    const std::size_t count = plan.itemsFor(0, plan.height, first);
    std::vector<WorkerScratch> scratch(
        std::min<std::size_t>(resolveThreadCount(threads), std::max<std::size_t>(count, 1)));
    TColor* out = picture.empty() ? nullptr : picture.row(0);
    runParallel(
        count, threads,
        [&](std::size_t item, unsigned worker) {
            blocksDone += plan.paintItem(first + item, 0, plan.height, out, scratch[worker]);
        },
        [&] { report(false); });
    report(true);
}

void FastDrawPlan::paintBand(std::int32_t top, std::int32_t bottom, TColor* out,
                             unsigned threads) const {
    const Impl& plan = *impl_;
    if (top < 0 || bottom > plan.height || top > bottom) {
        throw std::invalid_argument("band outside the picture");
    }
    if (plan.delegateToReference) {
        drawReferenceBand(plan.job, plan.width, plan.height, top, bottom, out);
        return;
    }
    std::size_t first = 0;
    const std::size_t count = plan.itemsFor(top, bottom, first);
    std::vector<WorkerScratch> scratch(
        std::min<std::size_t>(resolveThreadCount(threads), std::max<std::size_t>(count, 1)));
    runParallel(
        count, threads,
        [&](std::size_t item, unsigned worker) {
            plan.paintItem(first + item, top, bottom, out, scratch[worker]);
        },
        [] {});
}

void drawFast(const DrawJob& job, Picture& picture, DrawProgress* progress, unsigned threads) {
    FastDrawPlan(job, picture.width(), picture.height()).paint(picture, progress, threads);
}

void drawFastBand(const DrawJob& job, std::int32_t width, std::int32_t height, std::int32_t top,
                  std::int32_t bottom, TColor* out, unsigned threads) {
    FastDrawPlan(job, width, height).paintBand(top, bottom, out, threads);
}

} // namespace dappleorb
