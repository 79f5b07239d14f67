// Runs whose threads cannot all be started: the system refuses a thread's stack (a limit on
// the address space, set with setrlimit in a child process), or a thread's state cannot be
// allocated (an allocation made to fail, by this program's own operator new). No run may then
// wait for a thread that never started.
#include "render/fast/draw_fast.h"
#include "threads/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The allocations this thread may still make before one fails; negative: no failure.
thread_local long allocationsBeforeFailure = -1;

} // namespace

void* operator new(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace dappleorb {
namespace {

// Items of one run, each to be done exactly once.
struct Tally {
    explicit Tally(std::size_t count) : done(count) {}
    std::vector<std::atomic<int>> done;
    bool eachOnce() const {
        for (const std::atomic<int>& item : done) {
            if (item.load() != 1) {
                return false;
            }
        }
        return true;
    }
};

// The nth allocation of a run made to fail, for every n up to past the last one the run makes:
// the run either does every item once or throws std::bad_alloc, after its started threads have
// ended. The outer run holds the threads kept between runs, so the inner one starts its own.
TEST(ThreadStart, AThreadWithoutMemoryEndsTheRunInsteadOfHangingIt) {
    bool sawFailure = false;
    bool sawSuccess = false;
    for (long n = 0; n < 40 && !sawSuccess; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::atomic<bool> threw{false};
        std::atomic<bool> finished{false};
        runParallel(
            2, 3,
            [&](std::size_t item, unsigned) {
                if (item != 0) {
                    return;
                }
                Tally tally(200);
                allocationsBeforeFailure = n;
                try {
                    runParallel(
                        tally.done.size(), 6,
                        [&](std::size_t inner, unsigned) { ++tally.done[inner]; }, [] {});
                    allocationsBeforeFailure = -1;
                    finished = tally.eachOnce();
                } catch (const std::bad_alloc&) {
                    allocationsBeforeFailure = -1;
                    threw = true;
                }
            },
            [] {});
        EXPECT_TRUE(threw || finished);
        sawFailure = sawFailure || threw;
        sawSuccess = finished;
    }
    EXPECT_TRUE(sawFailure) << "no allocation of the run was made to fail";
    EXPECT_TRUE(sawSuccess) << "the run never got through";
}

// The address space left to the process: what it uses now and a little more, so that no
// thread's stack fits.
rlim_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) {
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
        }
    }
    return 0;
}

// In a child process whose address space has no room for another thread's stack, a run on
// many threads, and the fast engine's paint on them, are done on the threads there are.
TEST(ThreadStart, ThreadsTheSystemRefusesAreDoneWithout) {
    const rlim_t inUse = addressSpaceInUse();
    if (inUse == 0) {
        GTEST_SKIP() << "this system does not tell a process its address space";
    }
    RandomSource random(11);
    const DrawJob job = prepareDraw(300, 200, 2, 40, ChannelPositions{1, 4, 2}, random);
    Picture expected(300, 200);
    drawReference(job, expected, nullptr);
    Picture painted(300, 200);
    const FastDrawPlan plan(job, 300, 200);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{inUse + (4u << 20), inUse + (4u << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(3);
        }
        int status = 0;
        try {
            Tally tally(500);
            runParallel(
                tally.done.size(), 16, [&](std::size_t item, unsigned) { ++tally.done[item]; },
                [] {});
            plan.paint(painted, nullptr, 16);
            status = tally.eachOnce() && painted.pixels() == expected.pixels() ? 0 : 1;
        } catch (const std::system_error&) {
            status = 4;
        } catch (const std::bad_alloc&) {
            status = 5;
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: items lost or a wrong picture, 3: no limit set, "
                                         "4: a refused thread was reported, 5: out of memory";
}

// One thread asked for: nothing is started, so a caller that must not leave threads behind
// (a module that its host may unload) passes 1.
TEST(ThreadStart, OneThreadStartsNoThread) {
    const auto threadsNow = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = threadsNow();
    RandomSource random(5);
    DrawJob job = prepareDraw(200, 150, 1, 30, ChannelPositions{3, 2, 6}, random);
    // One seed far off as well, so that the plan hands part of the work to the reference walk.
    DrawJob far = job;
    far.seeds.push_back(SeedPoint{toReal6(Extended::fromDouble(1e30)), far.seeds[0].y});
    std::vector<ColourValue> region(100 * 50);
    for (const DrawJob& each : {job, far}) {
        const FastDrawPlan plan(each, 200, 150);
        plan.paintRegion(PictureRegion{50, 40, 100, 50}, region.data(), 1);
    }
    Tally tally(100);
    runParallel(
        tally.done.size(), 1, [&](std::size_t item, unsigned) { ++tally.done[item]; }, [] {});
    EXPECT_TRUE(tally.eachOnce());
    EXPECT_EQ(threadsNow(), before);
}

} // namespace
} // namespace dappleorb
