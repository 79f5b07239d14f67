// The fast engine's seed grid: the seeds sorted into square buckets, and the search that finds,
// for a rectangle of corners, the few seeds that can be nearest to one of them (sections 4 a to
// c of the proof in draw_fast_bounds.h). Internal to the engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dappleorb::fastgrid {

// The real rectangle spanned by a cell's corners.
struct CellRect {
    double x0, x1, y0, y1;
};

// Working memory of one search, reused from cell to cell.
struct SearchScratch {
    struct Examined {
        std::uint32_t seed;
        double nearest;  // squared distance to the nearest point of the rectangle
        double farthest; // squared distance to its farthest point
    };
    std::vector<Examined> examined;
    std::vector<std::array<double, 4>> atVertices;
    std::vector<std::uint32_t> kept;
    std::vector<char> dropped;
};

// An entry of the grid: a seed at (x, y), placed at (x + offsetX, y + offsetY). The offsets are
// 0 in a plain picture; in a tileable one an entry with offsets is a copy of a seed one width or
// height away, and every distance to it is formed as the seed's own against the corner shifted
// the other way, (X - offsetX, Y - offsetY), a whole number below 2^32 in magnitude.
struct GridEntry {
    double x = 0.0;
    double y = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

class SeedGrid {
  public:
    SeedGrid() = default;
    // Seeds at (seedX[i], seedY[i]), each coordinate below 2^62 in magnitude, over a picture of
    // width x height pixels; buckets of about one seed each.
    SeedGrid(std::vector<double> seedX, std::vector<double> seedY, std::int32_t width,
             std::int32_t height);
    // The seeds of a tileable picture, already in it (0 <= x < width, 0 <= y < height), and
    // their copies one width and one height away that can be nearest to a corner of the picture:
    // along each axis the copy to the right (below) of a seed in the first half, to the left
    // (above) of one in the second. The buckets reach half a picture beyond each edge.
    static SeedGrid tileable(const std::vector<double>& seedX, const std::vector<double>& seedY,
                             std::int32_t width, std::int32_t height);

    const GridEntry& entry(std::uint32_t index) const { return entries_[index]; }
    // The job's seed that the entry stands for.
    std::uint32_t seedOf(std::uint32_t index) const { return seedOf_[index]; }
    bool hasCopies() const { return hasCopies_; }

    // Appends to candidates the entries that can be nearest to some corner in the rectangle: at
    // each corner one of them has the least extended squared distance of all entries. The entry
    // with the least farthest distance comes first; none when there are no seeds.
    void findCandidates(const CellRect& rect, SearchScratch& scratch,
                        std::vector<std::uint32_t>& candidates) const;

  private:
    void sortIntoBuckets(std::int32_t width, std::int32_t height, std::size_t seedCount,
                         std::int64_t extraColumns, std::int64_t extraRows);
    std::int64_t bucketColumn(double x, double offset) const;
    std::int64_t bucketRow(double y, double offset) const;
    // The search's steps: the buckets in rings around the rectangle's until no seed farther
    // out can be nearest (returning the least farthest distance examined), one bucket's
    // entries, and the dominance passes over the kept entries that set scratch.dropped.
    double examineNearbyBuckets(const CellRect& rect,
                                std::vector<SearchScratch::Examined>& examined) const;
    void examineBucket(std::int64_t bx, std::int64_t by, const CellRect& rect,
                       std::vector<SearchScratch::Examined>& examined, double& leastFarthest) const;
    void dropBeatenEverywhere(const CellRect& rect, std::size_t bestKept,
                              SearchScratch& scratch) const;

    std::vector<GridEntry> entries_;
    std::vector<std::uint32_t> seedOf_;
    bool hasCopies_ = false;
    double bucketSide_ = 1.0;
    // Buckets to the left of and above the picture: the grid's first bucket starts at
    // -originColumns_ * side, a whole number of buckets out, so that bucket edges stay exact.
    std::int64_t originColumns_ = 0;
    std::int64_t originRows_ = 0;
    std::int64_t bucketColumns_ = 1;
    std::int64_t bucketRows_ = 1;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<std::uint32_t> bucketSeeds_;
};

} // namespace dappleorb::fastgrid
