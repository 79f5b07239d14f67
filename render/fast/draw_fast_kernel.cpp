#include "draw_fast_kernel.h"

#include "draw_fast_bounds.h"

#include <cmath>

// One source, the template shadeRunOver, written over a small set of lane operations; each form
// instantiates it with its own lanes: one double at a time, two (SSE2) or four (AVX2). Every form
// rounds each operation exactly as the plain one does: the same operations in the same order,
// one rounding each, no fused multiply-add.
//
// SSE2 is part of every x86-64 processor; AVX2 is used only where the processor reports it, in a
// function compiled for it alone, into which the template and the AVX2 lanes are all inlined.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define DAPPLEORB_KERNEL_SSE2 1
#include <emmintrin.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif
#else
#define DAPPLEORB_KERNEL_SSE2 0
#endif

// Not on Windows: there GCC does not keep the stack aligned for 32-byte vectors it spills.
#if DAPPLEORB_KERNEL_SSE2 && (defined(__GNUC__) || defined(__clang__)) &&                          \
    (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define DAPPLEORB_KERNEL_AVX2 1
#include <immintrin.h>
#define DAPPLEORB_AVX2 __attribute__((target("avx2")))
#else
#define DAPPLEORB_KERNEL_AVX2 0
#endif

namespace dappleorb::fastkernel {

namespace {
// Least squared distances at or above kSquaredLimit, and shades within kTieWindow of a rounding
// boundary, are left to the extended path.
using fastbounds::kSquaredLimit;
using fastbounds::kTieWindow;

// t = 65536.5 + 255 - p, held at 65536.5 from below (q < 0 gives shade 0), so that truncation is
// the floor of q + 0.5, that is 65536 + the shade, and the distance of t's fractional part from
// one half shows how near q lies to a tie. The three truncations are packed as the colour rule
// packs three shades (appendShade), and the three shifts of 65536, packed alike, are taken off at
// the end.
constexpr double kShiftedTop = 65536.5 + 255.0;
constexpr double kShiftedZero = 65536.5;
constexpr double kWorstSure = 0.5 - kTieWindow;
constexpr ColourValue kPackedShifts = packShades(65536, 65536, 65536);

// The lanes a form computes in. Each form provides:
//   kWidth, the number of corners in a lane group;
//   Doubles, with - * + on groups of doubles, and Ints, with << + - on groups of 32-bit integers;
//   splat(x), corners(x0, step, first) (lane k: x0 + (first + k) * step), zero(), splatInts(v);
//   lesser(a, b) (a < b ? a : b), greater(a, b) (a > b ? a : b), root, magnitude;
//   truncated(t) and asDoubles(n), between the two;
//   unsureBits(least, worst): bit k when lane k has least >= kSquaredLimit or worst >= kWorstSure;
//   store(colours, packed), kWidth colours.
//
// measureRun finds the least squared distances, kRun / kWidth lane groups of them, and
// shadeLeast shades them; shadeRunOver is the two in a row.
template <typename Lanes>
void measureRun(const CandidateGroup* groups, std::size_t groupCount, double step,
                typename Lanes::Doubles* least) {
    using Doubles = typename Lanes::Doubles;
    constexpr int kGroups = kRun / Lanes::kWidth;
    bool first = true;
    for (std::size_t g = 0; g < groupCount; ++g) {
        const CandidateGroup& group = groups[g];
        if (group.count == 0) {
            continue;
        }
        // The group's corners: whole numbers, shifted by the group's offset, all exact.
        Doubles cornerX[kGroups];
        for (int j = 0; j < kGroups; ++j) {
            cornerX[j] = Lanes::corners(group.x0, step, j * Lanes::kWidth);
        }
        std::size_t i = 0;
        if (first) {
            const Doubles sx = Lanes::splat(group.seedX[0]);
            const Doubles dy2 = Lanes::splat(group.seedDy2[0]);
            for (int j = 0; j < kGroups; ++j) {
                const Doubles dx = sx - cornerX[j];
                least[j] = dx * dx + dy2;
            }
            first = false;
            i = 1;
        }
        for (; i < group.count; ++i) {
            const Doubles sx = Lanes::splat(group.seedX[i]);
            const Doubles dy2 = Lanes::splat(group.seedDy2[i]);
            for (int j = 0; j < kGroups; ++j) {
                const Doubles dx = sx - cornerX[j];
                least[j] = Lanes::lesser(dx * dx + dy2, least[j]);
            }
        }
    }
}

template <typename Lanes>
std::uint32_t shadeLeast(const typename Lanes::Doubles* least, const double* coefficients,
                         ColourValue* colours) {
    using Doubles = typename Lanes::Doubles;
    using Ints = typename Lanes::Ints;
    constexpr int kGroups = kRun / Lanes::kWidth;
    const Doubles top = Lanes::splat(kShiftedTop);
    const Doubles shiftedZero = Lanes::splat(kShiftedZero);
    const Doubles half = Lanes::splat(0.5);
    const Ints packedShifts = Lanes::splatInts(kPackedShifts);
    const Doubles coefficient[3] = {Lanes::splat(coefficients[0]), Lanes::splat(coefficients[1]),
                                    Lanes::splat(coefficients[2])};
    std::uint32_t unsure = 0;
    for (int j = 0; j < kGroups; ++j) {
        const Doubles d = Lanes::root(least[j]);
        Doubles worst = Lanes::zero();
        Ints packed = Lanes::splatInts(0);
        for (int channel = 0; channel < 3; ++channel) {
            const Doubles t = Lanes::greater(top - d * coefficient[channel], shiftedZero);
            const Ints n = Lanes::truncated(t);
            const Doubles deviation = Lanes::magnitude((t - Lanes::asDoubles(n)) - half);
            worst = Lanes::greater(deviation, worst);
            packed = appendShade(packed, n);
        }
        Lanes::store(colours + j * Lanes::kWidth, packed - packedShifts);
        unsure |= Lanes::unsureBits(least[j], worst) << (j * Lanes::kWidth);
    }
    return unsure;
}

template <typename Lanes>
std::uint32_t shadeRunOver(const CandidateGroup* groups, std::size_t groupCount, double step,
                           const double* coefficients, ColourValue* colours) {
    typename Lanes::Doubles least[kRun / Lanes::kWidth];
    measureRun<Lanes>(groups, groupCount, step, least);
    return shadeLeast<Lanes>(least, coefficients, colours);
}

// One corner at a time, in the processor's plain double arithmetic.
struct PlainLanes {
    static constexpr int kWidth = 1;
    using Doubles = double;
    using Ints = ColourValue;
    static double splat(double x) { return x; }
    static double corners(double x0, double step, int first) {
        return x0 + static_cast<double>(first) * step;
    }
    static double zero() { return 0.0; }
    static ColourValue splatInts(ColourValue v) { return v; }
    static double lesser(double a, double b) { return a < b ? a : b; }
    static double greater(double a, double b) { return a > b ? a : b; }
    static double root(double x) { return std::sqrt(x); }
    static double magnitude(double x) { return std::fabs(x); }
    static ColourValue truncated(double t) {
        return static_cast<ColourValue>(static_cast<std::int32_t>(t));
    }
    static double asDoubles(ColourValue n) { return static_cast<double>(n); }
    static std::uint32_t unsureBits(double least, double worst) {
        return static_cast<std::uint32_t>(least >= kSquaredLimit || worst >= kWorstSure);
    }
    static void store(ColourValue* colours, ColourValue packed) { *colours = packed; }
};

#if DAPPLEORB_KERNEL_SSE2

// Four 32-bit integers, the low two used by the SSE2 lanes and all four by the AVX2 ones.
struct IntQuad {
    __m128i v;
    IntQuad operator<<(int bits) const { return {_mm_slli_epi32(v, bits)}; }
    IntQuad operator+(IntQuad b) const { return {_mm_add_epi32(v, b.v)}; }
    IntQuad operator-(IntQuad b) const { return {_mm_sub_epi32(v, b.v)}; }
};

struct DoublePair {
    __m128d v;
    friend DoublePair operator+(DoublePair a, DoublePair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) { return {_mm_mul_pd(a.v, b.v)}; }
};

struct Sse2Lanes {
    static constexpr int kWidth = 2;
    using Doubles = DoublePair;
    using Ints = IntQuad;
    static DoublePair splat(double x) { return {_mm_set1_pd(x)}; }
    static DoublePair corners(double x0, double step, int first) {
        return {_mm_set_pd(x0 + static_cast<double>(first + 1) * step,
                           x0 + static_cast<double>(first) * step)};
    }
    static DoublePair zero() { return {_mm_setzero_pd()}; }
    static IntQuad splatInts(ColourValue v) { return {_mm_set1_epi32(static_cast<int>(v))}; }
    static DoublePair lesser(DoublePair a, DoublePair b) { return {_mm_min_pd(a.v, b.v)}; }
    static DoublePair greater(DoublePair a, DoublePair b) { return {_mm_max_pd(a.v, b.v)}; }
    static DoublePair root(DoublePair x) { return {_mm_sqrt_pd(x.v)}; }
    static DoublePair magnitude(DoublePair x) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)}; }
    static IntQuad truncated(DoublePair t) { return {_mm_cvttpd_epi32(t.v)}; }
    static DoublePair asDoubles(IntQuad n) { return {_mm_cvtepi32_pd(n.v)}; }
    static std::uint32_t unsureBits(DoublePair least, DoublePair worst) {
        const __m128d bad = _mm_or_pd(_mm_cmpge_pd(least.v, _mm_set1_pd(kSquaredLimit)),
                                      _mm_cmpge_pd(worst.v, _mm_set1_pd(kWorstSure)));
        return static_cast<std::uint32_t>(_mm_movemask_pd(bad));
    }
    static void store(ColourValue* colours, IntQuad packed) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(colours), packed.v);
    }
};

