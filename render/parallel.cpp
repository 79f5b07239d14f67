#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace dappleorb {

unsigned resolveThreadCount(unsigned threads) {
    if (threads != 0) {
        return threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

struct SharedRun {
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t helpersRunning = 0;
    std::exception_ptr failure;

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!failure) {
                failure = std::move(error);
            }
        }
        stop.store(true);
        changed.notify_all();
    }

    // Takes the next item, or returns false when none is left or the run has failed.
    bool take(std::size_t& item) {
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        item = next.fetch_add(1);
        return item < count;
    }
};

} // namespace

void runParallel(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t, unsigned)>& work,
                 const std::function<void()>& onProgress, unsigned progressInterval) {
    if (count == 0) {
        return;
    }
    SharedRun run;
    run.count = count;
    const auto wanted =
        static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(threads), count));

    std::vector<std::thread> helpers;
    // Whatever way this function is left, every helper is stopped and joined first.
    struct JoinAll {
        SharedRun& run;
        std::vector<std::thread>& helpers;
        ~JoinAll() {
            run.stop.store(true);
            for (std::thread& helper : helpers) {
                helper.join();
            }
        }
    } joinAll{run, helpers};

    helpers.reserve(wanted > 0 ? wanted - 1 : 0);
    for (unsigned worker = 1; worker < wanted; ++worker) {
        {
            std::lock_guard lock(run.mutex);
            ++run.helpersRunning;
        }
        try {
            helpers.emplace_back([&run, &work, worker] {
                std::size_t item = 0;
                while (run.take(item)) {
                    try {
                        work(item, worker);
                    } catch (...) {
                        run.fail(std::current_exception());
                    }
                }
                std::lock_guard lock(run.mutex);
                --run.helpersRunning;
                run.changed.notify_all();
            });
        } catch (const std::system_error&) {
            // The system gave no more threads: go on with those there are.
            std::lock_guard lock(run.mutex);
            --run.helpersRunning;
            break;
        }
    }

    std::size_t item = 0;
    while (run.take(item)) {
        try {
            work(item, 0);
            onProgress();
        } catch (...) {
            run.fail(std::current_exception());
        }
    }

    // The helpers' last items: keep reporting while they finish.
    std::unique_lock lock(run.mutex);
    while (run.helpersRunning > 0) {
        if (!run.changed.wait_for(lock, std::chrono::milliseconds(progressInterval),
                                  [&run] { return run.helpersRunning == 0; }) &&
            !run.failure) {
            lock.unlock();
            try {
                onProgress();
            } catch (...) {
                run.fail(std::current_exception());
            }
            lock.lock();
        }
    }
    if (run.failure) {
        std::exception_ptr failure = run.failure;
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

} // namespace dappleorb
