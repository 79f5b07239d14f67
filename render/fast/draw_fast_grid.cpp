/*
 * Sorts the seeds, and for a tileable picture their shifted copies, into square buckets, and finds
 * for a rectangle of corners a short list of entries that holds a nearest one for every corner in
 * it. Building fills the entry list first and then sorts it into buckets; a search only reads that
 * grid and keeps its working data in the caller's scratch, so searches running at the same time
 * need a scratch each. A search reads buckets ring by ring outwards, prunes by nearest against
 * farthest distance, then drops entries that another one beats at all four vertices. Candidates
 * are entry numbers, not seed numbers; seedOf_ links the two.
 */
#include "render/fast/draw_fast_grid.h"

#include "render/fast/draw_fast_bounds.h"
#include "render/fast/draw_fast_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dappleorb::fastgrid {

namespace {

using fastbounds::kPruneMargin;
using fastbounds::kRingMargin;
using fastmath::ceilDiv;
using fastmath::squared;

// Beyond this many survivors of the first dominance pass, the pairwise pass is skipped.
constexpr std::size_t kPairwiseLimit = 64;

// The bucket of the coordinate value + offset (a whole number), counted from origin buckets
// before 0 and held within the grid. Exact: for a whole-number side B, floor((v + o) / B) is
// floor((floor(v) + o) / B), all in whole numbers.
std::int64_t bucketOf(double value, double offset, double side, std::int64_t origin,
                      std::int64_t count) {
    const double place = std::floor(value) + offset;
    // Everything at or before the grid's first edge goes to bucket 0. The negated test sends a NaN
    // there too, so it never reaches the cast below.
    if (!(place > -static_cast<double>(origin) * side)) {
        return 0;
    }
    // With side 16, origin 4, value 90.5 and offset -100, place is -10, floor(-10 / 16) is -1 and
    // the bucket is 3.
    const double index = std::floor(place / side) + static_cast<double>(origin);
    // The upper limit is applied while the index is still a double: a far seed's index could be
    // too large for a whole number, but past this test it lies between 0 and count - 2.
    if (index >= static_cast<double>(count - 1)) {
        return count - 1;
    }
    return static_cast<std::int64_t>(index);
}

} // namespace

// Without copies, entry i is seed i with zero offsets and the grid begins at 0. Seeds may lie
// outside the picture; they land in the border buckets.
SeedGrid::SeedGrid(std::vector<double> seedX, std::vector<double> seedY, std::int32_t width,
                   std::int32_t height) {
    entries_.reserve(seedX.size());
    seedOf_.reserve(seedX.size());
    for (std::size_t i = 0; i < seedX.size(); ++i) {
        entries_.push_back(GridEntry{seedX[i], seedY[i], 0.0, 0.0});
        seedOf_.push_back(static_cast<std::uint32_t>(i));
    }
    sortIntoBuckets(width, height, seedX.size(), 0, 0);
}