#ifdef __wasm_simd128__
// Compiled to WebAssembly, the SSE2 intrinsics are emulated, min and max in several steps;
// WebAssembly has instructions of its own for them. pmin(b, a) is a < b ? a : b and pmax(b, a)
// is a > b ? a : b, as lesser and greater.
struct WasmLanes : Sse2Lanes {
    static DoublePair lesser(DoublePair a, DoublePair b) {
        return {(__m128d)wasm_f64x2_pmin((v128_t)b.v, (v128_t)a.v)};
    }
    static DoublePair greater(DoublePair a, DoublePair b) {
        return {(__m128d)wasm_f64x2_pmax((v128_t)b.v, (v128_t)a.v)};
    }
};

// The shading of shadeLeast, worked in doubles to the end: the compiler splits WebAssembly's
// narrowing conversions between doubles and 32-bit integers into one lane at a time, and these
// steps need none. t is at least 65536.5, so its floor is its truncation, and the difference
// t - floor(t) is the one shadeLeast takes. The three floors, packed by appendShade's steps in
// doubles (below 2^33, all exact) with the shifts taken off and 2^52 added, are the colour
// value in the low 32 bits of each double.
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr double kPackedShiftsWhole = 65536.0 * 256.0 * 256.0 + 65536.0 * 256.0 + 65536.0;
constexpr double kPackBias = kTwoTo52 - kPackedShiftsWhole;

