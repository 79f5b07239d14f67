// The extended arithmetic checked bit for bit against MPFR: random operands over wide and narrow
// exponent ranges, constructed ties and their neighbours, cancellation, carries, denormal
// results, overflow and the special values. The same tests run against whichever Extended the
// core was built with.
#include "mpfr/extended_mpfr.h"
#include "tests/render/extended_operands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dappleorb {
namespace {

// A build that asks for the software type must get it, or its tests would test the other one.
#if defined(DAPPLEORB_PORTABLE_EXTENDED)
static_assert(DAPPLEORB_EXTENDED_NATIVE == 0, "the portable build compiled the native type");
#endif

using namespace operands;
using mpfr::describe;
using mpfr::ExtendedRange;
using mpfr::Real;

// Stops a loop from flooding the log once a handful of mismatches have shown the fault.
constexpr int kReportedMismatches = 8;

// ---------------------------------------------------------------------------------------------
// Comparing with the oracle

struct BinaryOperation {
    const char* name;
    std::function<Extended(Extended, Extended)> compute;
    int (*oracle)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
};

const BinaryOperation kSum{"+", [](Extended a, Extended b) { return a + b; }, mpfr_add};
const BinaryOperation kDifference{"-", [](Extended a, Extended b) { return a - b; }, mpfr_sub};
const BinaryOperation kProduct{"*", [](Extended a, Extended b) { return a * b; }, mpfr_mul};

class OracleTest : public ::testing::Test {
  protected:
    ExtendedRange range_;
    Real x_{64};
    Real y_{64};
    Real result_{64};
    int mismatches_ = 0;

    // Reports a mismatch with everything needed to reproduce it; true while the result agrees.
    bool agree(const std::string& what, Extended got, const ExtendedParts& expected) {
        const ExtendedParts parts = got.parts();
        if (mpfr::wellFormed(parts) && mpfr::sameValue(parts, expected)) {
            return true;
        }
        if (++mismatches_ <= kReportedMismatches) {
            ADD_FAILURE() << what << "\n  got      " << describe(parts)
                          << (mpfr::wellFormed(parts) ? "" : " (malformed)") << "\n  expected "
                          << describe(expected);
        }
        return false;
    }

    ExtendedParts expected(const BinaryOperation& operation, Extended a, Extended b) {
        mpfr::set(x_.get(), a);
        mpfr::set(y_.get(), b);
        const int ternary = operation.oracle(result_.get(), x_.get(), y_.get(), MPFR_RNDN);
        return mpfr::extendedResult(result_.get(), ternary);
    }

    bool check(const BinaryOperation& operation, Extended a, Extended b) {
        return agree(describe(a) + " " + operation.name + " " + describe(b),
                     operation.compute(a, b), expected(operation, a, b));
    }

    bool checkSqrt(Extended a) {
        mpfr::set(x_.get(), a);
        const int ternary = mpfr_sqrt(result_.get(), x_.get(), MPFR_RNDN);
        return agree("sqrt " + describe(a), sqrt(a), mpfr::extendedResult(result_.get(), ternary));
    }

    bool checkRoundToInteger(Extended a) {
        mpfr::set(x_.get(), a);
        const auto expected = static_cast<std::int64_t>(mpfr_get_sj(x_.get(), MPFR_RNDN));
        const std::int64_t got = a.roundToInteger();
        if (got == expected) {
            return true;
        }
        if (++mismatches_ <= kReportedMismatches) {
            ADD_FAILURE() << "roundToInteger " << describe(a) << ": got " << got << ", expected "
                          << expected;
        }
        return false;
    }

    bool checkToDouble(Extended a) {
        mpfr::set(x_.get(), a);
        const double expected = mpfr_get_d(x_.get(), MPFR_RNDN);
        const double got = a.toDouble();
        if (std::isnan(expected)
                ? std::isnan(got)
                : std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected)) {
            return true;
        }
        if (++mismatches_ <= kReportedMismatches) {
            ADD_FAILURE() << "toDouble " << describe(a) << ": got " << std::hexfloat << got
                          << ", expected " << expected;
        }
        return false;
    }

