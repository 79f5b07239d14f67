// Fuzz target for the six-byte real. Every value is checked against MPFR, computed here from the
// format's definition and not from the code under test.
//
// Input: bytes 0-5 are a Real6 pattern; bytes 6-15, when present, are an extended value in the
// x87 memory layout (64-bit significand, lowest byte first, then 15 bits of biased exponent and
// the sign). Bytes beyond 16 are ignored.
//
// - load() of the pattern equals its exact value (e = 0: +0), and storing that value back gives
//   the same six bytes (for e = 0: six zero bytes).
// - store() of the extended value equals MPFR's rounding to 40 bits with ties away from zero,
//   followed by the format's range rules: a rounded magnitude below 2^-128 stores six zero bytes;
//   2^127 or more, infinities and not-a-numbers throw FloatingPointOverflow and leave the
//   target as it was (the target starts out holding the pattern of bytes 0-5).
#include "render/real6.h"

#include "mpfr/extended_mpfr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using dappleorb::Extended;
using dappleorb::ExtendedClass;
using dappleorb::ExtendedParts;
using dappleorb::Real6;

// MPFR numbers of 64 bits unless told otherwise: wide enough for every value involved, a 64-bit
// significand at any exponent.
using dappleorb::mpfr::Real;

std::string hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    char cell[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
        text += cell;
    }
    return text;
}

[[noreturn]] void fail(const char* what, const std::uint8_t* data, std::size_t size) {
    // Only the first 16 bytes are read.
    std::fprintf(stderr, "fuzz_real6: %s\n  input: %s\n", what,
                 hex(data, size < 16 ? size : 16).c_str());
    std::abort();
}

void printValue(const char* label, mpfr_srcptr value) {
    mpfr_fprintf(stderr, "  %s: %Ra\n", label, value);
}

// Sets target to the exact value of an extended. Returns false for a value that MPFR cannot hold
// exactly in 64 bits or parts that no extended value has, either of them a fault of Extended.
bool setExact(mpfr_ptr target, Extended value) {
#if DAPPLEORB_EXTENDED_NATIVE
    // Straight from the hardware value: independent of Extended::parts().
    return mpfr_set_ld(target, value.native(), MPFR_RNDN) == 0;
#else
    const ExtendedParts parts = value.parts();
    if (!dappleorb::mpfr::wellFormed(parts)) {
        return false;
    }
    dappleorb::mpfr::set(target, parts);
    return true;
#endif
}

// The value the format's definition gives six bytes: (-1)^sign * 2^(e - 129) * (1 + f / 2^39),
// and +0 for e = 0.
void real6Value(mpfr_ptr target, const std::uint8_t* bytes) {
    const unsigned e = bytes[0];
    if (e == 0) {
        mpfr_set_zero(target, 1);
        return;
    }
    std::uint64_t fraction = bytes[5] & 0x7Fu;
    for (int i = 4; i >= 1; --i) {
        fraction = (fraction << 8) | bytes[i];
    }
    mpfr_set_uj(target, (std::uint64_t{1} << 39) + fraction, MPFR_RNDN);
    mpfr_mul_2si(target, target, static_cast<long>(e) - 129 - 39, MPFR_RNDN);
    if (bytes[5] & 0x80u) {
        mpfr_neg(target, target, MPFR_RNDN);
    }
}

void checkLoad(const std::uint8_t* data, std::size_t size) {
    Real6 pattern;
    std::memcpy(pattern.bytes.data(), data, 6);

    Real expected;
    real6Value(expected.get(), data);
    Real loaded;
    const Extended value = dappleorb::load(pattern);
    if (!setExact(loaded.get(), value)) {
        fail("load() gave a value that is not a well-formed extended", data, size);
    }
    if (!mpfr_equal_p(loaded.get(), expected.get()) ||
        mpfr_signbit(loaded.get()) != mpfr_signbit(expected.get())) {
        printValue("expected", expected.get());
        printValue("loaded", loaded.get());
        fail("load() differs from the exact value", data, size);
    }
    // 40 significant bits and exponents within +-128 fit a double exactly.
    if (dappleorb::toDouble(pattern) != mpfr_get_d(expected.get(), MPFR_RNDN)) {
        fail("toDouble() differs from the exact value", data, size);
    }

    Real6 again{{0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5}};
    try {
        dappleorb::store(again, value);
    } catch (const dappleorb::FloatingPointOverflow&) {
        fail("storing a loaded value failed", data, size);
    }
    Real6 wanted = pattern;
    if (pattern.bytes[0] == 0) {
        wanted = Real6{};
    }
    if (again != wanted) {
        std::fprintf(stderr, "  stored back: %s\n", hex(again.bytes.data(), 6).c_str());
        fail("store(load(x)) differs from x", data, size);
    }
}

