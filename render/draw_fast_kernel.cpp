#include "draw_fast_kernel.h"

#include <atomic>
#include <cmath>

// SSE2 is part of every x86-64 processor; AVX2 is used only where the processor reports it, in
// functions compiled for it alone. Every form rounds each operation exactly as the plain one
// does: the same operations in the same order, one rounding each, no fused multiply-add.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define DAPPLEORB_KERNEL_SSE2 1
#include <emmintrin.h>
#else
#define DAPPLEORB_KERNEL_SSE2 0
#endif

// Not on Windows: there GCC does not keep the stack aligned for 32-byte vectors it spills.
#if DAPPLEORB_KERNEL_SSE2 && (defined(__GNUC__) || defined(__clang__)) &&                          \
    (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define DAPPLEORB_KERNEL_AVX2 1
#include <immintrin.h>
#else
#define DAPPLEORB_KERNEL_AVX2 0
#endif

namespace dappleorb::fastkernel {

namespace {
// t = 65536.5 + 255 - p, held at 65536.5 from below (q < 0 gives shade 0), so that truncation is
// the floor of q + 0.5, that is 65536 + the shade, and the distance of t's fractional part from
// one half shows how near q lies to a tie. The three truncations are packed with one shift of
// 65536 each taken off at the end: 65536 << 16 leaves 32 bits, 65536 << 8 and 65536 stay.
constexpr double kShiftedTop = 65536.5 + 255.0;
constexpr double kShiftedZero = 65536.5;
constexpr double kWorstSure = 0.5 - kTieWindow;
constexpr TColor kPackedShifts = 0x01010000;
} // namespace

std::uint32_t shadeRunScalar(const double* seedX, const double* seedDy2, std::size_t count,
                             double x0, double step, const double* coefficients, TColor* colours) {
    double cornerX[kRun];
    for (int k = 0; k < kRun; ++k) {
        cornerX[k] = x0 + static_cast<double>(k) * step;
    }
    double least[kRun];
    for (int k = 0; k < kRun; ++k) {
        const double dx = seedX[0] - cornerX[k];
        least[k] = dx * dx + seedDy2[0];
    }
    for (std::size_t i = 1; i < count; ++i) {
        for (int k = 0; k < kRun; ++k) {
            const double dx = seedX[i] - cornerX[k];
            const double s = dx * dx + seedDy2[i];
            least[k] = s < least[k] ? s : least[k];
        }
    }
    std::uint32_t unsureLanes = 0;
    for (int k = 0; k < kRun; ++k) {
        const double d = std::sqrt(least[k]);
        double worst = 0.0;
        TColor packed = 0;
        for (int channel = 0; channel < 3; ++channel) {
            double t = kShiftedTop - d * coefficients[channel];
            t = t > kShiftedZero ? t : kShiftedZero;
            const auto n = static_cast<std::int32_t>(t);
            const double deviation = std::fabs(t - static_cast<double>(n) - 0.5);
            worst = deviation > worst ? deviation : worst;
            packed = (packed << 8) + static_cast<TColor>(n);
        }
        colours[k] = packed - kPackedShifts;
        const bool unsure = least[k] >= kSquaredLimit || worst >= kWorstSure;
        unsureLanes |= static_cast<std::uint32_t>(unsure) << k;
    }
    return unsureLanes;
}

#if DAPPLEORB_KERNEL_SSE2

namespace {

std::uint32_t shadeRunSse2(const double* seedX, const double* seedDy2, std::size_t count, double x0,
                           double step, const double* coefficients, TColor* colours) {
    constexpr int kPairs = kRun / 2;
    __m128d cornerX[kPairs];
    for (int j = 0; j < kPairs; ++j) {
        cornerX[j] = _mm_set_pd(x0 + static_cast<double>(2 * j + 1) * step,
                                x0 + static_cast<double>(2 * j) * step);
    }
    __m128d least[kPairs];
    {
        const __m128d sx = _mm_set1_pd(seedX[0]);
        const __m128d dy2 = _mm_set1_pd(seedDy2[0]);
        for (int j = 0; j < kPairs; ++j) {
            const __m128d dx = _mm_sub_pd(sx, cornerX[j]);
            least[j] = _mm_add_pd(_mm_mul_pd(dx, dx), dy2);
        }
    }
    for (std::size_t i = 1; i < count; ++i) {
        const __m128d sx = _mm_set1_pd(seedX[i]);
        const __m128d dy2 = _mm_set1_pd(seedDy2[i]);
        for (int j = 0; j < kPairs; ++j) {
            const __m128d dx = _mm_sub_pd(sx, cornerX[j]);
            least[j] = _mm_min_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2), least[j]);
        }
    }
    const __m128d top = _mm_set1_pd(kShiftedTop);
    const __m128d zero = _mm_set1_pd(kShiftedZero);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d worstSure = _mm_set1_pd(kWorstSure);
    const __m128d limit = _mm_set1_pd(kSquaredLimit);
    const __m128i packedShifts = _mm_set1_epi32(static_cast<int>(kPackedShifts));
    const __m128d coefficient[3] = {_mm_set1_pd(coefficients[0]), _mm_set1_pd(coefficients[1]),
                                    _mm_set1_pd(coefficients[2])};
    std::uint32_t unsure = 0;
    for (int j = 0; j < kPairs; ++j) {
        const __m128d d = _mm_sqrt_pd(least[j]);
        __m128d worst = _mm_setzero_pd();
        __m128i packed = _mm_setzero_si128();
        for (int channel = 0; channel < 3; ++channel) {
            const __m128d t =
                _mm_max_pd(_mm_sub_pd(top, _mm_mul_pd(d, coefficient[channel])), zero);
            const __m128i n = _mm_cvttpd_epi32(t);
            const __m128d deviation =
                _mm_andnot_pd(sign, _mm_sub_pd(_mm_sub_pd(t, _mm_cvtepi32_pd(n)), half));
            worst = _mm_max_pd(deviation, worst);
            packed = _mm_add_epi32(_mm_slli_epi32(packed, 8), n);
        }
        const __m128d bad =
            _mm_or_pd(_mm_cmpge_pd(least[j], limit), _mm_cmpge_pd(worst, worstSure));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(colours + 2 * j),
                         _mm_sub_epi32(packed, packedShifts));
        unsure |= static_cast<std::uint32_t>(_mm_movemask_pd(bad)) << (2 * j);
    }
    return unsure;
}

} // namespace

