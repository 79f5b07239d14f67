// Records the extended arithmetic of this build for a check against MPFR on another machine:
// a build for Windows has no MPFR, so its results go, one operation a line, to the build
// machine's extended_oracle_check, which recomputes each one.
//
//   extended_record SEED COUNT     COUNT random operations after every pair of special values
//
// Lines: "+ A B R", "- A B R", "* A B R", "sqrt A R", "round A N" (N decimal), "double A D" (D the
// double's bits in hex), "compare A B FLAGS" (FLAGS: == < <= > >=, each 0 or 1), after a first
// line naming the build and before a last one, "end N", with the number of operations recorded.
// Values as extended_record.h writes them.
#include "tests/render/extended_record.h"
#include "tests/render/extended_operands.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dappleorb {
namespace {

using namespace operands;
using record::text;

long recorded = 0;

// Writes one operation's line.
template <typename... Values> void line(const char* format, Values... values) {
    std::printf(format, values...);
    ++recorded;
}

void binary(const char* name, Extended a, Extended b, Extended result) {
    line("%s %s %s %s\n", name, text(a).c_str(), text(b).c_str(), text(result).c_str());
}

void all(Extended a, Extended b) {
    binary("+", a, b, a + b);
    binary("-", a, b, a - b);
    binary("*", a, b, a * b);
    line("compare %s %s %d%d%d%d%d\n", text(a).c_str(), text(b).c_str(), a == b, a<b, a <= b, a> b,
         a >= b);
}

void unary(Extended a) {
    line("sqrt %s %s\n", text(a).c_str(), text(sqrt(a)).c_str());
    line("double %s %016" PRIX64 "\n", text(a).c_str(), std::bit_cast<std::uint64_t>(a.toDouble()));
    const ExtendedParts parts = a.parts();
    // Only finite values within the range of int64 have a nearest integer.
    if (parts.kind == ExtendedClass::Zero ||
        (parts.kind == ExtendedClass::Normal && parts.exponent < 62)) {
        line("round %s %" PRId64 "\n", text(a).c_str(), a.roundToInteger());
    }
}

} // namespace
} // namespace dappleorb

int main(int argc, char** argv) {
    using namespace dappleorb;
    using namespace dappleorb::operands;
    if (argc != 3) {
        std::fprintf(stderr, "usage: extended_record SEED COUNT\n");
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const long count = std::strtol(argv[2], nullptr, 10);
    std::printf("extended %s, %s\n", DAPPLEORB_EXTENDED_NATIVE ? "x87" : "software",
                record::kArchitecture);
    const std::vector<Extended> specials = specialValues();
    for (const Extended& a : specials) {
        for (const Extended& b : specials) {
            all(a, b);
        }
        unary(a);
    }
    OperandSource source(seed);
    for (long i = 0; i < count; ++i) {
        const auto [a, b] = source.sumOperands();
        binary("+", a, b, a + b);
        binary("-", a, b, a - b);
        const auto [c, d] = source.productOperands();
        binary("*", c, d, c * d);
        const Extended e = source.finite();
        const Extended f = source.near(e.parts().exponent - source.between(0, 2));
        line("compare %s %s %d%d%d%d%d\n", text(e).c_str(), text(f).c_str(), e == f,
             e<f, e <= f, e> f, e >= f);
        const Extended g = source.finite();
        unary(g.parts().negative && source.between(0, 15) != 0 ? -g : g);
        // Near the range of int64 and of the halves, where the nearest integer is decided.
        unary(make(source.coin(), static_cast<std::int32_t>(source.between(-3, 61)),
                   source.significand()));
    }
    std::printf("end %ld\n", recorded);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
