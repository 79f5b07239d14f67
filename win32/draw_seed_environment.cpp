// Only in the test build: the seed from DAPPLEORB_TEST_SEED (decimal), from the clock without it.
#include "win32/draw_seed.h"

#include "render/random.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace dappleorb::win32 {

std::uint64_t drawSeedForRun() {
    const char* text = std::getenv("DAPPLEORB_TEST_SEED");
    if (text == nullptr || *text == '\0') {
        return RandomSource::clockSeed();
    }
    std::size_t used = 0;
    const unsigned long long seed = std::stoull(text, &used, 10);
    if (text[used] != '\0') {
        throw std::invalid_argument("DAPPLEORB_TEST_SEED is not a decimal number");
    }
    return seed;
}

} // namespace dappleorb::win32