    bool checkComparisons(Extended a, Extended b) {
        mpfr::set(x_.get(), a);
        mpfr::set(y_.get(), b);
        const std::array<std::pair<bool, bool>, 5> results{{
            {a == b, mpfr_equal_p(x_.get(), y_.get()) != 0},
            {a < b, mpfr_less_p(x_.get(), y_.get()) != 0},
            {a <= b, mpfr_lessequal_p(x_.get(), y_.get()) != 0},
            {a > b, mpfr_greater_p(x_.get(), y_.get()) != 0},
            {a >= b, mpfr_greaterequal_p(x_.get(), y_.get()) != 0},
        }};
        static constexpr const char* kNames[] = {"==", "<", "<=", ">", ">="};
        bool all = true;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].first != results[i].second) {
                all = false;
                if (++mismatches_ <= kReportedMismatches) {
                    ADD_FAILURE() << describe(a) << " " << kNames[i] << " " << describe(b)
                                  << ": got " << results[i].first;
                }
            }
        }
        return all;
    }

    void expectNoMismatches() { EXPECT_EQ(mismatches_, 0) << "mismatches in all"; }
};

// ---------------------------------------------------------------------------------------------
// Special values and the rules for them

TEST_F(OracleTest, SpecialValuesAgreeInEveryOperation) {
    const std::vector<Extended> values = specialValues();
    for (const Extended& a : values) {
        for (const Extended& b : values) {
            check(kSum, a, b);
            check(kDifference, a, b);
            check(kProduct, a, b);
            checkComparisons(a, b);
        }
        checkSqrt(a);
        checkToDouble(a);
        const ExtendedParts parts = a.parts();
        if (parts.kind == ExtendedClass::Zero ||
            (parts.kind == ExtendedClass::Normal && parts.exponent < 62)) {
            checkRoundToInteger(a);
        }
    }
    expectNoMismatches();
}

bool isNotANumber(Extended value) {
    return value.parts().kind == ExtendedClass::NotANumber;
}
bool isZeroOfSign(Extended value, bool negative) {
    return value.parts().kind == ExtendedClass::Zero && value.parts().negative == negative;
}

// The rules stated on their own, so that they hold even if the oracle were set up wrongly.
TEST(ExtendedRules, SignedZerosInfinitiesAndNotANumber) {
    const Extended five = Extended::fromInt(5);
    EXPECT_TRUE(isZeroOfSign(five + -five, false)) << "x + (-x) is +0";
    EXPECT_TRUE(isZeroOfSign(five - five, false)) << "x - x is +0";
    EXPECT_TRUE(isZeroOfSign(kMinusZero + kMinusZero, true));
    EXPECT_TRUE(isZeroOfSign(kMinusZero + kPlusZero, false));
    EXPECT_TRUE(isZeroOfSign(kMinusZero - kPlusZero, true));
    EXPECT_TRUE(isZeroOfSign(kMinusZero * five, true)) << "-0 * positive is -0";
    EXPECT_TRUE(isZeroOfSign(kMinusZero * -five, false));
    EXPECT_TRUE(isZeroOfSign(sqrt(kMinusZero), true)) << "sqrt(-0) is -0";
    EXPECT_TRUE(isZeroOfSign(-kPlusZero, true));

    EXPECT_TRUE(isNotANumber(kInfinity - kInfinity));
    EXPECT_TRUE(isNotANumber(kInfinity + -kInfinity));
    EXPECT_TRUE(isNotANumber(kPlusZero * kInfinity));
    EXPECT_TRUE(isNotANumber(kInfinity * kMinusZero));
    EXPECT_TRUE(isNotANumber(sqrt(-five)));
    EXPECT_TRUE(isNotANumber(sqrt(-kInfinity)));
    EXPECT_TRUE(isNotANumber(kNotANumber + five));
    EXPECT_TRUE(isNotANumber(five * kNotANumber));
    EXPECT_TRUE((kInfinity + kInfinity) == kInfinity);
    EXPECT_TRUE((kLargest + kLargest) == kInfinity) << "overflow gives infinity";
    EXPECT_TRUE((kLargest * -Extended::fromInt(2)) == -kInfinity);

    EXPECT_FALSE(kNotANumber == kNotANumber);
    EXPECT_FALSE(kNotANumber < five);
    EXPECT_FALSE(five < kNotANumber);
    EXPECT_FALSE(kNotANumber <= kNotANumber);
    EXPECT_FALSE(kNotANumber >= five);
    EXPECT_FALSE(kNotANumber > five);
    EXPECT_TRUE(kMinusZero == kPlusZero);
    EXPECT_FALSE(kMinusZero < kPlusZero);
    EXPECT_TRUE(-kInfinity < -kLargest);

    // Gradual underflow: halving the smallest normal gives a denormal, exactly.
    EXPECT_TRUE(kSmallestNormal * Extended::fromDouble(0.5) ==
                make(false, kExtendedMinExponent - 1, kTop));
    // Half the smallest denormal is a tie between it and zero: zero is even.
    EXPECT_TRUE(isZeroOfSign(kSmallestDenormal * Extended::fromDouble(0.5), false));
    EXPECT_TRUE(isZeroOfSign(-kSmallestDenormal * Extended::fromDouble(0.5), true));
    EXPECT_TRUE(kSmallestDenormal * Extended::fromDouble(0.75) == kSmallestDenormal);
}

