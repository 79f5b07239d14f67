// The rules every Draw engine follows: which regions a job can paint, what the progress bar is
// told, and how the seeds of a Draw are placed.
#include "render/draw.h"

#include "render/extended_mode.h"

#include <algorithm>
#include <utility>

namespace dappleorb {

namespace {

// How far out a tileable job's region may lie, so that its coordinates stay far from overflow.
constexpr std::int64_t kFarthestRegion = std::int64_t{1} << 62;

// The walk asks the bar for a new position after every this many blocks, and each request is
// the held position advanced by as many.
constexpr std::int64_t kBlocksPerRequest = 10;

} // namespace

PictureRegion wholePicture(std::int32_t width, std::int32_t height) {
    return PictureRegion{0, 0, width, height};
}

RegionFault regionFault(const DrawJob& job, std::int32_t width, std::int32_t height,
                        const PictureRegion& region) {
    if (job.step < 1) {
        return RegionFault::stepBelowOne;
    }
    if (width < 0 || height < 0) {
        return RegionFault::negativeSize;
    }
    if (region.width < 0 || region.height < 0) {
        return RegionFault::negativeRegionSize;
    }
    const bool empty = region.width == 0 || region.height == 0;
    if (job.tileable) {
        if (width % job.step != 0 || height % job.step != 0) {
            return RegionFault::tileableSidesNotMultiplesOfStep;
        }
        if (!empty && (width == 0 || height == 0)) {
            return RegionFault::emptyTileablePicture;
        }
        if (region.left < -kFarthestRegion || region.left > kFarthestRegion ||
            region.top < -kFarthestRegion || region.top > kFarthestRegion) {
            return RegionFault::regionTooFarOut;
        }
        return RegionFault::none;
    }
    if (region.left < 0 || region.top < 0 || region.left > width - std::int64_t{region.width} ||
        region.top > height - std::int64_t{region.height}) {
        return RegionFault::regionLeavesPicture;
    }
    return RegionFault::none;
}

std::string regionProblem(const DrawJob& job, std::int32_t width, std::int32_t height,
                          const PictureRegion& region) {
    switch (regionFault(job, width, height, region)) {
    case RegionFault::none:
        return {};
    case RegionFault::stepBelowOne:
        return "the block side must be at least 1";
    case RegionFault::negativeSize:
        return "picture size must not be negative";
    case RegionFault::negativeRegionSize:
        return "the region's size must not be negative";
    case RegionFault::tileableSidesNotMultiplesOfStep:
        return "a tileable picture's width and height must be multiples of the block side";
    case RegionFault::emptyTileablePicture:
        return "an empty tileable picture has no region to show";
    case RegionFault::regionTooFarOut:
        return "the region lies too far out (beyond 2^62)";
    case RegionFault::regionLeavesPicture:
        return "the region leaves the picture";
    }
    return "the region cannot be painted";
}

std::optional<UnreachableSeed> firstUnreachableSeed(std::span<const SeedPoint> seeds,
                                                    std::int32_t width, std::int32_t height,
                                                    std::int32_t step) {
    const ExtendedModeScope mode;
    // Each rounded step of the distance grows with |seed - corner|, so the farthest corners,
    // those of the picture's outer blocks, are the only ones that can overflow.
    const std::int32_t lastX = (width - 1) / step * step;
    const std::int32_t lastY = (height - 1) / step * step;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{lastX, 0}, std::pair{0, lastY}, std::pair{lastX, lastY}}) {
            try {
                storedDistance(seeds[i], Extended::fromInt(x), Extended::fromInt(y));
            } catch (const FloatingPointOverflow&) {
                return UnreachableSeed{i, x, y};
            }
        }
    }
    return std::nullopt;
}

std::int64_t progressMaximum(std::int32_t width, std::int32_t height, std::int32_t step) {
    return static_cast<std::int64_t>(width / step) * static_cast<std::int64_t>(height / step);
}

std::int64_t beginProgress(DrawProgress* progress, std::int32_t width, std::int32_t height,
                           std::int32_t step) {
    const std::int64_t maximum = progressMaximum(width, height, step);
    if (progress) {
        progress->setPosition(0);
        progress->setMaximum(maximum);
    }
    return maximum;
}

bool asksForProgressAfter(std::int64_t blocks) {
    return blocks % kBlocksPerRequest == 0;
}

std::int64_t progressAfter(std::int64_t blocks, std::int64_t maximum) {
    return std::min(kBlocksPerRequest * (blocks / kBlocksPerRequest), maximum + kBlocksPerRequest);
}

std::int64_t blockCount(std::int32_t width, std::int32_t height, std::int32_t step) {
    const auto columns = (static_cast<std::int64_t>(width) + step - 1) / step;
    const auto rows = (static_cast<std::int64_t>(height) + step - 1) / step;
    return columns * rows;
}

SeedPoint seedAt(Extended x, Extended y) {
    SeedPoint seed;
    store(seed.x, x);
    store(seed.y, y);
    return seed;
}

std::vector<SeedPoint> placeSeeds(RandomSource& random, std::int32_t count, std::int32_t width,
                                  std::int32_t height) {
    std::vector<SeedPoint> seeds(static_cast<std::size_t>(std::max(count, 0)));
    const Extended w = Extended::fromInt(width);
    const Extended h = Extended::fromInt(height);
    for (auto& seed : seeds) {
        store(seed.x, Extended::fromDouble(random.next()) * w);
        store(seed.y, Extended::fromDouble(random.next()) * h);
    }
    return seeds;
}

DrawJob prepareDraw(std::int32_t width, std::int32_t height, std::int32_t step,
                    std::int32_t seedCount, const ChannelPositions& channels,
                    RandomSource& random) {
    const ExtendedModeScope mode;
    DrawJob job;
    job.coefficients = deriveCoefficients(channels);
    job.step = step;
    job.seeds = placeSeeds(random, seedCount, width, height);
    return job;
}

DrawJob jobFromSeed(std::int32_t width, std::int32_t height, std::int32_t step,
                    std::int32_t seedCount, const ChannelPositions& channels, std::uint64_t seed,
                    bool tileable) {
    RandomSource random(seed);
    DrawJob job = prepareDraw(width, height, step, seedCount, channels, random);
    job.tileable = tileable;
    return job;
}

} // namespace dappleorb