// Builds the extended value of the ten bytes both as an Extended and exactly in MPFR.
Extended extendedFromBytes(const std::uint8_t* bytes, mpfr_ptr exact, const std::uint8_t* data,
                           std::size_t size) {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | bytes[i];
    }
    const unsigned signAndExponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    const bool negative = (signAndExponent & 0x8000u) != 0;
    const int biased = static_cast<int>(signAndExponent & 0x7FFFu);

    ExtendedParts parts;
    parts.negative = negative;
    if (biased == 0x7FFF) {
        // The leading bit is explicit in this layout; only the fraction tells infinity from NaN.
        parts.kind = (significand << 1) == 0 ? ExtendedClass::Infinite : ExtendedClass::NotANumber;
        if (parts.kind == ExtendedClass::Infinite) {
            mpfr_set_inf(exact, negative ? -1 : 1);
        } else {
            mpfr_set_nan(exact);
        }
    } else if (significand == 0) {
        parts.kind = ExtendedClass::Zero;
        mpfr_set_zero(exact, negative ? -1 : 1);
    } else {
        // Read as a number whatever the leading bit: significand * 2^(max(biased, 1) - 16383 - 63).
        // Denormals and unnormals thus become the values they spell, all of them exactly
        // representable as extended values.
        const int scale = (biased == 0 ? 1 : biased) - 16383 - 63;
        mpfr_set_uj(exact, significand, MPFR_RNDN);
        mpfr_mul_2si(exact, exact, scale, MPFR_RNDN);
        if (negative) {
            mpfr_neg(exact, exact, MPFR_RNDN);
        }
        int shift = 0;
        while ((significand >> 63) == 0) {
            significand <<= 1;
            ++shift;
        }
        parts.kind = ExtendedClass::Normal;
        parts.exponent = scale + 63 - shift;
        parts.significand = significand;
    }
    const Extended value = Extended::fromParts(parts);

    Real built;
    const bool wellFormed = setExact(built.get(), value);
    const bool same = mpfr_nan_p(exact) ? mpfr_nan_p(built.get())
                                        : mpfr_equal_p(built.get(), exact) &&
                                              mpfr_signbit(built.get()) == mpfr_signbit(exact);
    if (!wellFormed || !same) {
        printValue("wanted", exact);
        printValue("built", built.get());
        fail("Extended::fromParts() did not build the exact value", data, size);
    }
    return value;
}

void checkStore(const std::uint8_t* data, std::size_t size) {
    Real exact;
    const Extended value = extendedFromBytes(data + 6, exact.get(), data, size);

    Real6 before;
    std::memcpy(before.bytes.data(), data, 6);
    Real6 target = before;

    // The oracle: what the store must give, or that it must fail.
    bool mustFail = false;
    Real6 expected;
    Real rounded(40);
    if (mpfr_nan_p(exact.get()) || mpfr_inf_p(exact.get())) {
        mustFail = true;
    } else if (!mpfr_zero_p(exact.get())) {
        mpfr_round_nearest_away(mpfr_set, rounded.get(), exact.get());
        Real magnitude;
        mpfr_abs(magnitude.get(), rounded.get(), MPFR_RNDN);
        if (mpfr_cmp_ui_2exp(magnitude.get(), 1, 127) >= 0) {
            mustFail = true;
        } else if (mpfr_cmp_ui_2exp(magnitude.get(), 1, -128) >= 0) {
            // magnitude = 2^power * (1 + fraction / 2^39), 1 <= 1 + fraction / 2^39 < 2.
            const long power = static_cast<long>(mpfr_get_exp(magnitude.get())) - 1;
            Real scaled;
            mpfr_mul_2si(scaled.get(), magnitude.get(), 39 - power, MPFR_RNDN);
            if (!mpfr_integer_p(scaled.get())) {
                fail("oracle: a 40-bit value scaled to an integer is not one", data, size);
            }
            const std::uint64_t fraction =
                mpfr_get_uj(scaled.get(), MPFR_RNDN) - (std::uint64_t{1} << 39);
            expected.bytes[0] = static_cast<std::uint8_t>(power + 129);
            for (int i = 1; i <= 5; ++i) {
                expected.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
            }
            if (mpfr_signbit(rounded.get())) {
                expected.bytes[5] |= 0x80;
            }
        }
        // Below 2^-128 the expected bytes stay all zero.
    }

    bool failed = false;
    try {
        dappleorb::store(target, value);
    } catch (const dappleorb::FloatingPointOverflow& failure) {
        failed = true;
        if (std::strcmp(failure.what(), "Floating point overflow") != 0) {
            fail("the store failed with the wrong message", data, size);
        }
    }
    if (mustFail) {
        if (!failed) {
            std::fprintf(stderr, "  stored: %s\n", hex(target.bytes.data(), 6).c_str());
            fail("the store did not fail for a value out of range", data, size);
        }
        if (target != before) {
            fail("a failed store changed the bytes", data, size);
        }
        return;
    }
    if (failed) {
        fail("the store failed for a value within range", data, size);
    }
    if (target != expected) {
        printValue("value", exact.get());
        std::fprintf(stderr, "  expected: %s\n  stored:   %s\n",
                     hex(expected.bytes.data(), 6).c_str(), hex(target.bytes.data(), 6).c_str());
        fail("the store gave the wrong bytes", data, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    checkLoad(data, size);
    if (size >= 16) {
        checkStore(data, size);
    }
    return 0;
}
