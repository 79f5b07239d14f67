#include "render/draw.h"

#include "render/extended_mode.h"
#include "render/region.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace dappleorb {

namespace {

Real6 coordinateInPicture(const Real6& coordinate, std::int32_t side) {
    const double value = toDouble(coordinate);
    // An empty picture has nothing to bring a seed into.
    if (side < 1 || (value >= 0.0 && value < static_cast<double>(side))) {
        return coordinate;
    }
    // The remainder of doubles is exact; with the sign of the coordinate it lies in (-s, s).
    const double rest = std::fmod(value, static_cast<double>(side));
    const Real6 shifted = rest >= 0.0
                              ? toReal6(Extended::fromDouble(rest))
                              : toReal6(Extended::fromInt(side) + Extended::fromDouble(rest));
    return shifted == toReal6(Extended::fromInt(side)) ? Real6{} : shifted;
}

// The corner of the seed's nearest copy along one axis, as the copy's offset taken off the
// corner: the copy one side to the right is nearer exactly when the seed lies more than half the
// side to the left of the corner, and so on the other side. Exact: half-integers below 2^32.
std::int64_t nearestCopyCorner(double seed, std::int32_t corner, std::int32_t side) {
    const double half = static_cast<double>(side) / 2.0;
    if (seed < static_cast<double>(corner) - half) {
        return std::int64_t{corner} - side;
    }
    if (seed > static_cast<double>(corner) + half) {
        return std::int64_t{corner} + side;
    }
    return corner;
}

// The colour of a block corner of the picture, for plain and tileable jobs alike.
class ReferenceMeasure {
  public:
    ReferenceMeasure(const DrawJob& job, std::int32_t width, std::int32_t height)
        : job_(job), width_(width), height_(height) {
        if (job.tileable) {
            wrapped_.reserve(job.seeds.size());
            for (const SeedPoint& seed : job.seeds) {
                wrapped_.push_back(seedInPicture(seed, width, height));
            }
        }
    }

    ColourValue colourAt(std::int32_t x, std::int32_t y) const {
        const Real6 minDist = job_.tileable ? minDistTileable(x, y, wrapped_, width_, height_)
                                            : minDistReference(x, y, job_.seeds);
        return blockColour(minDist, job_.coefficients);
    }

  private:
    const DrawJob& job_;
    std::int32_t width_;
    std::int32_t height_;
    std::vector<SeedPoint> wrapped_;
};

} // namespace

SeedPoint seedInPicture(const SeedPoint& seed, std::int32_t width, std::int32_t height) {
    const ExtendedModeScope mode;
    return SeedPoint{coordinateInPicture(seed.x, width), coordinateInPicture(seed.y, height)};
}

Real6 minDistTileable(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seedsInPicture,
                      std::int32_t width, std::int32_t height) {
    Real6 minDist = kReal6Max32767;
    for (const SeedPoint& seed : seedsInPicture) {
        const Real6 d =
            storedDistance(seed, Extended::fromInt(nearestCopyCorner(toDouble(seed.x), x, width)),
                           Extended::fromInt(nearestCopyCorner(toDouble(seed.y), y, height)));
        if (load(d) < load(minDist)) {
            minDist = d;
        }
    }
    return minDist;
}

Real6 minDistReference(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seeds) {
    Real6 minDist = kReal6Max32767;
    const Extended cornerX = Extended::fromInt(x);
    const Extended cornerY = Extended::fromInt(y);
    for (const SeedPoint& seed : seeds) {
        const Real6 d = storedDistance(seed, cornerX, cornerY);
        if (load(d) < load(minDist)) {
            minDist = d;
        }
    }
    return minDist;
}

void drawReference(const DrawJob& job, Picture& picture, DrawProgress* progress) {
    const ExtendedModeScope mode;
    const std::int32_t width = picture.width();
    const std::int32_t height = picture.height();
    const std::int32_t step = job.step;
    if (const std::string problem = regionProblem(job, width, height, wholePicture(width, height));
        !problem.empty()) {
        throw std::invalid_argument(problem);
    }
    const ReferenceMeasure measure(job, width, height);
    const std::int64_t maximum = beginProgress(progress, width, height, step);

    std::int64_t blocksPainted = 0;
    for (std::int64_t x = 0; x < width; x += step) {
        for (std::int64_t y = 0; y < height; y += step) {
            const auto cornerX = static_cast<std::int32_t>(x);
            const auto cornerY = static_cast<std::int32_t>(y);
            const ColourValue colour = measure.colourAt(cornerX, cornerY);
            if (step > 1) {
                picture.fillRect(cornerX, cornerY, cornerX + step, cornerY + step, colour);
            } else {
                picture.setPixel(cornerX, cornerY, colour);
            }
            ++blocksPainted;
            if (progress && asksForProgressAfter(blocksPainted)) {
                progress->setPosition(progressAfter(blocksPainted, maximum));
            }
        }
    }
}

void drawReferenceBand(const DrawJob& job, std::int32_t width, std::int32_t height,
                       std::int32_t top, std::int32_t bottom, ColourValue* out) {
    if (job.step < 1 || top < 0 || bottom > height || top > bottom) {
        throw std::invalid_argument("band outside the picture");
    }
    drawReferenceRegion(job, width, height, PictureRegion{0, top, width, bottom - top}, out);
}

void drawReferenceRegion(const DrawJob& job, std::int32_t width, std::int32_t height,
                         const PictureRegion& region, ColourValue* out) {
    const ExtendedModeScope mode;
    const std::int32_t step = job.step;
    std::vector<ColourValue> rowColours;
    region::paintRegion(
        job, width, height, region, out,
        [&, measure = std::optional<ReferenceMeasure>()](
            const region::InsideRect& rect, ColourValue* at, std::size_t stride) mutable {
            if (!measure) {
                measure.emplace(job, width, height);
            }
            rowColours.resize(static_cast<std::size_t>(rect.right - rect.left));
            std::int32_t cornerY = -1;
            for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
                const std::int32_t rowCorner = y - y % step;
                if (rowCorner != cornerY) {
                    cornerY = rowCorner;
                    for (std::int64_t x = rect.left; x < rect.right;) {
                        const auto cornerX = static_cast<std::int32_t>(x - x % step);
                        const ColourValue colour = measure->colourAt(cornerX, cornerY);
                        const std::int64_t end =
                            std::min<std::int64_t>(cornerX + std::int64_t{step}, rect.right);
                        std::fill(rowColours.begin() + (x - rect.left),
                                  rowColours.begin() + (end - rect.left), colour);
                        x = end;
                    }
                }
                std::copy(rowColours.begin(), rowColours.end(),
                          at + static_cast<std::size_t>(y - rect.top) * stride);
            }
        });
}

} // namespace dappleorb
