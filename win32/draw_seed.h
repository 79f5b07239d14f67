// The seed of the Draw command's random source, taken once per run when the window is made.
#pragma once

#include <cstdint>

namespace dappleorb::win32 {

// The shipped program seeds from the clock. The test build of the same window takes the seed
// from its environment instead, so that its pictures can be painted again.
std::uint64_t drawSeedForRun();

} // namespace dappleorb::win32
