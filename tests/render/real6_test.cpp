#include "real6.h"

#include "normal_value.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace dappleorb {
namespace {

using testing::kOne;
using testing::normalValue;

using Bytes = std::array<std::uint8_t, 6>;

struct StoreCase {
    const char* name;
    Extended value;
    std::optional<Bytes> expected; // nullopt: the store must fail
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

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
        StoreCase{"half_step_above_one", normalValue(false, 0, kOne | (1ULL << 23)),
                  Bytes{0x81, 1, 0, 0, 0, 0}},
        StoreCase{"minus_half_step_above_one", normalValue(true, 0, kOne | (1ULL << 23)),
                  Bytes{0x81, 1, 0, 0, 0, 0x80}},
        StoreCase{"just_above_one", normalValue(false, 0, kOne | 1), Bytes{0x81, 0, 0, 0, 0, 0}},
        StoreCase{"just_below_half_step", normalValue(false, 0, kOne | ((1ULL << 23) - 1)),
                  Bytes{0x81, 0, 0, 0, 0, 0}},
        // Only the 41st bit is looked at: the bits below it do not round up further.
        StoreCase{"above_half_step",
                  normalValue(false, 0, kOne | (1ULL << 23) | ((1ULL << 23) - 1)),
                  Bytes{0x81, 1, 0, 0, 0, 0}},
        StoreCase{"carry_into_exponent", normalValue(false, 0, 0xFFFFFFFFFF800000ULL),
                  Bytes{0x82, 0, 0, 0, 0, 0}},
        StoreCase{"smallest", normalValue(false, -128, kOne), Bytes{0x01, 0, 0, 0, 0, 0}},
        StoreCase{"rounds_up_to_smallest", normalValue(false, -129, 0xFFFFFFFFFF800000ULL),
                  Bytes{0x01, 0, 0, 0, 0, 0}},
        StoreCase{"below_smallest", normalValue(false, -129, kOne), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"minus_below_smallest", normalValue(true, -129, 0xFFFFFFFFFF000000ULL),
                  Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"denormal_extended", normalValue(false, -16400, kOne), Bytes{0, 0, 0, 0, 0, 0}},
        StoreCase{"largest", normalValue(false, 126, 0xFFFFFFFFFF000000ULL),
                  Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        StoreCase{"minus_largest", normalValue(true, 126, 0xFFFFFFFFFF000000ULL),
                  Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        StoreCase{"rounds_up_past_largest", normalValue(false, 126, 0xFFFFFFFFFF800000ULL),
                  std::nullopt},
        StoreCase{"two_to_127", normalValue(false, 127, kOne), std::nullopt},
        StoreCase{"minus_two_to_127", normalValue(true, 127, kOne), std::nullopt},
        StoreCase{"huge", normalValue(false, 16000, kOne), std::nullopt},
        StoreCase{"infinity", kInfinity, std::nullopt},
        StoreCase{"minus_infinity", -kInfinity, std::nullopt},
        StoreCase{"not_a_number", kNotANumber, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
    const char* name;
    Bytes bytes;
    double expected;
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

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
                      LoadCase{
                          "largest", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x1.0p127 - 0x1.0p87}),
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

} // namespace
} // namespace dappleorb
