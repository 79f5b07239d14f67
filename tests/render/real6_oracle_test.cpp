// The six-byte real's load and store against MPFR, as an independent statement of the rules.
#include "real6.h"

#include "normal_value.h"

#include "extended_mpfr.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace dappleorb {
namespace {

using testing::kOne;
using testing::normalValue;

using Bytes = std::array<std::uint8_t, 6>;
// The store against MPFR: the 64-bit value rounded to 40 significant bits with ties away from
// zero (mpfr_round, whose rounding is MPFR_RNDNA, on the value scaled so that the 40th bit is
// the units' place), then below 2^-128 zero and from 2^127 on the overflow failure.
TEST(Real6, RandomStoresAgreeWithMpfrTiesAway) {
    const mpfr::ExtendedRange range;
    mpfr::Real value(64);
    mpfr::Real rounded(64);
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
        const Extended extended = normalValue(negative, exponent, significand);

        std::optional<Bytes> expected;
        mpfr::set(value.get(), extended);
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
            ADD_FAILURE() << "store of " << mpfr::describe(extended) << ": got "
                          << (failed ? "the overflow failure" : hex(target.bytes)) << ", expected "
                          << (expected ? hex(*expected) : "the overflow failure");
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every Real6 pattern loads to exactly (-1)^s * 2^(e - 129) * (1 + f / 2^39), computed by MPFR,
// and converts to exactly that double.
TEST(Real6, RandomLoadsAreExact) {
    const mpfr::ExtendedRange range;
    mpfr::Real expected(64);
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
        const ExtendedParts want = mpfr::partsOf(expected.get());
        const Extended loaded = load(value);
        const bool agrees = mpfr::sameValue(loaded.parts(), want) &&
                            toDouble(value) == mpfr_get_d(expected.get(), MPFR_RNDN) &&
                            std::signbit(toDouble(value)) == (mpfr_signbit(expected.get()) != 0);
        if (!agrees && ++mismatches <= 8) {
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X %02X", value.bytes[0],
                          value.bytes[1], value.bytes[2], value.bytes[3], value.bytes[4],
                          value.bytes[5]);
            ADD_FAILURE() << "load of " << bytes << ": got " << mpfr::describe(loaded)
                          << ", expected " << mpfr::describe(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace dappleorb
