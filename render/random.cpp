#include "render/random.h"

#include <chrono>

namespace dappleorb {

std::uint64_t RandomSource::clockSeed() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace dappleorb