struct IntegerCase {
    double value;
    std::int64_t expected;
};

TEST(ExtendedRules, RoundToIntegerTakesHalvesToEven) {
    const IntegerCase cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {253.5, 254},
        {254.5, 254},
        {255.5, 256},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {0.49, 0},
        {0.51, 1},
        {-254.5, -254},
        {0x1.fffffffffffffp-2, 0},
        {9007199254740993.0, 9007199254740992},
        {-0x1p62, -(std::int64_t{1} << 62)},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(Extended::fromDouble(c.value).roundToInteger(), c.expected) << c.value;
    }
    // Beyond double precision: 2^62 + 0.5 goes to 2^62, 2^62 + 1.5 to 2^62 + 2.
    EXPECT_EQ(make(false, 62, kTop | 1).roundToInteger(), std::int64_t{1} << 62) << "2^62 + 0.5";
    EXPECT_EQ(make(false, 62, kTop | 3).roundToInteger(), (std::int64_t{1} << 62) + 2)
        << "2^62 + 1.5";
    EXPECT_EQ(Extended::fromInt(std::numeric_limits<std::int64_t>::min()).roundToInteger(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Extended::fromInt(std::numeric_limits<std::int64_t>::max() - 1023).roundToInteger(),
              std::numeric_limits<std::int64_t>::max() - 1023);
}

// ---------------------------------------------------------------------------------------------
// Random operands

TEST_F(OracleTest, RandomSumsAndDifferences) {
    OperandSource source(1);
    for (int i = 0; i < 250000; ++i) {
        const auto [a, b] = source.sumOperands();
        check(kSum, a, b);
        check(kDifference, a, b);
        check(kSum, b, a);
    }
    expectNoMismatches();
}

TEST_F(OracleTest, RandomProducts) {
    OperandSource source(2);
    for (int i = 0; i < 300000; ++i) {
        const auto [a, b] = source.productOperands();
        check(kProduct, a, b);
    }
    expectNoMismatches();
}

TEST_F(OracleTest, RandomSquareRoots) {
    OperandSource source(3);
    for (int i = 0; i < 200000; ++i) {
        Extended a = source.finite();
        if (source.between(0, 15) != 0) {
            a = a.parts().negative ? -a : a;
        }
        checkSqrt(a);
    }
    // Squares of 64-bit significands and their neighbours: roots that are exact or just off.
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t root = source.significand() >> 32 | (std::uint64_t{1} << 31);
        const std::uint64_t square = root * root;
        const auto exponent =
            static_cast<std::int32_t>(source.between(kDenormalBottom, kExtendedMaxExponent));
        for (std::uint64_t offset : {0, 1, 2}) {
            checkSqrt(make(false, exponent, square + offset - 1));
        }
    }
    expectNoMismatches();
}

