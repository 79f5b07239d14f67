// The software extended real: the 80-bit format's arithmetic done with 64-bit integers, for
// platforms whose long double is not that format. Each operation forms its exact result (or one
// that rounds the same way) and rounds it once, to nearest, ties to even, with gradual underflow
// to the format's denormals and overflow to infinity, just as the x87 unit does at 64-bit
// precision with every exception masked.
#include "render/extended.h"

#if !DAPPLEORB_EXTENDED_NATIVE

#include "render/bit_copy.h"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace dappleorb {

namespace {

// Magnitudes are ordered by kind first: zero, then the finite values, then infinity.
static_assert(ExtendedClass::Zero < ExtendedClass::Normal &&
              ExtendedClass::Normal < ExtendedClass::Infinite);

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr std::int64_t kIntegerIndefinite = std::numeric_limits<std::int64_t>::min();

// An unsigned 128-bit integer, hi:lo. Written with 64-bit halves only, so that every compiler
// runs the same code.
struct Wide {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

bool isZero(Wide x) {
    return (x.hi | x.lo) == 0;
}

bool lessThan(Wide a, Wide b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

// a + b; carryOut tells whether the sum ran past 2^128.
Wide addWide(Wide a, Wide b, bool& carryOut) {
    Wide sum;
    sum.lo = a.lo + b.lo;
    const std::uint64_t carry = sum.lo < a.lo ? 1 : 0;
    sum.hi = a.hi + b.hi + carry;
    carryOut = sum.hi < a.hi || (sum.hi == a.hi && carry != 0);
    return sum;
}

// a - b, for a >= b.
Wide subtractWide(Wide a, Wide b) {
    Wide difference;
    difference.lo = a.lo - b.lo;
    difference.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return difference;
}

// The full product of two 64-bit integers, from four 32 x 32 bit partial products.
Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    Wide product;
    product.lo = (middle << 32) | (lowLow & 0xFFFFFFFFu);
    product.hi = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    return product;
}

int countLeadingZeros(Wide x) {
    return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

// x << count, for count from 0 to 127.
Wide shiftLeft(Wide x, int count) {
    if (count == 0) {
        return x;
    }
    if (count >= 64) {
        return Wide{x.lo << (count - 64), 0};
    }
    return Wide{(x.hi << count) | (x.lo >> (64 - count)), x.lo << count};
}

// x >> count with every bit shifted out ORed into the lowest bit that stays, so that a value
// with a nonzero tail never looks like one without (nor like an exact half) when it is rounded.
Wide shiftRightSticky(Wide x, std::int64_t count) {
    if (count <= 0) {
        return x;
    }
    if (count < 64) {
        const int n = static_cast<int>(count);
        const std::uint64_t lost = x.lo << (64 - n);
        return Wide{x.hi >> n, (x.hi << (64 - n)) | (x.lo >> n) | (lost != 0 ? 1 : 0)};
    }
    if (count == 64) {
        return Wide{0, x.hi | (x.lo != 0 ? 1 : 0)};
    }
    if (count < 128) {
        const int n = static_cast<int>(count) - 64;
        const std::uint64_t lost = (x.hi << (64 - n)) | x.lo;
        return Wide{0, (x.hi >> n) | (lost != 0 ? 1 : 0)};
    }
    return Wide{0, isZero(x) ? 0u : 1u};
}

// An approximation of x, for starting the square root.
double approximate(Wide x) {
    return static_cast<double>(x.hi) * 0x1.0p64 + static_cast<double>(x.lo);
}

} // namespace

// The arithmetic itself, with access to the representation.
struct SoftExtended {
    static Extended make(ExtendedClass kind, bool negative, std::int32_t exponent = 0,
                         std::uint64_t significand = 0) {
        Extended result;
        result.parts_.kind = kind;
        result.parts_.negative = negative;
        result.parts_.exponent = exponent;
        result.parts_.significand = significand;
        return result;
    }
    // A value already in the normalised form.
    static Extended canonical(const ExtendedParts& parts) {
        Extended result;
        result.parts_ = parts;
        return result;
    }
    static Extended zero(bool negative) { return make(ExtendedClass::Zero, negative); }
    static Extended infinity(bool negative) { return make(ExtendedClass::Infinite, negative); }
    static Extended notANumber() { return make(ExtendedClass::NotANumber, false); }

