#include "real6.h"

#include "mpfr_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace dappleorb {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

Extended fromParts(bool negative, int exponent, std::uint64_t significand) {
    ExtendedParts parts;
    parts.kind = ExtendedClass::Normal;
    parts.negative = negative;
    parts.exponent = exponent;
    parts.significand = significand;
    return Extended::fromParts(parts);
}

constexpr std::uint64_t kOne = std::uint64_t{1} << 63;

struct StoreCase {
    const char* name;
    Extended value;
    std::optional<Bytes> expected; // nullopt: the store must fail
};

class Real6Store : public ::testing::TestWithParam<StoreCase> {};

TEST_P(Real6Store, StoresTheExpectedBytesOrFails) {
    const StoreCase& c = GetParam();
    const Real6 before{{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    Real6 target = before;
    if (c.expected) {
        store(target, c.value);
        EXPECT_EQ(target.bytes, *c.expected);
    } else {
        try {
            store(target, c.value);
            FAIL() << "the store did not fail";
        } catch (const FloatingPointOverflow& failure) {
            EXPECT_STREQ(failure.what(), "Floating point overflow");
        }
        EXPECT_EQ(target, before) << "a failed store must leave the bytes as they were";
    }
}

const Extended kInfinity = Extended::fromParts({ExtendedClass::Infinite, false, 0, 0});
const Extended kNotANumber = Extended::fromParts({ExtendedClass::NotANumber, false, 0, 0});

INSTANTIATE_TEST_SUITE_P(
    Table, Real6Store,
    ::testing::Values(
        StoreCase{"zero", Extended::fromInt(0), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"minus_zero", -Extended::fromInt(0), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"half", Extended::fromDouble(0.5), Bytes{0x80, 0, 0, 0, 0, 0}},
        StoreCase{"one", Extended::fromInt(1), Bytes{0x81, 0, 0, 0, 0, 0}},
        StoreCase{"minus_one", Extended::fromInt(-1), Bytes{0x81, 0, 0, 0, 0, 0x80}},
        StoreCase{"one_and_a_half", Extended::fromDouble(1.5), Bytes{0x81, 0, 0, 0, 0, 0x40}},
        StoreCase{"two_five_five", Extended::fromInt(255), Bytes{0x88, 0, 0, 0, 0, 0x7F}},
        StoreCase{"max_start", Extended::fromInt(32767), Bytes{0x8F, 0, 0, 0, 0xFE, 0x7F}},
        // 1 + 2^-40 lies exactly half a step above 1: halves go away from zero.
        StoreCase{"half_step_above_one", fromParts(false, 0, kOne | (1ULL << 23)), Bytes{0x81, 1, 0, 0, 0, 0}},
        StoreCase{"minus_half_step_above_one", fromParts(true, 0, kOne | (1ULL << 23)),
                  Bytes{0x81, 1, 0, 0, 0, 0x80}},
        StoreCase{"just_above_one", fromParts(false, 0, kOne | 1), Bytes{0x81, 0, 0, 0, 0, 0}},
        StoreCase{"just_below_half_step", fromParts(false, 0, kOne | ((1ULL << 23) - 1)),
                  Bytes{0x81, 0, 0, 0, 0, 0}},
        // Only the 41st bit is looked at: the bits below it do not round up further.
        StoreCase{"above_half_step", fromParts(false, 0, kOne | (1ULL << 23) | ((1ULL << 23) - 1)),
                  Bytes{0x81, 1, 0, 0, 0, 0}},
        StoreCase{"carry_into_exponent", fromParts(false, 0, 0xFFFFFFFFFF800000ULL), Bytes{0x82, 0, 0, 0, 0, 0}},
        StoreCase{"smallest", fromParts(false, -128, kOne), Bytes{0x01, 0, 0, 0, 0, 0}},
        StoreCase{"rounds_up_to_smallest", fromParts(false, -129, 0xFFFFFFFFFF800000ULL),
                  Bytes{0x01, 0, 0, 0, 0, 0}},
        StoreCase{"below_smallest", fromParts(false, -129, kOne), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"minus_below_smallest", fromParts(true, -129, 0xFFFFFFFFFF000000ULL), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"denormal_extended", fromParts(false, -16400, kOne), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"largest", fromParts(false, 126, 0xFFFFFFFFFF000000ULL), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        StoreCase{"minus_largest", fromParts(true, 126, 0xFFFFFFFFFF000000ULL),
                  Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        StoreCase{"rounds_up_past_largest", fromParts(false, 126, 0xFFFFFFFFFF800000ULL), std::nullopt},
        StoreCase{"two_to_127", fromParts(false, 127, kOne), std::nullopt},
        StoreCase{"minus_two_to_127", fromParts(true, 127, kOne), std::nullopt},
        StoreCase{"huge", fromParts(false, 16000, kOne), std::nullopt},
        StoreCase{"infinity", kInfinity, std::nullopt},
        StoreCase{"minus_infinity", -kInfinity, std::nullopt},
        StoreCase{"not_a_number", kNotANumber, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
    const char* name;
    Bytes bytes;
    double expected;
};

class Real6Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Real6Load, LoadsExactly) {
    const LoadCase& c = GetParam();
    const Real6 value{c.bytes};
    EXPECT_TRUE(load(value) == Extended::fromDouble(c.expected)) << load(value).toDouble();
    EXPECT_EQ(toDouble(value), c.expected);
    if (c.expected == 0.0) {
        EXPECT_FALSE(load(value).parts().negative) << "zero loads as +0";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Real6Load,
    ::testing::Values(LoadCase{"max_start", {0x8F, 0, 0, 0, 0xFE, 0x7F}, 32767.0},
                      LoadCase{"zero", {0, 0, 0, 0, 0, 0}, 0.0},
                      LoadCase{"zero_exponent_with_junk", {0, 0xFF, 0x12, 0x34, 0x56, 0xFF}, 0.0},
                      LoadCase{"zero_exponent_with_sign", {0, 0, 0, 0, 0, 0x80}, 0.0},
                      LoadCase{"minus_one", {0x81, 0, 0, 0, 0, 0x80}, -1.0},
                      LoadCase{"one_and_a_half", {0x81, 0, 0, 0, 0, 0x40}, 1.5},
                      LoadCase{"half_step_above_one", {0x81, 1, 0, 0, 0, 0}, 1.0 + 0x1.0p-39},
                      LoadCase{"smallest", {0x01, 0, 0, 0, 0, 0}, 0x1.0p-128},
                      LoadCase{"largest", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x1.0p127 - 0x1.0p87}),
    [](const auto& info) { return std::string(info.param.name); });

// Every non-zero pattern survives a load and a store unchanged; positive values order like their
// magnitude keys.
TEST(Real6, RandomPatternsRoundTripAndOrderByKey) {
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 100000; ++i) {
        Real6 a;
        Real6 b;
        for (auto& byte : a.bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        for (auto& byte : b.bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        if (a.isZero()) {
            continue;
        }
        ASSERT_EQ(toReal6(load(a)), a);
        a.bytes[5] &= 0x7F;
        b.bytes[5] &= 0x7F;
        ASSERT_EQ(a.magnitudeKey() < b.magnitudeKey(), load(a) < load(b));
        ASSERT_EQ(a.magnitudeKey() == b.magnitudeKey(), load(a) == load(b));
    }
}

// The store against MPFR: the 64-bit value rounded to 40 significant bits with ties away from
// zero (mpfr_round, whose rounding is MPFR_RNDNA, on the value scaled so that the 40th bit is
// the units' place), then below 2^-128 zero and from 2^127 on the overflow failure.
TEST(Real6, RandomStoresAgreeWithMpfrTiesAway) {
    const oracle::ExtendedRange range;
    oracle::Real value(64);
    oracle::Real rounded(64);
    std::mt19937_64 random(40);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t significand = random() | kOne;
        switch (between(0, 3)) {
        case 0: // exactly half a step: the 41st bit set and nothing below
            significand = (significand & ~((1ULL << 24) - 1)) | (1ULL << 23);
            break;
        case 1: // one ulp either side of half a step
            significand =
                ((significand & ~((1ULL << 24) - 1)) | (1ULL << 23)) + (random() & 1 ? 1 : -1);
            break;
        case 2: // all ones in the top 40 bits: a carry into the exponent
            significand |= 0xFFFFFFFFFF000000ULL;
            break;
        default:
            break;
        }
        const auto exponent = static_cast<std::int32_t>(between(0, 15) == 0 ? between(-16445, 16383)
                                                                            : between(-131, 128));
        const bool negative = (random() & 1) != 0;
        const Extended extended = fromParts(negative, exponent, significand);

        std::optional<Bytes> expected;
        oracle::set(value.get(), extended);
        if (!mpfr_zero_p(value.get())) {
            const mpfr_exp_t binade = mpfr_get_exp(value.get()); // |value| in [2^(b-1), 2^b)
            mpfr_abs(rounded.get(), value.get(), MPFR_RNDN);
            mpfr_mul_2si(rounded.get(), rounded.get(), 40 - binade, MPFR_RNDN); // in [2^39, 2^40)
            mpfr_round(rounded.get(), rounded.get());
            std::uint64_t kept = mpfr_get_uj(rounded.get(), MPFR_RNDN);
            std::int64_t power = binade - 1;
            if (kept == (1ULL << 40)) {
                kept >>= 1;
                ++power;
            }
            const std::int64_t biased = power + 129;
            if (biased <= 0) {
                expected = Bytes{};
            } else if (biased <= 255) {
                Bytes bytes{};
                bytes[0] = static_cast<std::uint8_t>(biased);
                const std::uint64_t fraction = kept - (1ULL << 39);
                for (int b = 1; b <= 5; ++b) {
                    bytes[b] = static_cast<std::uint8_t>(fraction >> (8 * (b - 1)));
                }
                bytes[5] |= negative ? 0x80 : 0;
                expected = bytes;
            }
        } else {
            expected = Bytes{};
        }

        const Real6 before{{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
        Real6 target = before;
        bool failed = false;
        try {
            store(target, extended);
        } catch (const FloatingPointOverflow&) {
            failed = true;
        }
        const bool agrees =
            expected ? (!failed && target.bytes == *expected) : (failed && target == before);
        if (!agrees && ++mismatches <= 8) {
            const auto hex = [](const Bytes& bytes) {
                char text[32];
                std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", bytes[0],
                              bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
                return std::string(text);
            };
            ADD_FAILURE() << "store of " << oracle::describe(extended) << ": got "
                          << (failed ? "the overflow failure" : hex(target.bytes)) << ", expected "
                          << (expected ? hex(*expected) : "the overflow failure");
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every Real6 pattern loads to exactly (-1)^s * 2^(e - 129) * (1 + f / 2^39), computed by MPFR,
// and converts to exactly that double.
TEST(Real6, RandomLoadsAreExact) {
    const oracle::ExtendedRange range;
    oracle::Real expected(64);
    std::mt19937_64 random(41);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        Real6 value;
        for (auto& byte : value.bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        if (i % 64 == 0) {
            value.bytes[0] = 0;
        }
        std::uint64_t fraction = value.bytes[5] & 0x7F;
        for (int b = 4; b >= 1; --b) {
            fraction = (fraction << 8) | value.bytes[b];
        }
        if (value.bytes[0] == 0) {
            mpfr_set_zero(expected.get(), 1);
        } else {
            mpfr_set_uj(expected.get(), (1ULL << 39) + fraction, MPFR_RNDN);
            mpfr_mul_2si(expected.get(), expected.get(),
                         static_cast<long>(value.bytes[0]) - 129 - 39, MPFR_RNDN);
            if (value.bytes[5] & 0x80) {
                mpfr_neg(expected.get(), expected.get(), MPFR_RNDN);
            }
        }
        const ExtendedParts want = oracle::partsOf(expected.get());
        const Extended loaded = load(value);
        const bool agrees = oracle::sameValue(loaded.parts(), want) &&
                            toDouble(value) == mpfr_get_d(expected.get(), MPFR_RNDN) &&
                            std::signbit(toDouble(value)) == (mpfr_signbit(expected.get()) != 0);
        if (!agrees && ++mismatches <= 8) {
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X %02X", value.bytes[0],
                          value.bytes[1], value.bytes[2], value.bytes[3], value.bytes[4],
                          value.bytes[5]);
            ADD_FAILURE() << "load of " << bytes << ": got " << oracle::describe(loaded)
                          << ", expected " << oracle::describe(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace dappleorb
