// Checks a record of another build's extended arithmetic (extended_record's output, on standard
// input) against MPFR at 64 bits of precision, line by line.
//
//   extended_record SEED COUNT | extended_oracle_check
//
// Passes only when the record names its build, ends with the count of its operations, every line
// is well formed and every result is the one MPFR gives: under Wine a program that cannot run
// ends with status 0 and writes nothing, which must not pass, nor may a record cut short.
#include "mpfr/extended_mpfr.h"
#include "tests/render/extended_record.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace dappleorb {
namespace {

using mpfr::Real;

class Checker {
  public:
    // True when the line is well formed and its result agrees.
    bool check(const std::string& line) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<std::string> rest;
        for (std::string word; words >> word;) {
            rest.push_back(word);
        }
        if (name == "+" || name == "-" || name == "*") {
            return rest.size() == 3 && binary(name, rest[0], rest[1], rest[2]);
        }
        if (name == "compare") {
            return rest.size() == 3 && compare(rest[0], rest[1], rest[2]);
        }
        if (rest.size() != 2 || !load(x_.get(), rest[0])) {
            return false;
        }
        if (name == "sqrt") {
            const auto got = record::parse(rest[1]);
            const int ternary = mpfr_sqrt(result_.get(), x_.get(), MPFR_RNDN);
            return got && agrees(*got, mpfr::extendedResult(result_.get(), ternary));
        }
        if (name == "double") {
            const double expected = mpfr_get_d(x_.get(), MPFR_RNDN);
            const double got = std::bit_cast<double>(std::strtoull(rest[1].c_str(), nullptr, 16));
            return std::isnan(expected) ? std::isnan(got)
                                        : std::bit_cast<std::uint64_t>(got) ==
                                              std::bit_cast<std::uint64_t>(expected);
        }
        if (name == "round") {
            return std::to_string(static_cast<long long>(mpfr_get_sj(x_.get(), MPFR_RNDN))) ==
                   rest[1];
        }
        return false;
    }

  private:
    mpfr::ExtendedRange range_;
    Real x_{64};
    Real y_{64};
    Real result_{64};

    static bool load(mpfr_ptr out, const std::string& word) {
        const auto parts = record::parse(word);
        if (!parts || !mpfr::wellFormed(*parts)) {
            return false;
        }
        mpfr::set(out, *parts);
        return true;
    }

    static bool agrees(const ExtendedParts& got, const ExtendedParts& expected) {
        return mpfr::wellFormed(got) && mpfr::sameValue(got, expected);
    }

    bool binary(const std::string& name, const std::string& a, const std::string& b,
                const std::string& result) {
        const auto got = record::parse(result);
        if (!got || !load(x_.get(), a) || !load(y_.get(), b)) {
            return false;
        }
        const auto operation = name == "+" ? mpfr_add : name == "-" ? mpfr_sub : mpfr_mul;
        const int ternary = operation(result_.get(), x_.get(), y_.get(), MPFR_RNDN);
        return agrees(*got, mpfr::extendedResult(result_.get(), ternary));
    }

    bool compare(const std::string& a, const std::string& b, const std::string& flags) {
        if (!load(x_.get(), a) || !load(y_.get(), b)) {
            return false;
        }
        std::string expected;
        for (const int result :
             {mpfr_equal_p(x_.get(), y_.get()), mpfr_less_p(x_.get(), y_.get()),
              mpfr_lessequal_p(x_.get(), y_.get()), mpfr_greater_p(x_.get(), y_.get()),
              mpfr_greaterequal_p(x_.get(), y_.get())}) {
            expected += result != 0 ? '1' : '0';
        }
        return flags == expected;
    }
};

} // namespace
} // namespace dappleorb

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s < RECORD\n", argv[0]);
        return 2;
    }
    std::string build;
    std::getline(std::cin, build);
    if (!build.empty() && build.back() == '\r') {
        build.pop_back();
    }
    if (build.rfind("extended ", 0) != 0) {
        std::printf("extended_oracle_check: the record names no build (\"%s\")\n", build.c_str());
        return 1;
    }
    dappleorb::Checker checker;
    long agreeing = 0;
    long failing = 0;
    long ended = -1; // the count that the last line gives
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (ended >= 0) {
            ended = -1; // a line after the end: the end was none
            ++failing;
        }
        if (line.rfind("end ", 0) == 0) {
            ended = std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (checker.check(line)) {
            ++agreeing;
        } else if (++failing <= 8) {
            std::printf("disagrees with MPFR or is malformed: %s\n", line.c_str());
        }
    }
    std::printf("%s: %ld operations agree with MPFR, %ld do not\n", build.c_str(), agreeing,
                failing);
    if (ended != agreeing + failing) {
        std::printf("extended_oracle_check: the record is cut short or its count is wrong\n");
        return 1;
    }
    return failing == 0 ? 0 : 1;
}