    // Rounds (sig.hi + sig.lo / 2^64) * 2^(exponent - 63), with bit 63 of sig.hi set, once to
    // the nearest extended value, ties to even: to 64 significant bits in the normal range, to
    // the fixed step 2^-16445 of the denormals below it. Too large a result becomes infinity.
    static Extended roundAndPack(bool negative, std::int64_t exponent, Wide sig) {
        if (exponent < kExtendedMinExponent) {
            sig = shiftRightSticky(sig, kExtendedMinExponent - exponent);
            exponent = kExtendedMinExponent;
        }
        if (sig.lo > kLeadingBit || (sig.lo == kLeadingBit && (sig.hi & 1) != 0)) {
            ++sig.hi;
            if (sig.hi == 0) { // carried out of the top: 1.000... one binade up
                sig.hi = kLeadingBit;
                ++exponent;
            }
        }
        if (sig.hi == 0) {
            return zero(negative);
        }
        // A denormal result (or one that rounded up to the smallest normal) gets normalised.
        const int leadingZeros = std::countl_zero(sig.hi);
        if (exponent > kExtendedMaxExponent) {
            return infinity(negative);
        }
        return make(ExtendedClass::Normal, negative,
                    static_cast<std::int32_t>(exponent - leadingZeros), sig.hi << leadingZeros);
    }

    // |a| < |b| for any two values but not-a-number: zero below normal below infinite.
    static bool magnitudeLess(const ExtendedParts& a, const ExtendedParts& b) {
        if (a.kind != b.kind) {
            return a.kind < b.kind;
        }
        if (a.kind != ExtendedClass::Normal) {
            return false;
        }
        return a.exponent < b.exponent ||
               (a.exponent == b.exponent && a.significand < b.significand);
    }

    // a + b with a's sign taken as aNegative and b's as bNegative, rounded once to nearest even.
    // Both the sum and the difference come here.
    static Extended add(ExtendedParts a, bool aNegative, ExtendedParts b, bool bNegative) {
        a.negative = aNegative;
        b.negative = bNegative;
        if (a.kind == ExtendedClass::NotANumber || b.kind == ExtendedClass::NotANumber) {
            return notANumber();
        }
        if (a.kind == ExtendedClass::Infinite || b.kind == ExtendedClass::Infinite) {
            if (a.kind == ExtendedClass::Infinite && b.kind == ExtendedClass::Infinite &&
                a.negative != b.negative) {
                return notANumber(); // inf - inf
            }
            return infinity(a.kind == ExtendedClass::Infinite ? a.negative : b.negative);
        }
        if (a.kind == ExtendedClass::Zero && b.kind == ExtendedClass::Zero) {
            // -0 only from two negative zeros; +0 + -0 is +0 when rounding to nearest.
            return zero(a.negative && b.negative);
        }
        if (b.kind == ExtendedClass::Zero) {
            return canonical(a);
        }
        if (a.kind == ExtendedClass::Zero) {
            return canonical(b);
        }

        if (magnitudeLess(a, b)) {
            std::swap(a, b);
        }
        // Align b below a. Bits shifted out past 128 only matter as a nonzero tail; 64 guard
        // bits keep that tail far below the rounding position, even after the one-bit
        // normalisation a difference can need once the operands are that far apart.
        const Wide larger{a.significand, 0};
        const Wide smaller =
            shiftRightSticky(Wide{b.significand, 0}, std::int64_t{a.exponent} - b.exponent);
        std::int64_t exponent = a.exponent;
        Wide result;
        if (a.negative == b.negative) {
            bool carry = false;
            result = addWide(larger, smaller, carry);
            if (carry) {
                result = shiftRightSticky(result, 1);
                result.hi |= kLeadingBit;
                ++exponent;
            }
        } else {
            result = subtractWide(larger, smaller);
            if (isZero(result)) {
                return zero(false); // x - x is +0 when rounding to nearest
            }
            const int shift = countLeadingZeros(result);
            result = shiftLeft(result, shift);
            exponent -= shift;
        }
        return roundAndPack(a.negative, exponent, result);
    }

