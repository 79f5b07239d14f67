#include "draw.h"

#include "extended_mode.h"

#include <algorithm>
#include <stdexcept>

namespace dappleorb {

std::int64_t progressMaximum(std::int32_t width, std::int32_t height, std::int32_t step) {
    return static_cast<std::int64_t>(width / step) * static_cast<std::int64_t>(height / step);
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

Real6 minDistReference(std::int32_t x, std::int32_t y, std::span<const SeedPoint> seeds) {
    Real6 minDist = kReal6Max32767;
    const Extended cornerX = Extended::fromInt(x);
    const Extended cornerY = Extended::fromInt(y);
    for (const SeedPoint& seed : seeds) {
        const Extended dx = load(seed.x) - cornerX;
        const Extended t = dx * dx;
        const Extended dy = load(seed.y) - cornerY;
        Real6 d;
        store(d, sqrt(dy * dy + t));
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
    if (step < 1) {
        throw std::invalid_argument("the block side must be at least 1");
    }
    const std::int64_t maximum = progressMaximum(width, height, step);
    std::int64_t heldPosition = 0;
    if (progress) {
        progress->setPosition(0);
        progress->setMaximum(maximum);
    }

    std::int64_t blocksPainted = 0;
    for (std::int64_t x = 0; x < width; x += step) {
        for (std::int64_t y = 0; y < height; y += step) {
            const auto cornerX = static_cast<std::int32_t>(x);
            const auto cornerY = static_cast<std::int32_t>(y);
            const Real6 minDist = minDistReference(cornerX, cornerY, job.seeds);
            const TColor colour = blockColour(minDist, job.coefficients);
            if (step > 1) {
                picture.fillRect(cornerX, cornerY, cornerX + step, cornerY + step, colour);
            } else {
                picture.setPixel(cornerX, cornerY, colour);
            }
            ++blocksPainted;
            if (blocksPainted % 10 == 0 && progress) {
                const std::int64_t requested = heldPosition + 10;
                progress->setPosition(requested);
                heldPosition = std::clamp<std::int64_t>(requested, 0, maximum);
            }
        }
    }
}

void drawReferenceBand(const DrawJob& job, std::int32_t width, std::int32_t height,
                       std::int32_t top, std::int32_t bottom, TColor* out) {
    const ExtendedModeScope mode;
    const std::int32_t step = job.step;
    if (step < 1 || top < 0 || bottom > height || top > bottom) {
        throw std::invalid_argument("band outside the picture");
    }
    std::vector<TColor> columnColours(static_cast<std::size_t>(width));
    std::int32_t cornerY = -1;
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::int32_t rowCorner = y - y % step;
        if (rowCorner != cornerY) {
            cornerY = rowCorner;
            for (std::int64_t x = 0; x < width; x += step) {
                const auto cornerX = static_cast<std::int32_t>(x);
                const TColor colour =
                    blockColour(minDistReference(cornerX, cornerY, job.seeds), job.coefficients);
                const auto end = std::min<std::int64_t>(x + step, width);
                std::fill(columnColours.begin() + x, columnColours.begin() + end, colour);
            }
        }
        std::copy(columnColours.begin(), columnColours.end(),
                  out + static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width));
    }
}

} // namespace dappleorb