TEST_F(OracleTest, RandomConversionsToInteger) {
    OperandSource source(4);
    for (int i = 0; i < 300000; ++i) {
        const auto exponent = static_cast<std::int32_t>(source.between(-3, 61));
        checkRoundToInteger(make(source.coin(), exponent, source.significand()));
    }
    // Integers + 1/2 and one ulp either side of them.
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t integer =
            source.between(-(std::int64_t{1} << 61), std::int64_t{1} << 61);
        const std::uint64_t twice =
            static_cast<std::uint64_t>(integer < 0 ? -integer : integer) * 2 + 1;
        const int shift = std::countl_zero(twice);
        const std::uint64_t significand = twice << shift;
        const std::int32_t exponent = 63 - shift - 1;
        for (std::uint64_t ulps : {0, 1, 2}) {
            checkRoundToInteger(make(integer < 0, exponent, significand + ulps - 1));
        }
    }
    expectNoMismatches();
}

TEST_F(OracleTest, RandomConversionsToDouble) {
    OperandSource source(5);
    for (int i = 0; i < 200000; ++i) {
        const auto exponent = static_cast<std::int32_t>(
            source.coin() ? source.between(-1140, 1030)
                          : source.between(kDenormalBottom, kExtendedMaxExponent));
        checkToDouble(make(source.coin(), exponent, source.significand()));
    }
    expectNoMismatches();
}

TEST_F(OracleTest, ConversionsFromIntegersAndDoublesAreExact) {
    OperandSource source(6);
    std::vector<std::int64_t> integers{0, 1, -1, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max()};
    for (int i = 0; i < 100000; ++i) {
        integers.push_back(static_cast<std::int64_t>(source.bits() >> source.between(0, 63)) *
                           (source.coin() ? 1 : -1));
    }
    for (const std::int64_t integer : integers) {
        mpfr_set_sj(result_.get(), integer, MPFR_RNDN);
        agree("fromInt " + std::to_string(integer), Extended::fromInt(integer),
              mpfr::partsOf(result_.get()));
    }

    std::vector<double> doubles{0.0,
                                -0.0,
                                0x1p-1074,
                                -0x1p-1074,
                                0x1.fffffffffffffp-1023,
                                0x1p-1022,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 200000; ++i) {
        doubles.push_back(std::bit_cast<double>(source.bits())); // every bit pattern is a double
    }
    for (const double value : doubles) {
        mpfr_set_d(result_.get(), value, MPFR_RNDN);
        std::ostringstream text;
        text << "fromDouble " << std::hexfloat << value;
        const Extended converted = Extended::fromDouble(value);
        agree(text.str(), converted, mpfr::partsOf(result_.get()));
        checkToDouble(converted); // and back, exactly
    }
    expectNoMismatches();
}