    // a * b, rounded once to nearest even. The 128-bit product of the significands is exact.
    static Extended multiply(const ExtendedParts& a, const ExtendedParts& b) {
        const bool negative = a.negative != b.negative;
        if (a.kind == ExtendedClass::NotANumber || b.kind == ExtendedClass::NotANumber) {
            return notANumber();
        }
        if (a.kind == ExtendedClass::Infinite || b.kind == ExtendedClass::Infinite) {
            if (a.kind == ExtendedClass::Zero || b.kind == ExtendedClass::Zero) {
                return notANumber(); // 0 * inf
            }
            return infinity(negative);
        }
        if (a.kind == ExtendedClass::Zero || b.kind == ExtendedClass::Zero) {
            return zero(negative);
        }
        // A * B lies in [2^126, 2^128): the value is (A * B / 2^64) * 2^(ea + eb + 1 - 63).
        Wide product = multiplyWide(a.significand, b.significand);
        std::int64_t exponent = std::int64_t{a.exponent} + b.exponent + 1;
        if ((product.hi & kLeadingBit) == 0) {
            product = shiftLeft(product, 1);
            --exponent;
        }
        return roundAndPack(negative, exponent, product);
    }

    // The square root, rounded once to nearest even. sqrt(-0) is -0; below zero it is not a
    // number. The result of a finite positive operand is always normal.
    static Extended squareRoot(const ExtendedParts& a) {
        if (a.kind == ExtendedClass::NotANumber) {
            return notANumber();
        }
        if (a.kind == ExtendedClass::Zero) {
            return zero(a.negative);
        }
        if (a.negative) {
            return notANumber();
        }
        if (a.kind == ExtendedClass::Infinite) {
            return infinity(false);
        }
        // a = A * 2^k with k = exponent - 63. Take the radicand R = A * 2^64 (k even) or A * 2^63
        // (k odd), so that the remaining power of two is even and sqrt(R) lies in [2^63, 2^64).
        const std::int64_t k = std::int64_t{a.exponent} - 63;
        const bool even = (k & 1) == 0;
        const Wide radicand =
            even ? Wide{a.significand, 0} : shiftRightSticky(Wide{a.significand, 0}, 1);
        std::int64_t exponent = 63 + (k - (even ? 64 : 63)) / 2;

        const std::uint64_t root = integerSquareRoot(radicand);
        // sqrt(R) = root + f with 0 <= f < 1, never exactly root + 1/2: it rounds up exactly
        // when R - root^2 > root.
        const Wide remainder = subtractWide(radicand, multiplyWide(root, root));
        std::uint64_t rounded = root;
        if (remainder.hi != 0 || remainder.lo > root) {
            ++rounded;
            if (rounded == 0) {
                rounded = kLeadingBit;
                ++exponent;
            }
        }
        return make(ExtendedClass::Normal, false, static_cast<std::int32_t>(exponent), rounded);
    }

