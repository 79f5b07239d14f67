#include "win32/draw_seed.h"

#include "render/random.h"

namespace dappleorb::win32 {

std::uint64_t drawSeedForRun() {
    return RandomSource::clockSeed();
}

} // namespace dappleorb::win32
