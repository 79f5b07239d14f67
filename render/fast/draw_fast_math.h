// Small arithmetic that the fast engine's parts share.
#pragma once

#include <cstdint>

namespace dappleorb::fastmath {

// a / b rounded up, for a >= 0 and b > 0.
constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

constexpr double squared(double a) {
    return a * a;
}

} // namespace dappleorb::fastmath