    // floor(sqrt(radicand)) for a radicand in [2^126, 2^128). A double square root and one
    // Newton step come within a unit or two; exact integer checks settle the last steps.
    static std::uint64_t integerSquareRoot(Wide radicand) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        const double estimate = std::sqrt(approximate(radicand));
        std::uint64_t root = estimate >= 0x1.0p64 ? kMax : static_cast<std::uint64_t>(estimate);
        if (root < kLeadingBit) {
            root = kLeadingBit;
        }
        const Wide square = multiplyWide(root, root);
        const double twiceRoot = 2.0 * static_cast<double>(root);
        if (lessThan(square, radicand)) {
            const auto step =
                static_cast<std::uint64_t>(approximate(subtractWide(radicand, square)) / twiceRoot);
            root = step > kMax - root ? kMax : root + step;
        } else {
            const auto step =
                static_cast<std::uint64_t>(approximate(subtractWide(square, radicand)) / twiceRoot);
            root = step > root - kLeadingBit ? kLeadingBit : root - step;
        }
        while (lessThan(radicand, multiplyWide(root, root))) {
            --root;
        }
        while (root != kMax && !lessThan(radicand, multiplyWide(root + 1, root + 1))) {
            ++root;
        }
        return root;
    }
};

// Exact: the magnitude of any int64, -2^63 included, has at most 64 bits.
Extended Extended::fromInt(std::int64_t value) {
    if (value == 0) {
        return SoftExtended::zero(false);
    }
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    const int leadingZeros = std::countl_zero(magnitude);
    return SoftExtended::make(ExtendedClass::Normal, negative, 63 - leadingZeros,
                              magnitude << leadingZeros);
}

// Exact: 53 significant bits and exponents down to 2^-1074 all fit the extended format.
Extended Extended::fromDouble(double value) {
    const auto bits = bitCopy<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        return fraction == 0 ? SoftExtended::infinity(negative) : SoftExtended::notANumber();
    }
    if (biased == 0) {
        if (fraction == 0) {
            return SoftExtended::zero(negative);
        }
        // A double denormal, fraction * 2^-1074: normal in extended.
        const int leadingZeros = std::countl_zero(fraction);
        return SoftExtended::make(ExtendedClass::Normal, negative, -1011 - leadingZeros,
                                  fraction << leadingZeros);
    }
    return SoftExtended::make(ExtendedClass::Normal, negative, biased - 1023,
                              ((std::uint64_t{1} << 52) | fraction) << 11);
}

// Normalises the significand, then rounds once to nearest even where the exponent lies below
// the normal range; beyond the top the value is infinite.
Extended Extended::fromParts(const ExtendedParts& parts) {
    switch (parts.kind) {
    case ExtendedClass::Zero:
        return SoftExtended::zero(parts.negative);
    case ExtendedClass::Infinite:
        return SoftExtended::infinity(parts.negative);
    case ExtendedClass::NotANumber:
        return SoftExtended::notANumber();
    case ExtendedClass::Normal:
        break;
    }
    if (parts.significand == 0) {
        return SoftExtended::zero(parts.negative);
    }
    const int leadingZeros = std::countl_zero(parts.significand);
    return SoftExtended::roundAndPack(parts.negative, std::int64_t{parts.exponent} - leadingZeros,
                                      Wide{parts.significand << leadingZeros, 0});
}

// Sum rounded once to nearest even.
Extended operator+(Extended a, Extended b) {
    return SoftExtended::add(a.parts_, a.parts_.negative, b.parts_, b.parts_.negative);
}

// Difference rounded once to nearest even: a + (-b), as the standard defines it.
Extended operator-(Extended a, Extended b) {
    return SoftExtended::add(a.parts_, a.parts_.negative, b.parts_, !b.parts_.negative);
}

// Product rounded once to nearest even.
Extended operator*(Extended a, Extended b) {
    return SoftExtended::multiply(a.parts_, b.parts_);
}

// Exact: only the sign changes, of zeros and infinities too.
Extended operator-(Extended a) {
    a.parts_.negative = !a.parts_.negative;
    return a;
}

// Square root rounded once to nearest even.
Extended sqrt(Extended a) {
    return SoftExtended::squareRoot(a.parts_);
}

// Exact comparison: not-a-number equals nothing, +0 equals -0.
bool operator==(Extended a, Extended b) {
    const ExtendedParts& x = a.parts_;
    const ExtendedParts& y = b.parts_;
    if (x.kind == ExtendedClass::NotANumber || y.kind == ExtendedClass::NotANumber) {
        return false;
    }
    if (x.kind == ExtendedClass::Zero && y.kind == ExtendedClass::Zero) {
        return true;
    }
    return x.kind == y.kind && x.negative == y.negative && x.exponent == y.exponent &&
           x.significand == y.significand;
}