// Expects seeds already brought into the picture, 0 <= x < width and 0 <= y < height. An entry
// keeps the seed's own coordinates and holds its shift apart, so that distances can be formed from
// the unrounded coordinate.
SeedGrid SeedGrid::tileable(const std::vector<double>& seedX, const std::vector<double>& seedY,
                            std::int32_t width, std::int32_t height) {
    SeedGrid grid;
    grid.hasCopies_ = true;
    const double w = width;
    const double h = height;
    // Along an axis, for a corner c and a seed s in [0, side), the copy s + side is nearer than
    // s only if s < c - side / 2 < side / 2, and s - side only if s > c + side / 2 >= side / 2.
    auto shifts = [](double coordinate, double side, double* out) {
        std::size_t count = 0;
        out[count++] = 0.0;
        // Both tests include the middle, so a seed exactly there gets both copies: with side 100,
        // 30 gives shifts 0 and 100, 70 gives 0 and -100, and 50 gives all three. A seed therefore
        // makes at most nine entries.
        if (coordinate <= side / 2.0) {
            out[count++] = side;
        }
        if (coordinate >= side / 2.0) {
            out[count++] = -side;
        }
        return count;
    };
    for (std::size_t i = 0; i < seedX.size(); ++i) {
        double alongX[3];
        double alongY[3];
        const std::size_t countX = shifts(seedX[i], w, alongX);
        const std::size_t countY = shifts(seedY[i], h, alongY);
        for (std::size_t a = 0; a < countX; ++a) {
            for (std::size_t b = 0; b < countY; ++b) {
                grid.entries_.push_back(GridEntry{seedX[i], seedY[i], alongX[a], alongY[b]});
                grid.seedOf_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    // Copies reach at most half a side beyond the picture. The half is rounded up, so for width 5
    // the grid is extended by 3, which covers a copy at -2.5.
    grid.sortIntoBuckets(width, height, seedX.size(), width - width / 2, height - height / 2);
    return grid;
}

void SeedGrid::sortIntoBuckets(std::int32_t width, std::int32_t height, std::size_t seedCount,
                               std::int64_t extraColumns, std::int64_t extraRows) {
    const std::size_t entryCount = entries_.size();
    // Buckets of about one seed each, their side a power of two; never more buckets than seeds
    // along the longer side, or a long strip of a picture would be searched ring after ring of
    // empty buckets.
    const double area = std::max(1.0, static_cast<double>(width) * static_cast<double>(height));
    // Counting at least one seed keeps the divisions below defined for an empty job.
    const auto seeds = static_cast<double>(std::max<std::size_t>(seedCount, 1));
    // For 1000 by 10 with 10 seeds the area alone asks for about 31.6, but the longer side asks
    // for 100, so the side becomes 128 and the strip gets 8 buckets instead of 32.
    const double wantedSide =
        std::max(std::sqrt(area / seeds), static_cast<double>(std::max(width, height)) / seeds);
    bucketSide_ = 1.0;
    while (bucketSide_ < wantedSide && bucketSide_ < 0x1p31) {
        bucketSide_ *= 2.0;
    }
    const auto side = static_cast<std::int64_t>(bucketSide_);
    originColumns_ = ceilDiv(extraColumns, side);
    originRows_ = ceilDiv(extraRows, side);
    // The extra 1 gives a copy exactly on the far edge its own bucket: width 128, extra 64 and
    // side 64 make 1 + 4 = 5 columns, and a copy at 192 falls in column 4, the last.
    bucketColumns_ =
        std::max<std::int64_t>(1, originColumns_ + ceilDiv(width + extraColumns + 1, side));
    bucketRows_ = std::max<std::int64_t>(1, originRows_ + ceilDiv(height + extraRows + 1, side));
    if (extraColumns == 0 && extraRows == 0) {
        bucketColumns_ = std::max<std::int64_t>(1, ceilDiv(width, side));
        bucketRows_ = std::max<std::int64_t>(1, ceilDiv(height, side));
    }
    const auto bucketCount = static_cast<std::size_t>(bucketColumns_ * bucketRows_);
    bucketStart_.assign(bucketCount + 1, 0);
    std::vector<std::uint32_t> bucketOfEntry(entryCount);
    for (std::size_t i = 0; i < entryCount; ++i) {
        const GridEntry& e = entries_[i];
        const std::int64_t bx = bucketColumn(e.x, e.offsetX);
        const std::int64_t by = bucketRow(e.y, e.offsetY);
        bucketOfEntry[i] = static_cast<std::uint32_t>(by * bucketColumns_ + bx);
        // Counts are kept one place further on, so the running sum below turns them into starts:
        // bucket b then owns the places from bucketStart_[b] up to, not including, bucketStart_[b
        // + 1].
        ++bucketStart_[bucketOfEntry[i] + 1];
    }
    for (std::size_t b = 0; b < bucketCount; ++b) {
        bucketStart_[b + 1] += bucketStart_[b];
    }
    bucketSeeds_.resize(entryCount);
    // The next free place of each bucket. It is a copy because bucketStart_ must keep the starts
    // for the searches.
    std::vector<std::uint32_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (std::size_t i = 0; i < entryCount; ++i) {
        bucketSeeds_[fill[bucketOfEntry[i]]++] = static_cast<std::uint32_t>(i);
    }
}

std::int64_t SeedGrid::bucketColumn(double x, double offset) const {
    return bucketOf(x, offset, bucketSide_, originColumns_, bucketColumns_);
}

std::int64_t SeedGrid::bucketRow(double y, double offset) const {
    return bucketOf(y, offset, bucketSide_, originRows_, bucketRows_);
}

// Appends to candidates without clearing it. The entry with the least farthest distance comes
// first; a grid without entries adds nothing.
void SeedGrid::findCandidates(const CellRect& rect, SearchScratch& scratch,
                              std::vector<std::uint32_t>& candidates) const {
    const double leastFarthest = examineNearbyBuckets(rect, scratch.examined);

    // The seeds that can be nearest somewhere in the cell.
    const std::vector<SearchScratch::Examined>& examined = scratch.examined;
    const double cutoff = leastFarthest * kPruneMargin;
    std::vector<std::uint32_t>& kept = scratch.kept;
    kept.clear();
    std::size_t best = 0;
    for (const SearchScratch::Examined& e : examined) {
        // The entry that set the least farthest distance always passes, since its nearest distance
        // is no greater than its farthest. So something is kept whenever anything was examined.
        if (e.nearest <= cutoff) {
            if (kept.empty() || e.farthest < examined[best].farthest) {
                best = static_cast<std::size_t>(&e - examined.data());
            }
            kept.push_back(static_cast<std::uint32_t>(&e - examined.data()));
        }
    }

    if (kept.size() <= 1) {
        for (std::uint32_t k : kept) {
            candidates.push_back(examined[k].seed);
        }
        return;
    }
    // best counts within examined, while the dominance pass works on places within kept, so it is
    // translated here.
    const auto bestKept =
        static_cast<std::size_t>(std::find(kept.begin(), kept.end(), best) - kept.begin());
    dropBeatenEverywhere(rect, bestKept, scratch);
    const std::vector<char>& dropped = scratch.dropped;
    candidates.push_back(examined[kept[bestKept]].seed);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!dropped[k] && k != bestKept) {
            candidates.push_back(examined[kept[k]].seed);
        }
    }
}

void SeedGrid::examineBucket(std::int64_t bx, std::int64_t by, const CellRect& r,
                             std::vector<SearchScratch::Examined>& examined,
                             double& leastFarthest) const {
    const auto bucket = static_cast<std::size_t>(by * bucketColumns_ + bx);
    for (std::uint32_t k = bucketStart_[bucket]; k < bucketStart_[bucket + 1]; ++k) {
        const std::uint32_t seed = bucketSeeds_[k];
        const GridEntry& e = entries_[seed];
        const double x = e.x;
        const double y = e.y;
        // The rectangle shifted against the entry's offsets: whole numbers, exact.
        const double x0 = r.x0 - e.offsetX;
        const double x1 = r.x1 - e.offsetX;
        const double y0 = r.y0 - e.offsetY;
        const double y1 = r.y1 - e.offsetY;
        // The nearest distance along an axis is 0 when the seed lies within the rectangle's range.
        // For the range 10 to 20 and a seed at 4, nearX is 6 and farX is 16.
        const double nearX = std::max({0.0, x0 - x, x - x1});
        const double nearY = std::max({0.0, y0 - y, y - y1});
        const double farX = std::max(x - x0, x1 - x);
        const double farY = std::max(y - y0, y1 - y);
        const double nearest = nearX * nearX + nearY * nearY;
        const double farthest = farX * farX + farY * farY;
        leastFarthest = std::min(leastFarthest, farthest);
        examined.push_back({seed, nearest, farthest});
    }
}

// Returns the least farthest squared distance over the entries read, infinity if there are none.
// While it is infinite the distance test cannot stop the search, so empty buckets around a cell
// are passed over until a seed turns up or the grid ends.
double SeedGrid::examineNearbyBuckets(const CellRect& r,
                                      std::vector<SearchScratch::Examined>& examined) const {
    const std::int64_t bx0 = bucketColumn(r.x0, 0.0);
    const std::int64_t bx1 = bucketColumn(r.x1, 0.0);
    const std::int64_t by0 = bucketRow(r.y0, 0.0);
    const std::int64_t by1 = bucketRow(r.y1, 0.0);
    examined.clear();
    double leastFarthest = std::numeric_limits<double>::infinity();
    auto examine = [&](std::int64_t bx, std::int64_t by) {
        examineBucket(bx, by, r, examined, leastFarthest);
    };
    for (std::int64_t ring = 0;; ++ring) {
        const std::int64_t left = bx0 - ring;
        const std::int64_t right = bx1 + ring;
        const std::int64_t up = by0 - ring;
        const std::int64_t down = by1 + ring;
        const std::int64_t fromX = std::max<std::int64_t>(left, 0);
        const std::int64_t toX = std::min(right, bucketColumns_ - 1);
        if (ring == 0) {
            for (std::int64_t by = by0; by <= by1; ++by) {
                for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
                    examine(bx, by);
                }
            }
        } else {
            // The upper and lower rows include the ring's corners and the side columns below leave
            // them out, so no bucket is read twice and no entry is listed twice. Around a single
            // bucket, ring 1 is 3 + 3 + 2 = 8 buckets.
            if (up >= 0) {
                for (std::int64_t bx = fromX; bx <= toX; ++bx) {
                    examine(bx, up);
                }
            }
            if (down < bucketRows_) {
                for (std::int64_t bx = fromX; bx <= toX; ++bx) {
                    examine(bx, down);
                }
            }
            const std::int64_t fromY = std::max<std::int64_t>(up + 1, 0);
            const std::int64_t toY = std::min(down - 1, bucketRows_ - 1);
            for (std::int64_t by = fromY; by <= toY; ++by) {
                if (left >= 0) {
                    examine(left, by);
                }
                if (right < bucketColumns_) {
                    examine(right, by);
                }
            }
        }
        if (left <= 0 && up <= 0 && right >= bucketColumns_ - 1 && down >= bucketRows_ - 1) {
            break; // every bucket read
        }
        // With side 16 and a least farthest of 305, ring 1 gives 256 and the search goes on; ring
        // 2 gives 1024 and it stops. Ring 0 gives 0, so it never stops here.
        const double gap = static_cast<double>(ring) * bucketSide_;
        if (gap * gap > leastFarthest * kRingMargin) {
            break;
        }
    }
    return leastFarthest;
}