TEST_F(OracleTest, FromPartsNormalisesAndRoundsBelowTheRange) {
    OperandSource source(7);
    std::vector<ExtendedParts> cases{
        {ExtendedClass::Normal, false, std::numeric_limits<std::int32_t>::min(), kTop},
        {ExtendedClass::Normal, true, std::numeric_limits<std::int32_t>::min(), 1},
        {ExtendedClass::Normal, false, std::numeric_limits<std::int32_t>::max(), 1},
        {ExtendedClass::Normal, true, std::numeric_limits<std::int32_t>::max(), kAllOnes},
        {ExtendedClass::Normal, false, kExtendedMaxExponent + 63, 1},  // 2^16383, finite
        {ExtendedClass::Normal, false, kExtendedMaxExponent + 64, 1},  // 2^16384, too large
        {ExtendedClass::Normal, false, kDenormalBottom - 1, kTop},     // half the smallest: zero
        {ExtendedClass::Normal, false, kDenormalBottom - 1, kTop | 1}, // just above half
        {ExtendedClass::Normal, true, 5, 0},                           // a zero significand
    };
    for (int i = 0; i < 200000; ++i) {
        ExtendedParts parts;
        parts.kind = ExtendedClass::Normal;
        parts.negative = source.coin();
        parts.significand = source.significand() >> source.between(0, 63);
        switch (source.between(0, 2)) {
        case 0:
            parts.exponent = static_cast<std::int32_t>(
                source.between(kDenormalBottom - 70, kExtendedMinExponent + 70));
            break;
        case 1:
            parts.exponent = static_cast<std::int32_t>(source.between(-20000, 20000));
            break;
        default:
            parts.exponent = static_cast<std::int32_t>(source.bits());
            break;
        }
        cases.push_back(parts);
    }
    for (const ExtendedParts& parts : cases) {
        mpfr_set_uj(result_.get(), parts.significand, MPFR_RNDN);
        int ternary = mpfr::scaleByPowerOfTwo(result_.get(), std::int64_t{parts.exponent} - 63);
        if (parts.negative) {
            mpfr_neg(result_.get(), result_.get(), MPFR_RNDN);
            ternary = -ternary;
        }
        agree("fromParts " + describe(parts), Extended::fromParts(parts),
              mpfr::extendedResult(result_.get(), ternary));
    }
    expectNoMismatches();
}

// ---------------------------------------------------------------------------------------------
// Constructed hard cases

// b's lowest set bit lands exactly one place below a's last bit, so that the exact sum is a tie
// unless normalisation moves the rounding position; b with one ulp more or less sits just either
// side of it. a's exponents run over the whole range, so ties land on denormals and carries
// overflow too.
TEST_F(OracleTest, SumsAtTiesAndOneUlpEitherSide) {
    OperandSource source(8);
    for (int i = 0; i < 60000; ++i) {
        const std::uint64_t aSignificand =
            source.coin() ? source.significand() : kAllOnes - (source.bits() & 1);
        const auto aExponent = static_cast<std::int32_t>(
            source.coin() ? source.between(-70, 70)
                          : source.between(kExtendedMinExponent - 2, kExtendedMinExponent + 66));
        const Extended a = make(false, aExponent, aSignificand);
        const int distance = static_cast<int>(source.between(1, 64));
        const std::uint64_t halfBit = std::uint64_t{1} << (distance - 1);
        const std::uint64_t above =
            distance == 64 ? 0 : (source.significand() >> distance) << distance;
        const std::uint64_t bSignificand = above | halfBit | kTop;
        for (std::uint64_t ulps : {0, 1, 2}) {
            const Extended b = make(source.coin(), aExponent - distance, bSignificand + ulps - 1);
            check(kSum, a, b);
            check(kDifference, a, b);
        }
    }
    // At the top of the range the round-up of a tie overflows; just below it does not.
    for (std::uint64_t ulps : {0, 1, 2}) {
        check(kSum, kLargest, make(false, kExtendedMaxExponent - 64, kTop + ulps - 1));
        check(kSum, kLargest, make(false, kExtendedMaxExponent - 65, kAllOnes - 1 + ulps));
    }
    expectNoMismatches();
}

// Cancellation: operands that agree in their leading bits, of the same exponent or one apart.
TEST_F(OracleTest, SumsThatCancel) {
    OperandSource source(9);
    for (int i = 0; i < 100000; ++i) {
        const Extended a = source.finite();
        const ExtendedParts parts = a.parts();
        const std::uint64_t changed =
            parts.significand ^ (source.bits() >> source.between(1, 64 - 1));
        const std::int32_t exponent =
            parts.exponent - static_cast<std::int32_t>(source.between(0, 1));
        const Extended b = make(parts.negative, exponent, changed | kTop);
        check(kDifference, a, b);
        check(kSum, a, -b);
    }
    // Differences of close normals that fall into the denormal range.
    for (int i = 0; i < 20000; ++i) {
        const Extended a =
            make(false, kExtendedMinExponent + static_cast<std::int32_t>(source.between(0, 3)),
                 source.significand());
        const Extended b = make(false, kExtendedMinExponent, source.significand());
        check(kDifference, a, b);
    }
    expectNoMismatches();
}