// Exact comparison: false whenever either side is not a number; -0 is not below +0.
bool operator<(Extended a, Extended b) {
    const ExtendedParts& x = a.parts_;
    const ExtendedParts& y = b.parts_;
    if (x.kind == ExtendedClass::NotANumber || y.kind == ExtendedClass::NotANumber) {
        return false;
    }
    const bool xBelowZero = x.negative && x.kind != ExtendedClass::Zero;
    const bool yBelowZero = y.negative && y.kind != ExtendedClass::Zero;
    if (xBelowZero != yBelowZero) {
        return xBelowZero;
    }
    return xBelowZero ? SoftExtended::magnitudeLess(y, x) : SoftExtended::magnitudeLess(x, y);
}

// Rounds to the nearest integer, halves to even. What lies outside int64, infinities and
// not-a-number give INT64_MIN, the processor's "integer indefinite".
std::int64_t Extended::roundToInteger() const {
    if (parts_.kind == ExtendedClass::Zero) {
        return 0;
    }
    if (parts_.kind != ExtendedClass::Normal || parts_.exponent >= 63) {
        return kIntegerIndefinite; // -2^63 itself is that same value
    }
    if (parts_.exponent < -1) {
        return 0; // below one half
    }
    const int shift = 63 - parts_.exponent; // 1 to 64
    const std::uint64_t integer = shift == 64 ? 0 : parts_.significand >> shift;
    const std::uint64_t fraction = parts_.significand << (64 - shift); // as a fraction of 2^64
    std::uint64_t rounded = integer;
    if (fraction > kLeadingBit || (fraction == kLeadingBit && (integer & 1) != 0)) {
        ++rounded;
    }
    if (rounded >= kLeadingBit) {
        return kIntegerIndefinite; // 2^63 does not fit, -2^63 is INT64_MIN
    }
    const auto magnitude = static_cast<std::int64_t>(rounded);
    return parts_.negative ? -magnitude : magnitude;
}

// Rounds once to the nearest double, ties to even: to 53 bits in the normal range, to the step
// 2^-1074 of the double denormals below it, to infinity above the largest double.
double Extended::toDouble() const {
    const std::uint64_t sign = parts_.negative ? kLeadingBit : 0;
    switch (parts_.kind) {
    case ExtendedClass::Zero:
        return bitCopy<double>(sign);
    case ExtendedClass::Infinite:
        return bitCopy<double>(sign | 0x7FF0000000000000u);
    case ExtendedClass::NotANumber:
        return std::numeric_limits<double>::quiet_NaN();
    case ExtendedClass::Normal:
        break;
    }
    constexpr int kDoubleMinExponent = -1022;
    constexpr int kDoubleMaxExponent = 1023;
    std::int64_t exponent = parts_.exponent;
    if (exponent > kDoubleMaxExponent) {
        return bitCopy<double>(sign | 0x7FF0000000000000u);
    }
    // Bits dropped from the 64: 11 for a normal double, more for a denormal one.
    const std::int64_t dropped =
        exponent >= kDoubleMinExponent ? 11 : 11 + (kDoubleMinExponent - exponent);
    const Wide shifted = shiftRightSticky(Wide{parts_.significand, 0}, dropped);
    std::uint64_t kept = shifted.hi;
    if (shifted.lo > kLeadingBit || (shifted.lo == kLeadingBit && (kept & 1) != 0)) {
        ++kept;
    }
    if (exponent < kDoubleMinExponent) {
        // kept counts steps of 2^-1074; 2^52 of them is the smallest normal, whose bits read
        // the same.
        return bitCopy<double>(sign | kept);
    }
    if (kept == std::uint64_t{1} << 53) {
        kept >>= 1;
        ++exponent;
        if (exponent > kDoubleMaxExponent) {
            return bitCopy<double>(sign | 0x7FF0000000000000u);
        }
    }
    const auto biased = static_cast<std::uint64_t>(exponent + 1023);
    return bitCopy<double>(sign | (biased << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

} // namespace dappleorb

#endif
