#include "parallel.h"

#include "extended_mode.h"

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
    const std::function<void(std::size_t, unsigned)>* work = nullptr;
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

    void helperLoop(unsigned worker) {
        {
            // A helper may have started in any mode, or been left in one by earlier work.
            const ExtendedModeScope mode;
            std::size_t item = 0;
            while (take(item)) {
                try {
                    (*work)(item, worker);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
        }
        std::lock_guard lock(mutex);
        --helpersRunning;
        changed.notify_all();
    }
};

// Threads kept from one run to the next: starting a dozen threads costs about as much as a
// whole Draw of the window's picture. One run uses a pool at a time. There are two, so that the
// renderer's painting of a band and the compression of the band before each find one; a run
// that finds both busy (a third at once, or one nested in a work item) starts threads of its
// own. A pool is made by the first run that takes it and lives until the program ends, when its
// destructor ends its threads. A module that its host may unload while the host's threads go on
// (the image editor's operation) therefore runs on one thread only: then no pool is made.
class HelperPool {
  public:
    static HelperPool& first() {
        static HelperPool pool;
        return pool;
    }
    static HelperPool& second() {
        static HelperPool pool;
        return pool;
    }

    std::unique_lock<std::mutex> tryReserve() { return std::unique_lock(busy_, std::try_to_lock); }

    // Offers the run to up to `helpers` pool threads; each that joins it in time runs
    // run.helperLoop with its own number from 1 on. The caller holds the reservation, and closes
    // the run before its SharedRun goes away.
    void open(SharedRun& run, unsigned helpers) {
        std::lock_guard lock(mutex_);
        while (threads_.size() < helpers) {
            // The system gave no more threads: go on with those there are. Want of memory
            // ends the run, which has not begun yet.
            try {
                threads_.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        run_ = &run;
        slotsLeft_ = helpers;
        joined_ = 0;
        ++generation_;
        wake_.notify_all();
    }

    // No thread joins the run from now on; those that have joined are counted in
    // run.helpersRunning. A thread woken late finds nothing to do, so no run waits for it.
    void close() {
        std::lock_guard lock(mutex_);
        run_ = nullptr;
        slotsLeft_ = 0;
    }

    ~HelperPool() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

  private:
    HelperPool() = default;

    void loop() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return closing_ || generation_ != seen; });
            if (closing_) {
                return;
            }
            seen = generation_;
            if (run_ == nullptr || slotsLeft_ == 0) {
                continue;
            }
            --slotsLeft_;
            const unsigned worker = ++joined_;
            SharedRun* run = run_;
            {
                std::lock_guard runLock(run->mutex);
                ++run->helpersRunning;
            }
            lock.unlock();
            run->helperLoop(worker);
            lock.lock();
        }
    }

    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    std::uint64_t generation_ = 0;
    SharedRun* run_ = nullptr;
    unsigned slotsLeft_ = 0;
    unsigned joined_ = 0;
    bool closing_ = false;
};

// Starts up to `helpers` threads of the run's own, numbered from 1, each counted in
// run.helpersRunning before it starts. A thread that did not start is no longer waited for. The
// system's refusal is got round with fewer threads; want of memory is thrown, and the caller
// then waits for the threads already started.
void startOwnHelpers(SharedRun& run, std::vector<std::thread>& ownThreads, unsigned helpers) {
    ownThreads.reserve(helpers);
    for (unsigned worker = 1; worker <= helpers; ++worker) {
        {
            std::lock_guard lock(run.mutex);
            ++run.helpersRunning;
        }
        const auto notStarted = [&run] {
            std::lock_guard lock(run.mutex);
            --run.helpersRunning;
        };
        try {
            ownThreads.emplace_back([&run, worker] { run.helperLoop(worker); });
        } catch (const std::system_error&) {
            notStarted();
            break;
        } catch (...) {
            notStarted();
            throw;
        }
    }
}

// The calling thread's share of the items, as worker 0, reporting progress after each.
void runCallersShare(SharedRun& run, const std::function<void(std::size_t, unsigned)>& work,
                     const std::function<void()>& onProgress) {
    std::size_t item = 0;
    while (run.take(item)) {
        try {
            work(item, 0);
            onProgress();
        } catch (...) {
            run.fail(std::current_exception());
        }
    }
}

// Waits for the helpers' last items, reporting progress every `progressInterval` milliseconds
// meanwhile, then throws the run's first failure if there was one.
void finishWithHelpers(SharedRun& run, HelperPool* pool, const std::function<void()>& onProgress,
                       unsigned progressInterval) {
    if (pool != nullptr) {
        pool->close();
    }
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

} // namespace

void runParallel(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t, unsigned)>& work,
                 const std::function<void()>& onProgress, unsigned progressInterval) {
    if (count == 0) {
        return;
    }
    SharedRun run;
    run.count = count;
    run.work = &work;
    const auto wanted =
        static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(threads), count));

    std::vector<std::thread> ownThreads;
    std::unique_lock<std::mutex> reservation;
    // Whatever way this function is left, every helper has stopped first.
    HelperPool* pool = nullptr;
    struct WaitForHelpers {
        SharedRun& run;
        std::vector<std::thread>& ownThreads;
        HelperPool* const& pool;
        ~WaitForHelpers() {
            run.stop.store(true);
            if (pool != nullptr) {
                pool->close();
            }
            std::unique_lock lock(run.mutex);
            run.changed.wait(lock, [this] { return run.helpersRunning == 0; });
            lock.unlock();
            for (std::thread& thread : ownThreads) {
                thread.join();
            }
        }
    } waitForHelpers{run, ownThreads, pool};

    if (wanted > 1) {
        for (HelperPool* free : {&HelperPool::first(), &HelperPool::second()}) {
            reservation = free->tryReserve();
            if (reservation.owns_lock()) {
                free->open(run, wanted - 1);
                pool = free;
                break;
            }
        }
        if (pool == nullptr) {
            startOwnHelpers(run, ownThreads, wanted - 1);
        }
    }
    runCallersShare(run, work, onProgress);
    finishWithHelpers(run, pool, onProgress, progressInterval);
}

} // namespace dappleorb
