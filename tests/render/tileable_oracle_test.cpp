// The arithmetic of tileable pictures against MPFR: a seed brought into the picture, and the
// distance to the nearest copy taken as the least over the nine copies around the picture, each
// operation rounded to 64 bits as the extended format rounds. The six-byte store, held to MPFR
// in its own tests, turns the oracle's extended values into stored ones.
#include "render/draw.h"
#include "render/extended_mode.h"

#include "mpfr/extended_mpfr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace dappleorb {
namespace {

using mpfr::Real;

// A six-byte real from a random key, most of them near the picture, some tiny, some huge, a
// third negative.
Real6 randomCoordinate(std::mt19937_64& random, std::int32_t side) {
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    double magnitude = 0.0;
    switch (between(0, 4)) {
    case 0: // tiny: negative ones shift to a hair below the side
        magnitude = std::ldexp(1.0 + std::ldexp(static_cast<double>(random() >> 13), -51),
                               static_cast<int>(between(-128, -1)));
        break;
    case 1: // huge: many periods out
        magnitude = std::ldexp(1.0 + std::ldexp(static_cast<double>(random() >> 13), -51),
                               static_cast<int>(between(31, 126)));
        break;
    case 2: // whole multiples of the side and their neighbours
        magnitude = static_cast<double>(between(0, 5) * side) +
                    static_cast<double>(between(-1, 1)) * 0x1p-20;
        break;
    default:
        magnitude = std::ldexp(static_cast<double>(random() >> 11), -53) * side * 4.0;
        break;
    }
    const Real6 stored = toReal6(Extended::fromDouble(std::fabs(magnitude)));
    Real6 signedValue = stored;
    if (!stored.isZero() && between(0, 2) == 0) {
        signedValue.bytes[5] ^= 0x80;
    }
    return signedValue;
}

// The oracle's extended value of x (exact, as everything loaded is).
void setFrom(mpfr_ptr out, const Real6& value) {
    mpfr::set(out, load(value));
}

Extended extendedOf(mpfr_srcptr value) {
    return Extended::fromParts(mpfr::partsOf(value));
}

// c brought into [0, s): the exact c - k s (kept at 300 bits), rounded once to 64 bits, stored;
// a stored s becomes 0.
Real6 broughtIn(const Real6& coordinate, std::int32_t side) {
    Real exact(300);
    Real period(300);
    setFrom(exact.get(), coordinate);
    mpfr_set_si(period.get(), side, MPFR_RNDN);
    mpfr_fmod(exact.get(), exact.get(), period.get(), MPFR_RNDN); // sign of c, exact at 300 bits
    if (mpfr_sgn(exact.get()) < 0) {
        mpfr_add(exact.get(), exact.get(), period.get(), MPFR_RNDN);
    }
    Real rounded(64);
    const int ternary = mpfr_set(rounded.get(), exact.get(), MPFR_RNDN);
    mpfr::extendedResult(rounded.get(), ternary);
    const Real6 stored = toReal6(extendedOf(rounded.get()));
    return stored == toReal6(Extended::fromInt(side)) ? Real6{} : stored;
}

// The stored distance from the seed to the corner shifted by (-shiftX, -shiftY), every step
// rounded to 64 bits.
Real6 oracleDistance(const SeedPoint& seed, std::int64_t cornerX, std::int64_t cornerY) {
    Real dx(64);
    Real dy(64);
    Real t(64);
    Real sum(64);
    Real corner(64);
    setFrom(dx.get(), seed.x);
    mpfr_set_sj(corner.get(), cornerX, MPFR_RNDN);
    mpfr_sub(dx.get(), dx.get(), corner.get(), MPFR_RNDN);
    mpfr_mul(t.get(), dx.get(), dx.get(), MPFR_RNDN);
    setFrom(dy.get(), seed.y);
    mpfr_set_sj(corner.get(), cornerY, MPFR_RNDN);
    mpfr_sub(dy.get(), dy.get(), corner.get(), MPFR_RNDN);
    mpfr_mul(sum.get(), dy.get(), dy.get(), MPFR_RNDN);
    mpfr_add(sum.get(), sum.get(), t.get(), MPFR_RNDN);
    mpfr_sqrt(sum.get(), sum.get(), MPFR_RNDN);
    return toReal6(extendedOf(sum.get()));
}

TEST(TileableOracle, SeedsAreBroughtIntoThePictureAsMpfrSays) {
    const mpfr::ExtendedRange range;
    const ExtendedModeScope mode;
    std::mt19937_64 random(14);
    int mismatches = 0;
    for (int i = 0; i < 40000 && mismatches < 5; ++i) {
        const auto width = static_cast<std::int32_t>(random() % 700 + 1);
        const auto height = static_cast<std::int32_t>(i % 7 == 0 ? 0x7FFFFFFF : random() % 700 + 1);
        const SeedPoint seed{randomCoordinate(random, width), randomCoordinate(random, height)};
        const SeedPoint expected{broughtIn(seed.x, width), broughtIn(seed.y, height)};
        const SeedPoint got = seedInPicture(seed, width, height);
        if (!(got == expected)) {
            ADD_FAILURE() << "seed " << toDouble(seed.x) << ", " << toDouble(seed.y) << " in "
                          << width << " x " << height << ": got " << toDouble(got.x) << ", "
                          << toDouble(got.y) << ", MPFR says " << toDouble(expected.x) << ", "
                          << toDouble(expected.y);
            ++mismatches;
        }
        EXPECT_GE(toDouble(got.x), 0.0);
        EXPECT_LT(toDouble(got.x), width);
    }
}

TEST(TileableOracle, TheNearestCopyIsTheLeastOfTheNineAroundThePicture) {
    const mpfr::ExtendedRange range;
    const ExtendedModeScope mode;
    std::mt19937_64 random(41);
    int mismatches = 0;
    for (int i = 0; i < 4000 && mismatches < 5; ++i) {
        const auto width = static_cast<std::int32_t>(random() % 300 + 1);
        const auto height = static_cast<std::int32_t>(random() % 300 + 1);
        std::vector<SeedPoint> seeds;
        const int count = static_cast<int>(random() % 4 + 1);
        for (int k = 0; k < count; ++k) {
            seeds.push_back(seedInPicture(
                SeedPoint{randomCoordinate(random, width), randomCoordinate(random, height)}, width,
                height));
        }
        // Now and then a second seed exactly half the picture from the first.
        if (i % 5 == 0) {
            seeds.push_back(seedInPicture(
                seedAt(load(seeds[0].x) + Extended::fromInt(width) * Extended::fromDouble(0.5),
                       load(seeds[0].y) + Extended::fromInt(height) * Extended::fromDouble(0.5)),
                width, height));
        }
        const auto x = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(width));
        const auto y = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(height));
        Real6 expected = kReal6Max32767;
        for (const SeedPoint& seed : seeds) {
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    const Real6 d = oracleDistance(seed, x - std::int64_t{i} * width,
                                                   y - std::int64_t{j} * height);
                    if (d.magnitudeKey() < expected.magnitudeKey()) {
                        expected = d;
                    }
                }
            }
        }
        const Real6 got = minDistTileable(x, y, seeds, width, height);
        if (!(got == expected)) {
            ADD_FAILURE() << "corner " << x << ", " << y << " of " << width << " x " << height
                          << ": got " << toDouble(got) << ", MPFR says " << toDouble(expected);
            ++mismatches;
        }
    }
}

} // namespace
} // namespace dappleorb
