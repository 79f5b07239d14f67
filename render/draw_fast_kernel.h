// The innermost step of the fast engine: a run of corners along one row of blocks, measured
// against a cell's candidate seeds in double precision and shaded, with the corners whose shades
// the error bound cannot decide marked for measuring again in extended. The proof of the bound
// is in draw_fast.cpp. Internal to the engine; declared here so that the tests can hold the
// vector forms to the plain one.
#pragma once

#include "colour.h"

#include <cstddef>
#include <cstdint>

namespace dappleorb::fastkernel {

inline constexpr int kRun = 8; // corners measured together

// Least squared distances at or above this are left to the extended path (the distance could
// come near the starting minimum 32767).
inline constexpr double kSquaredLimit = 32000.0 * 32000.0;
// How near a shade's fractional part may come to a rounding boundary before the extended path
// has to decide it.
inline constexpr double kTieWindow = 0x1p-28;

// Corners (x0 + k * step, Y) for k < kRun; seedX holds the candidates' x coordinates and seedDy2
// their (sy - Y)^2, count >= 1; coefficients are R, G, B, each within [0, 16]. Writes kRun
// colours to colours and returns the corners to be measured in extended, bit k for corner k.
using ShadeRunFunction = std::uint32_t (*)(const double* seedX, const double* seedDy2,
                                           std::size_t count, double x0, double step,
                                           const double* coefficients, TColor* colours);

// The plain form, for any processor.
std::uint32_t shadeRunScalar(const double* seedX, const double* seedDy2, std::size_t count,
                             double x0, double step, const double* coefficients, TColor* colours);

// The fastest form this processor runs (chosen once, at first use), and every form it can run,
// plain one first, each with a name.
ShadeRunFunction bestShadeRun();
struct NamedShadeRun {
    const char* name;
    ShadeRunFunction function;
};
std::size_t availableShadeRuns(NamedShadeRun* out, std::size_t capacity);

// The form plans built from now on use: the one set here, or the fastest when none is set
// (nullptr). For the tests, which hold every form to the reference walk.
void overrideShadeRun(ShadeRunFunction form);
ShadeRunFunction activeShadeRun();

} // namespace dappleorb::fastkernel
