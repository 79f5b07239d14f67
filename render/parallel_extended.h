// The thread pool as the Draw engines use it: every item a helper thread runs is in the
// extended arithmetic's processor mode (extended_mode.h), whatever mode the thread was in.
#pragma once

#include "render/extended_mode.h"
#include "threads/parallel.h"

#include <cstddef>
#include <functional>

namespace dappleorb {

// runParallel, with each item on a helper thread (worker 1 on) holding an ExtendedModeScope, so
// that the helper gets its own mode back after the item. The caller's items (worker 0) run in
// the caller's mode: the Draw entry points hold the extended one already.
inline void runParallelExtended(std::size_t count, unsigned threads,
                                const std::function<void(std::size_t item, unsigned worker)>& work,
                                const std::function<void()>& onProgress) {
    runParallel(
        count, threads,
        [&work](std::size_t item, unsigned worker) {
            if (worker == 0) {
                work(item, worker);
                return;
            }
            const ExtendedModeScope mode;
            work(item, worker);
        },
        onProgress);
}

} // namespace dappleorb
