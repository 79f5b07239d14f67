// Compares the fast engine with the reference walk on random cases for as long as it is told.
//
//   compare_engines [--jobs N] SECONDS [MAX_SIDE [FIRST_ID]]
//   compare_engines --case ID MAX_SIDE      repeats one case, as a mismatch report names it
//
// N cases run at once, one per core unless --jobs says otherwise; each case itself uses the
// thread count it names. Exits with status 1 at the first mismatch, after printing it and the
// case.
#include "tests/render/engine_comparison.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace dappleorb::testing;

namespace {

// Status 2 keeps a bad command line apart from a mismatch, which exits with 1.
int usage() {
    std::fprintf(stderr, "usage: compare_engines [--jobs N] SECONDS [MAX_SIDE [FIRST_ID]]\n"
                         "       compare_engines --case ID MAX_SIDE\n");
    return 2;
}

// The repeat command carries maxSide as well as the id, since makeEngineCase draws the sides from
// that limit and the same id under another limit can name a different picture.
bool report(const EngineCase& c, std::int32_t maxSide) {
    if (const auto mismatch = compareEngines(c)) {
        std::printf("MISMATCH: %s\n  %s\n  repeat with: compare_engines --case %llu %d\n",
                    mismatch->c_str(), describe(c).c_str(), static_cast<unsigned long long>(c.id),
                    maxSide);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--case") {
        if (argc != 4) {
            return usage();
        }
        const std::uint64_t id = std::strtoull(argv[2], nullptr, 10);
        const auto maxSide = static_cast<std::int32_t>(std::atoi(argv[3]));
        const bool same = report(makeEngineCase(id, maxSide), maxSide);
        if (same) {
            std::printf("case %llu agrees\n", static_cast<unsigned long long>(id));
        }
        return same ? 0 : 1;
    }
    // hardware_concurrency may return 0 when the count is unknown, and without the max no worker
    // would start.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (argc >= 3 && std::string(argv[1]) == "--jobs") {
        const long wanted = std::atol(argv[2]);
        if (wanted < 1) {
            return usage();
        }
        jobs = static_cast<unsigned>(wanted);
        // Dropping two arguments lets the positional ones be read at the same indexes with or
        // without --jobs: for "--jobs 4 60 300" argc goes from 5 to 3 and argv[1] becomes 60.
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc > 4) {
        return usage();
    }
    const double seconds = std::atof(argv[1]);
    const auto maxSide = static_cast<std::int32_t>(argc >= 3 ? std::atoi(argv[2]) : 400);
    // The multiplication is done in 64 bits, and two runs with different draws start at least
    // 1000003 ids apart.
    const std::uint64_t firstId =
        argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : std::random_device{}() * 1000003ULL;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::atomic<std::uint64_t> next{firstId};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex output;
    auto worker = [&] {
        // Both conditions are looked at only between cases, so a case under way when time runs out
        // or another worker fails is still finished and counted.
        while (!failed && std::chrono::steady_clock::now() < deadline) {
            // The atomic increment hands each id to a single worker.
            const EngineCase c = makeEngineCase(next++, maxSide);
            bool same = false;
            {
                same = [&] {
                    const auto mismatch = compareEngines(c);
                    if (!mismatch) {
                        return true;
                    }
                    // Taken only once there is a mismatch to print, so comparisons run side by
                    // side and reports don't mix. Several workers can each print one, as the flag
                    // stops only their next case.
                    std::lock_guard lock(output);
                    std::printf(
                        "MISMATCH: %s\n  %s\n  repeat with: compare_engines --case %llu %d\n",
                        mismatch->c_str(), describe(c).c_str(),
                        static_cast<unsigned long long>(c.id), maxSide);
                    return false;
                }();
            }
            if (!same) {
                failed = true;
            }
            ++done;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i) {
        threads.emplace_back(worker);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The workers are joined by now, so done is final; it includes a case that differed.
    std::printf("%llu cases from id %llu, pictures up to %d x %d: %s\n",
                static_cast<unsigned long long>(done.load()),
                static_cast<unsigned long long>(firstId), maxSide, maxSide,
                failed ? "MISMATCH" : "all agree");
    return failed ? 1 : 0;
}