// A power of two less a value 64 or 65 places below it: the difference falls into the binade
// below, where bits of b beyond the 128 that the alignment keeps decide between a tie and a
// value just past it.
TEST_F(OracleTest, DifferencesWhereOnlyTheFarTailDecides) {
    OperandSource source(12);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t aSignificand = source.coin() ? kTop : source.significand();
        const auto aExponent = static_cast<std::int32_t>(source.between(-16000, 16000));
        const Extended a = make(source.coin(), aExponent, aSignificand);
        const std::uint64_t tails[] = {0, 1, 2, std::uint64_t{1} << source.between(0, 62),
                                       source.bits() >> source.between(1, 63)};
        for (const std::uint64_t tail : tails) {
            const std::int32_t distance = static_cast<std::int32_t>(source.between(62, 67));
            const Extended b = make(a.parts().negative, aExponent - distance, kTop | tail);
            check(kDifference, a, b);
            check(kSum, -b, a);
        }
    }
    expectNoMismatches();
}

// Products that land in the denormal range with their upper 64 bits ending in 1 followed by
// zeros exactly where the denormal step cuts: whether the lower 64 bits are zero decides
// between a tie and a value just above it. The factors come from the wanted upper half H and a
// chosen A, with B = ceil(H * 2^64 / A), so that A * B = H * 2^64 + L with 0 <= L < A.
TEST_F(OracleTest, DenormalProductsWhoseLowHalfDecidesATie) {
    OperandSource source(13);
    Real quotient(256);
    Real scaled(256);
    int smallTails = 0;
    for (int i = 0; i < 20000; ++i) {
        const int shift = static_cast<int>(source.between(40, 63));
        const std::uint64_t high =
            (((source.bits() | kTop) >> shift) << shift) | (std::uint64_t{1} << (shift - 1));
        std::uint64_t aSignificand = high + (source.bits() >> source.between(1, 63));
        if (aSignificand <= high + 1) { // B would reach 2^64
            continue;
        }
        mpfr_set_uj(scaled.get(), high, MPFR_RNDN);
        mpfr_mul_2si(scaled.get(), scaled.get(), 64, MPFR_RNDN);
        mpfr_set_uj(quotient.get(), aSignificand, MPFR_RNDN);
        mpfr_div(quotient.get(), scaled.get(), quotient.get(), MPFR_RNDU);
        mpfr_ceil(quotient.get(), quotient.get());
        const std::uint64_t bSignificand = mpfr_get_uj(quotient.get(), MPFR_RNDN);
        // The tail L = A * B - H * 2^64.
        mpfr_set_uj(x_.get(), aSignificand, MPFR_RNDN);
        mpfr_mul(quotient.get(), quotient.get(), x_.get(), MPFR_RNDN);
        mpfr_sub(quotient.get(), quotient.get(), scaled.get(), MPFR_RNDN);
        smallTails += mpfr_cmp_ui_2exp(quotient.get(), 1, shift) < 0 ? 1 : 0;
        // The product's exponent is aExponent + bExponent + 1; the denormal step cuts shift
        // bits off.
        const auto aExponent = static_cast<std::int32_t>(source.between(-8000, 0));
        const std::int32_t bExponent = kExtendedMinExponent - shift - 1 - aExponent;
        check(kProduct, make(source.coin(), aExponent, aSignificand),
              make(source.coin(), bExponent, bSignificand));
    }
    EXPECT_GT(smallTails, 1000) << "the construction should often leave a tail below the cut";
    expectNoMismatches();
}