std::uint32_t shadeLeastWasm(const DoublePair* least, const double* coefficients,
                             ColourValue* colours) {
    const v128_t top = wasm_f64x2_splat(kShiftedTop);
    const v128_t shiftedZero = wasm_f64x2_splat(kShiftedZero);
    const v128_t half = wasm_f64x2_splat(0.5);
    const v128_t byte = wasm_f64x2_splat(256.0);
    const v128_t bias = wasm_f64x2_splat(kPackBias);
    const v128_t squaredLimit = wasm_f64x2_splat(kSquaredLimit);
    const v128_t worstSure = wasm_f64x2_splat(kWorstSure);
    const v128_t coefficient[3] = {wasm_f64x2_splat(coefficients[0]),
                                   wasm_f64x2_splat(coefficients[1]),
                                   wasm_f64x2_splat(coefficients[2])};
    constexpr int kPairs = kRun / 2;
    v128_t packed[kPairs];
    std::uint32_t unsure = 0;
    for (int j = 0; j < kPairs; ++j) {
        const v128_t squares = (v128_t)least[j].v;
        const v128_t d = wasm_f64x2_sqrt(squares);
        v128_t worst = wasm_f64x2_splat(0.0);
        v128_t value = wasm_f64x2_splat(0.0);
        for (int channel = 0; channel < 3; ++channel) {
            const v128_t t = wasm_f64x2_pmax(
                shiftedZero, wasm_f64x2_sub(top, wasm_f64x2_mul(d, coefficient[channel])));
            const v128_t n = wasm_f64x2_floor(t);
            const v128_t deviation = wasm_f64x2_abs(wasm_f64x2_sub(wasm_f64x2_sub(t, n), half));
            worst = wasm_f64x2_pmax(worst, deviation);
            value = channel == 0 ? n : wasm_f64x2_add(wasm_f64x2_mul(value, byte), n);
        }
        packed[j] = wasm_f64x2_add(value, bias);
        const v128_t bad =
            wasm_v128_or(wasm_f64x2_ge(squares, squaredLimit), wasm_f64x2_ge(worst, worstSure));
        unsure |= static_cast<std::uint32_t>(wasm_i64x2_bitmask(bad)) << (2 * j);
    }
    for (int j = 0; j < kPairs; j += 2) {
        wasm_v128_store(colours + 2 * j, wasm_i32x4_shuffle(packed[j], packed[j + 1], 0, 2, 4, 6));
    }
    return unsure;
}

std::uint32_t shadeRunSse2(const CandidateGroup* groups, std::size_t groupCount, double step,
                           const double* coefficients, ColourValue* colours) {
    DoublePair least[kRun / 2];
    measureRun<WasmLanes>(groups, groupCount, step, least);
    return shadeLeastWasm(least, coefficients, colours);
}
#else
std::uint32_t shadeRunSse2(const CandidateGroup* groups, std::size_t groupCount, double step,
                           const double* coefficients, ColourValue* colours) {
    return shadeRunOver<Sse2Lanes>(groups, groupCount, step, coefficients, colours);
}
#endif

