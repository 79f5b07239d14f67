#include "draw_seed.h"

#include "random.h"

namespace dappleorb::win32 {

std::uint64_t drawSeedForRun() {
    return RandomSource::clockSeed();
}

} // namespace dappleorb::win32
