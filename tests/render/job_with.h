// Draw jobs made up in the tests from a block side, seeds and channel positions (by default the
// window's first ones).
#pragma once

#include "draw.h"

#include <utility>
#include <vector>

namespace dappleorb::testing {

inline DrawJob jobWith(std::int32_t step, std::vector<SeedPoint> seeds,
                       ChannelPositions channels = {1, 4, 2}) {
    DrawJob job;
    job.step = step;
    job.coefficients = deriveCoefficients(channels);
    job.seeds = std::move(seeds);
    return job;
}

} // namespace dappleorb::testing
