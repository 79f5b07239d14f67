// Work splitting for the Draw engines and the encoders: a fixed set of items shared out among
// threads, the calling thread among them, with the calling thread alone doing the reporting.
#pragma once

#include <cstddef>
#include <functional>

namespace dappleorb {

// The number of threads "0 = all" stands for: the hardware's thread count, at least 1.
unsigned resolveThreadCount(unsigned threads);

// Runs work(item, worker) once for every item in [0, count), on up to `threads` threads (0 = all
// hardware threads); worker numbers the thread, 0 being the caller, below the number of threads
// used. Items are handed out in increasing order as threads become free, so no item waits on
// another. Nothing here sets a processor mode: the engines' items take the extended one
// themselves (runParallelExtended, render/parallel_extended.h).
//
// onProgress runs on the calling thread only: after each item the caller itself finishes, and
// at least every `progressInterval` milliseconds while the caller waits for the other threads'
// last items.
//
// The first exception thrown by work or onProgress stops the handing out of further items; the
// call returns only after every thread has ended, and then rethrows that exception. Threads the
// system refuses to start are done without, down to the caller doing all the work alone; a
// thread that cannot start for want of memory throws std::bad_alloc, once every thread already
// started has ended. With threads = 1 no thread is started at all.
void runParallel(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t item, unsigned worker)>& work,
                 const std::function<void()>& onProgress, unsigned progressInterval = 20);

} // namespace dappleorb
