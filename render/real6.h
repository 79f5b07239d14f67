// The six-byte real in which the Draw command stores its values.
//
// Byte 0 is the exponent e with bias 129 (0 means zero whatever the other bytes hold); bytes 1
// to 5 hold 39 fraction bits under a hidden leading one, lowest first; bit 7 of byte 5 is the
// sign. The value is (-1)^sign * 2^(e - 129) * (1 + fraction / 2^39).
#pragma once

#include "render/extended.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace dappleorb {

// The failure of a store whose value is too large for the format, or not a number.
class FloatingPointOverflow : public std::runtime_error {
  public:
    FloatingPointOverflow() : std::runtime_error("Floating point overflow") {}
};

struct Real6 {
    std::array<std::uint8_t, 6> bytes{};

    std::uint8_t exponentByte() const { return bytes[0]; }
    bool isZero() const { return bytes[0] == 0; }
    bool isNegative() const { return (bytes[5] & 0x80) != 0; }

    // Exponent byte over the 39 fraction bits: for values that are not negative this key orders
    // exactly like the values themselves, zero (any bytes with e = 0) lowest.
    std::uint64_t magnitudeKey() const;

    friend bool operator==(const Real6&, const Real6&) = default;
};

// 32767.0: the bytes 8F 00 00 00 FE 7F.
inline constexpr Real6 kReal6Max32767{{0x8F, 0x00, 0x00, 0x00, 0xFE, 0x7F}};

// Exact expansion to extended.
Extended load(const Real6& value);

// Exact conversion to double (40 significant bits fit in 53).
double toDouble(const Real6& value);

// Rounds the value to 40 significant bits with halves away from zero and stores it. Magnitudes
// that round below 2^-128 store as zero. Throws FloatingPointOverflow, leaving target as it was,
// for magnitudes that round to 2^127 or more, infinities and not-a-numbers.
void store(Real6& target, Extended value);

// store() into a fresh Real6.
Real6 toReal6(Extended value);

} // namespace dappleorb