#endif

#if DAPPLEORB_KERNEL_AVX2

namespace {

__attribute__((target("avx2"))) std::uint32_t
shadeRunAvx2(const double* seedX, const double* seedDy2, std::size_t count, double x0, double step,
             const double* coefficients, TColor* colours) {
    constexpr int kQuads = kRun / 4;
    __m256d cornerX[kQuads];
    for (int j = 0; j < kQuads; ++j) {
        const double first = x0 + static_cast<double>(4 * j) * step;
        cornerX[j] = _mm256_set_pd(x0 + static_cast<double>(4 * j + 3) * step,
                                   x0 + static_cast<double>(4 * j + 2) * step,
                                   x0 + static_cast<double>(4 * j + 1) * step, first);
    }
    __m256d least[kQuads];
    {
        const __m256d sx = _mm256_set1_pd(seedX[0]);
        const __m256d dy2 = _mm256_set1_pd(seedDy2[0]);
        for (int j = 0; j < kQuads; ++j) {
            const __m256d dx = _mm256_sub_pd(sx, cornerX[j]);
            least[j] = _mm256_add_pd(_mm256_mul_pd(dx, dx), dy2);
        }
    }
    for (std::size_t i = 1; i < count; ++i) {
        const __m256d sx = _mm256_set1_pd(seedX[i]);
        const __m256d dy2 = _mm256_set1_pd(seedDy2[i]);
        for (int j = 0; j < kQuads; ++j) {
            const __m256d dx = _mm256_sub_pd(sx, cornerX[j]);
            least[j] = _mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2), least[j]);
        }
    }
    const __m256d top = _mm256_set1_pd(kShiftedTop);
    const __m256d zero = _mm256_set1_pd(kShiftedZero);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d worstSure = _mm256_set1_pd(kWorstSure);
    const __m256d limit = _mm256_set1_pd(kSquaredLimit);
    const __m128i packedShifts = _mm_set1_epi32(static_cast<int>(kPackedShifts));
    const __m256d coefficient[3] = {_mm256_set1_pd(coefficients[0]),
                                    _mm256_set1_pd(coefficients[1]),
                                    _mm256_set1_pd(coefficients[2])};
    std::uint32_t unsure = 0;
    for (int j = 0; j < kQuads; ++j) {
        const __m256d d = _mm256_sqrt_pd(least[j]);
        __m256d worst = _mm256_setzero_pd();
        __m128i packed = _mm_setzero_si128();
        for (int channel = 0; channel < 3; ++channel) {
            const __m256d t =
                _mm256_max_pd(_mm256_sub_pd(top, _mm256_mul_pd(d, coefficient[channel])), zero);
            const __m128i n = _mm256_cvttpd_epi32(t);
            const __m256d deviation = _mm256_andnot_pd(
                sign, _mm256_sub_pd(_mm256_sub_pd(t, _mm256_cvtepi32_pd(n)), half));
            worst = _mm256_max_pd(deviation, worst);
            packed = _mm_add_epi32(_mm_slli_epi32(packed, 8), n);
        }
        const __m256d bad = _mm256_or_pd(_mm256_cmp_pd(least[j], limit, _CMP_GE_OQ),
                                         _mm256_cmp_pd(worst, worstSure, _CMP_GE_OQ));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + 4 * j),
                         _mm_sub_epi32(packed, packedShifts));
        unsure |= static_cast<std::uint32_t>(_mm256_movemask_pd(bad)) << (4 * j);
    }
    return unsure;
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

#endif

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

ShadeRunFunction bestShadeRun() {
    static const ShadeRunFunction best = [] {
        NamedShadeRun forms[4];
        const std::size_t count = availableShadeRuns(forms, 4);
        return forms[count - 1].function;
    }();
    return best;
}

namespace {
std::atomic<ShadeRunFunction> overridden{nullptr};
}

void overrideShadeRun(ShadeRunFunction form) {
    overridden.store(form);
}

ShadeRunFunction activeShadeRun() {
    const ShadeRunFunction form = overridden.load();
    return form ? form : bestShadeRun();
}

} // namespace dappleorb::fastkernel