#endif

#if DAPPLEORB_KERNEL_AVX2

struct DoubleQuad {
    __m256d v;
    DAPPLEORB_AVX2 friend DoubleQuad operator+(DoubleQuad a, DoubleQuad b) {
        return {_mm256_add_pd(a.v, b.v)};
    }
    DAPPLEORB_AVX2 friend DoubleQuad operator-(DoubleQuad a, DoubleQuad b) {
        return {_mm256_sub_pd(a.v, b.v)};
    }
    DAPPLEORB_AVX2 friend DoubleQuad operator*(DoubleQuad a, DoubleQuad b) {
        return {_mm256_mul_pd(a.v, b.v)};
    }
};

struct Avx2Lanes {
    static constexpr int kWidth = 4;
    using Doubles = DoubleQuad;
    using Ints = IntQuad;
    DAPPLEORB_AVX2 static DoubleQuad splat(double x) { return {_mm256_set1_pd(x)}; }
    DAPPLEORB_AVX2 static DoubleQuad corners(double x0, double step, int first) {
        return {_mm256_set_pd(
            x0 + static_cast<double>(first + 3) * step, x0 + static_cast<double>(first + 2) * step,
            x0 + static_cast<double>(first + 1) * step, x0 + static_cast<double>(first) * step)};
    }
    DAPPLEORB_AVX2 static DoubleQuad zero() { return {_mm256_setzero_pd()}; }
    static IntQuad splatInts(ColourValue v) { return {_mm_set1_epi32(static_cast<int>(v))}; }
    DAPPLEORB_AVX2 static DoubleQuad lesser(DoubleQuad a, DoubleQuad b) {
        return {_mm256_min_pd(a.v, b.v)};
    }
    DAPPLEORB_AVX2 static DoubleQuad greater(DoubleQuad a, DoubleQuad b) {
        return {_mm256_max_pd(a.v, b.v)};
    }
    DAPPLEORB_AVX2 static DoubleQuad root(DoubleQuad x) { return {_mm256_sqrt_pd(x.v)}; }
    DAPPLEORB_AVX2 static DoubleQuad magnitude(DoubleQuad x) {
        return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v)};
    }
    DAPPLEORB_AVX2 static IntQuad truncated(DoubleQuad t) { return {_mm256_cvttpd_epi32(t.v)}; }
    DAPPLEORB_AVX2 static DoubleQuad asDoubles(IntQuad n) { return {_mm256_cvtepi32_pd(n.v)}; }
    DAPPLEORB_AVX2 static std::uint32_t unsureBits(DoubleQuad least, DoubleQuad worst) {
        const __m256d bad =
            _mm256_or_pd(_mm256_cmp_pd(least.v, _mm256_set1_pd(kSquaredLimit), _CMP_GE_OQ),
                         _mm256_cmp_pd(worst.v, _mm256_set1_pd(kWorstSure), _CMP_GE_OQ));
        return static_cast<std::uint32_t>(_mm256_movemask_pd(bad));
    }
    static void store(ColourValue* colours, IntQuad packed) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours), packed.v);
    }
};

// flatten: the template and every lane operation are inlined here, where AVX2 is allowed.
DAPPLEORB_AVX2 __attribute__((flatten)) std::uint32_t
shadeRunAvx2(const CandidateGroup* groups, std::size_t groupCount, double step,
             const double* coefficients, ColourValue* colours) {
    return shadeRunOver<Avx2Lanes>(groups, groupCount, step, coefficients, colours);
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

} // namespace

std::uint32_t shadeRunScalar(const CandidateGroup* groups, std::size_t groupCount, double step,
                             const double* coefficients, ColourValue* colours) {
    return shadeRunOver<PlainLanes>(groups, groupCount, step, coefficients, colours);
}

std::size_t availableShadeRuns(NamedShadeRun* out, std::size_t capacity) {
    std::size_t count = 0;
    auto add = [&](const char* name, ShadeRunFunction function) {
        if (count < capacity) {
            out[count] = {name, function};
        }
        ++count;
    };
    add("scalar", shadeRunScalar);
#if DAPPLEORB_KERNEL_SSE2
    add("sse2", shadeRunSse2);
#endif
#if DAPPLEORB_KERNEL_AVX2
    if (processorHasAvx2()) {
        add("avx2", shadeRunAvx2);
    }
#endif
    return count;
}

NamedShadeRun bestShadeRun() {
    static const NamedShadeRun best = [] {
        NamedShadeRun forms[4];
        const std::size_t count = availableShadeRuns(forms, 4);
        return forms[count - 1];
    }();
    return best;
}

} // namespace dappleorb::fastkernel
