// The random source of the Draw command: a 64-bit Mersenne Twister, so that one 64-bit seed
// names the same picture on every platform.
#pragma once

#include <cstdint>
#include <random>

namespace dappleorb {

class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

    // A seed taken from the clock, for the window's one seeding per run.
    static std::uint64_t clockSeed();

    // Uniform in [0, 1): the top 53 bits of one output, scaled by 2^-53, exactly.
    double next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 engine_;
};

} // namespace dappleorb