// Odd factors whose product has exactly 65 bits: rounding to 64 meets an exact tie, the 65th bit
// being the only one set below those kept. Changing a factor by one ulp moves the product just
// off the tie either way. Scaled so that some ties land in the denormal range.
TEST_F(OracleTest, ProductsAtTiesAndOneUlpEitherSide) {
    OperandSource source(10);
    int ties = 0;
    for (int i = 0; i < 60000; ++i) {
        const int aBits = static_cast<int>(source.between(2, 63));
        const int bBits = 65 - aBits + static_cast<int>(source.between(0, 1));
        if (bBits > 64) {
            continue;
        }
        const std::uint64_t aOdd =
            (source.bits() >> (64 - aBits)) | (std::uint64_t{1} << (aBits - 1)) | 1;
        const std::uint64_t bOdd =
            (source.bits() >> (64 - bBits)) | (std::uint64_t{1} << (bBits - 1)) | 1;
        const std::uint64_t aSignificand = aOdd << (64 - aBits);
        const std::uint64_t bSignificand = bOdd << (64 - bBits);
        const auto aExponent = static_cast<std::int32_t>(source.between(-40, 40));
        std::int32_t bExponent = static_cast<std::int32_t>(source.between(-40, 40));
        if (source.between(0, 3) == 0) {
            bExponent = kExtendedMinExponent - aExponent -
                        static_cast<std::int32_t>(source.between(-2, 66));
        }
        const bool aNegative = source.coin();
        const bool bNegative = source.coin();
        for (std::uint64_t ulps : {0, 1, 2}) {
            const Extended a = make(aNegative, aExponent, aSignificand + ulps - 1);
            const Extended b = make(bNegative, bExponent, bSignificand);
            check(kProduct, a, b);
            check(kProduct, b, a);
        }
        // An odd product of exactly 65 bits is the tie; count them to show the cases are there.
        Real exact(128);
        mpfr_set_uj(exact.get(), aOdd, MPFR_RNDN);
        mpfr_mul_2si(exact.get(), exact.get(), 0, MPFR_RNDN);
        mpfr_set_uj(x_.get(), bOdd, MPFR_RNDN);
        mpfr_mul(exact.get(), exact.get(), x_.get(), MPFR_RNDN);
        ties += mpfr_get_exp(exact.get()) == 65 ? 1 : 0;
    }
    EXPECT_GT(ties, 10000) << "the construction should make many exact ties";
    // Products whose result is a tie on the denormal grid: a power of two times b, shifted so
    // that b's lowest set bit falls just below the denormal step.
    for (int i = 0; i < 30000; ++i) {
        const int shift = static_cast<int>(source.between(1, 64));
        const std::uint64_t above = shift == 64 ? 0 : (source.significand() >> shift) << shift;
        const std::uint64_t bSignificand = above | (std::uint64_t{1} << (shift - 1)) | kTop;
        const auto bExponent = static_cast<std::int32_t>(source.between(-50, 50));
        const Extended a = make(source.coin(), kExtendedMinExponent - shift - bExponent, kTop);
        for (std::uint64_t ulps : {0, 1, 2}) {
            check(kProduct, a, make(source.coin(), bExponent, bSignificand + ulps - 1));
        }
    }
    // The largest significand squared carries out of the top; at the top of the range it
    // overflows.
    for (std::int32_t exponent :
         {0, kExtendedMaxExponent / 2, kExtendedMaxExponent / 2 + 1, kExtendedMinExponent / 2}) {
        const Extended a = make(false, exponent, kAllOnes);
        check(kProduct, a, a);
        check(kProduct, a, make(false, 0, kAllOnes - 1));
    }
    expectNoMismatches();
}

TEST_F(OracleTest, RandomComparisons) {
    OperandSource source(11);
    for (int i = 0; i < 100000; ++i) {
        const Extended a = source.finite();
        const Extended b =
            source.coin() ? source.finite()
                          : make(a.parts().negative ^ (source.between(0, 3) == 0),
                                 a.parts().exponent, a.parts().significand ^ (source.bits() & 3));
        checkComparisons(a, b);
    }
    expectNoMismatches();
}

} // namespace
} // namespace dappleorb
