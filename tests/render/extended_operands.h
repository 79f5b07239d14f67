// Operands for checking the extended arithmetic: random ones from patterns that make ties, long
// carries, cancellation, denormals and overflow, and the special values. The tests against MPFR
// and the recorder of results for another machine's check draw them alike.
#pragma once

#include "render/extended.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace dappleorb::operands {

inline constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
inline constexpr std::int32_t kDenormalBottom = kExtendedMinExponent - 63; // exponent of 2^-16445

inline Extended make(bool negative, std::int32_t exponent, std::uint64_t significand) {
    return Extended::fromParts({ExtendedClass::Normal, negative, exponent, significand});
}

inline const Extended kPlusZero = Extended::fromInt(0);
inline const Extended kMinusZero = -Extended::fromInt(0);
inline const Extended kInfinity = Extended::fromParts({ExtendedClass::Infinite, false, 0, 0});
inline const Extended kNotANumber = Extended::fromParts({ExtendedClass::NotANumber, false, 0, 0});
inline const Extended kLargest = make(false, kExtendedMaxExponent, kAllOnes);
inline const Extended kSmallestNormal = make(false, kExtendedMinExponent, kTop);
inline const Extended kSmallestDenormal = make(false, kDenormalBottom, kTop);
inline const Extended kLargestDenormal = make(false, kExtendedMinExponent - 1, kAllOnes << 1);

class OperandSource {
  public:
    explicit OperandSource(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }
    bool coin() { return (random_() & 1) != 0; }
    std::int64_t between(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
    }

    // A significand with bit 63 set. Uniform bits rarely make ties or long carries, so most
    // come from patterns: runs of ones and zeros, a few scattered bits, values next to 2^63
    // and to 2^64.
    std::uint64_t significand() {
        switch (between(0, 5)) {
        case 0:
        case 1:
            return bits() | kTop;
        case 2: {
            std::uint64_t value = 0;
            int position = 64;
            bool ones = true;
            while (position > 0) {
                const int run = static_cast<int>(between(1, std::min(position, 24)));
                position -= run;
                if (ones) {
                    value |= ((std::uint64_t{1} << run) - 1) << position;
                }
                ones = !ones;
            }
            return value | kTop;
        }
        case 3: {
            std::uint64_t value = kTop;
            for (auto n = between(0, 3); n > 0; --n) {
                value |= std::uint64_t{1} << between(0, 62);
            }
            return value;
        }
        case 4:
            return kAllOnes - (bits() >> between(1, 63));
        default:
            return kTop + (bits() >> between(1, 63));
        }
    }

    // Exponents over the whole range, denormals included, or a narrow band around 1, or close
    // to either end of the range.
    std::int32_t exponent() {
        switch (between(0, 4)) {
        case 0:
            return static_cast<std::int32_t>(between(kDenormalBottom, kExtendedMaxExponent));
        case 1:
        case 2:
            return static_cast<std::int32_t>(between(-70, 70));
        case 3:
            return static_cast<std::int32_t>(between(kDenormalBottom, kExtendedMinExponent + 70));
        default:
            return static_cast<std::int32_t>(
                between(kExtendedMaxExponent - 70, kExtendedMaxExponent));
        }
    }

    Extended finite() { return make(coin(), exponent(), significand()); }

    // A finite value at the given exponent, or nearby, of random sign; exponents below the
    // normal range round to the denormal precision.
    Extended near(std::int64_t exponent) {
        const std::int64_t clamped =
            std::clamp<std::int64_t>(exponent, kDenormalBottom - 2, kExtendedMaxExponent);
        return make(coin(), static_cast<std::int32_t>(clamped), significand());
    }

    // Two operands for a sum or a difference.
    std::pair<Extended, Extended> sumOperands() {
        const Extended a = finite();
        // Mostly close exponents, where alignment, cancellation and carries happen; sometimes
        // far apart, where one operand is only a sticky tail; sometimes anything.
        std::int64_t distance = 0;
        switch (between(0, 3)) {
        case 0:
            distance = between(0, 2);
            break;
        case 1:
            distance = between(0, 70);
            break;
        case 2:
            distance = between(60, 200);
            break;
        default:
            distance = between(-40000, 40000);
            break;
        }
        const Extended b = near(a.parts().exponent - distance);
        return {a, b};
    }

    // Two operands for a product.
    std::pair<Extended, Extended> productOperands() {
        const Extended a = finite();
        std::int64_t target = 0; // the exponent the product should come out near
        switch (between(0, 3)) {
        case 0:
            target = between(-70, 70);
            break;
        case 1:
            target = between(kDenormalBottom - 3, kExtendedMinExponent + 3); // denormal results
            break;
        case 2:
            target = between(kExtendedMaxExponent - 3, kExtendedMaxExponent + 2); // overflow
            break;
        default:
            target = between(-40000, 40000);
            break;
        }
        const Extended b = near(target - a.parts().exponent);
        return {a, b};
    }

  private:
    std::mt19937_64 random_;
};

// Every value the special cases are made of, with its negation.
inline std::vector<Extended> specialValues() {
    const std::vector<Extended> positive{
        kPlusZero,
        kSmallestDenormal,
        make(false, kDenormalBottom + 1, kTop | (kTop >> 1)), // 3 * 2^-16445
        kLargestDenormal,
        kSmallestNormal,
        make(false, kExtendedMinExponent, kTop | 1),
        make(false, -64, kTop), // half an ulp of 1
        make(false, -1, kTop),
        Extended::fromInt(1),
        make(false, 0, kTop | 1),
        make(false, 0, kAllOnes),
        Extended::fromInt(2),
        Extended::fromDouble(2.5),
        make(false, 62, kAllOnes),
        make(false, kExtendedMaxExponent - 1, kAllOnes),
        make(false, kExtendedMaxExponent, kTop),
        kLargest,
        kInfinity,
    };
    std::vector<Extended> values;
    for (const Extended& value : positive) {
        values.push_back(value);
        values.push_back(-value);
    }
    values.push_back(kNotANumber);
    return values;
}

} // namespace dappleorb::operands
