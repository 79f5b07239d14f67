/*
 * Checks runParallel through callbacks that count what happens in atomics, since the work runs on
 * several threads at once. Worker 0 is taken to be the calling thread and higher numbers the
 * helpers. The cases cover the handing out of items, the thread that reports, and exceptions
 * thrown by either callback, which must come out of the call itself.
 */
#include "threads/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dappleorb {
namespace {

TEST(RunParallel, RunsEveryItemOnceOnTheThreadsAsked) {
    // 0 leaves the number to resolveThreadCount. The counts below include no items at all and
    // fewer items than threads, such as 5 on 16.
    for (const unsigned threads : {1u, 2u, 3u, 7u, 16u, 0u}) {
        for (const std::size_t count :
             {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> runs(count);
            std::atomic<unsigned> highestWorker{0};
            runParallel(
                count, threads,
                [&](std::size_t item, unsigned worker) {
                    ++runs[item];
                    unsigned seen = highestWorker.load();
                    // Keeps the maximum: a failed exchange reloads seen, so if worker 5 saw 2 but
                    // another thread has stored 6 meanwhile, the loop ends.
                    while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
                    }
                },
                [] {});
            for (std::size_t item = 0; item < count; ++item) {
                ASSERT_EQ(runs[item].load(), 1)
                    << "item " << item << " with " << threads << " threads";
            }
            // Workers are numbered from 0, so 7 threads may show 6 at most.
            EXPECT_LT(highestWorker.load(), resolveThreadCount(threads));
        }
    }
}

TEST(RunParallel, ReportsOnlyOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> reports{0};
    std::atomic<int> elsewhere{0};
    std::atomic<int> callerItems{0};
    runParallel(
        200, 8,
        [&](std::size_t, unsigned worker) {
            if (worker == 0) {
                ++callerItems;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        [&] {
            ++reports;
            if (std::this_thread::get_id() != caller) {
                ++elsewhere;
            }
        },
        1);
    // A report follows every item the caller finishes itself; a caller that the helpers left
    // nothing to do may have had no occasion to report at all.
    EXPECT_GE(reports.load(), callerItems.load());
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(RunParallel, AFailureOnAnotherThreadReachesTheCaller) {
    std::atomic<bool> helperRan{false};
    auto work = [&](std::size_t, unsigned worker) {
        if (worker != 0) {
            // Set before the throw, as it is what releases the caller from its wait below.
            helperRan = true;
            throw std::runtime_error("helper failed");
        }
        // Keep the caller busy until a helper has had its turn.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!helperRan && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    // Caught by hand so that the message can be compared, which shows that the helper's own
    // exception arrived.
    try {
        runParallel(10000, 4, work, [] {});
        FAIL() << "the helper's failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "helper failed");
    }
}

TEST(RunParallel, AFailingReportStopsTheWork) {
    // At 10 microseconds or more an item, 100000 items take three threads at least a third of a
    // second, which leaves time for the failure to stop the rest.
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(runParallel(
                     100000, 3,
                     [&](std::size_t, unsigned) {
                         ++ran;
                         std::this_thread::sleep_for(std::chrono::microseconds(10));
                     },
                     [] { throw std::logic_error("report failed"); }),
                 std::logic_error);
    EXPECT_LT(ran.load(), 100000u) << "items went on being handed out after the failure";
}

} // namespace
} // namespace dappleorb