// Marks in scratch.dropped, place for place with kept, the entries that another one beats at all
// four vertices. bestKept is never marked, so at least one candidate remains.
void SeedGrid::dropBeatenEverywhere(const CellRect& r, std::size_t bestKept,
                                    SearchScratch& scratch) const {
    const std::vector<SearchScratch::Examined>& examined = scratch.examined;
    const std::vector<std::uint32_t>& kept = scratch.kept;
    std::vector<std::array<double, 4>>& atVertices = scratch.atVertices;
    atVertices.resize(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const GridEntry& e = entries_[examined[kept[k]].seed];
        const double dx0 = squared(e.x - (r.x0 - e.offsetX));
        const double dx1 = squared(e.x - (r.x1 - e.offsetX));
        const double dy0 = squared(e.y - (r.y0 - e.offsetY));
        const double dy1 = squared(e.y - (r.y1 - e.offsetY));
        atVertices[k] = {dx0 + dy0, dx1 + dy0, dx0 + dy1, dx1 + dy1};
    }
    auto beats = [&](std::size_t winner, std::size_t loser) {
        for (int v = 0; v < 4; ++v) {
            // All four vertices must be won by the margin. Entries at equal distances, such as
            // duplicate seeds, do not beat each other and both stay; otherwise each could remove
            // the other.
            if (!(atVertices[loser][v] > atVertices[winner][v] * kPruneMargin)) {
                return false;
            }
        }
        return true;
    };
    // First every seed against the one with the least farthest distance.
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
            // Entries already dropped can be passed over as winners: whatever beat them by the
            // margin at every vertex also beats all that they would beat.
            if (other != k && !dropped[other] && beats(other, k)) {
                dropped[k] = 1;
                break;
            }
        }
    }
}

} // namespace dappleorb::fastgrid
