// The innermost step of the fast engine: a run of corners along one row of blocks, measured
// against a cell's candidate seeds in double precision and shaded, with the corners whose shades
// the error bound cannot decide marked for measuring again in extended. The proof of the bound
// and its margins are in draw_fast_bounds.h. Internal to the engine; declared here so that the
// tests can hold the vector forms to the plain one.
#pragma once

#include "colour.h"

#include <cstddef>
#include <cstdint>

namespace dappleorb::fastkernel {

inline constexpr int kRun = 8; // corners measured together

// Candidates measured against the same corners: (x0 + k * step, Y) for k < kRun. seedX holds
// their x coordinates and seedDy2 their (sy - Y)^2. A plain picture's cell has one group; in a
// tileable picture the copies of seeds one width to the left or right are measured as the seed
// itself against corners shifted the other way, x0 - offset, a whole number, and form groups of
// their own.
struct CandidateGroup {
    const double* seedX;
    const double* seedDy2;
    std::size_t count;
    double x0;
};

// The least squared distance over all groups at each of the run's corners (at least one
// candidate in all), shaded with coefficients R, G, B, each within [0, 16]. Writes kRun colours
// to colours and returns the corners to be measured in extended, bit k for corner k.
using ShadeRunFunction = std::uint32_t (*)(const CandidateGroup* groups, std::size_t groupCount,
                                           double step, const double* coefficients,
                                           ColourValue* colours);

// The plain form, for any processor.
std::uint32_t shadeRunScalar(const CandidateGroup* groups, std::size_t groupCount, double step,
                             const double* coefficients, ColourValue* colours);

// A form with its name: "scalar", "sse2" or "avx2".
struct NamedShadeRun {
    const char* name;
    ShadeRunFunction function;
};

// The fastest form this processor runs (chosen once, at first use), and every form it can run,
// plain one first.
NamedShadeRun bestShadeRun();
std::size_t availableShadeRuns(NamedShadeRun* out, std::size_t capacity);

} // namespace dappleorb::fastkernel
