/*
 * Takes the signals that end a run, removes the temporary file being written and lets the signal
 * end the process. One mutex and one path join the parts: createWatched sets the path,
 * commitWatched and the destructor clear it, and the interrupt side reads it under the same lock.
 * handleInterrupts has to run before other threads start, because on POSIX they inherit its
 * blocked signals.
 */
#include "interrupts.h"

#include "replacing_file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#endif

namespace dappleorb::cli {

namespace {

// The temporary file being written; guarded by temporaryMutex, which the interrupt keeps
// while the program ends, so that no new file can follow the removed one.
std::mutex temporaryMutex;
// Empty while nothing is to be removed.
std::string temporaryPath;

#ifdef _WIN32
// The runtime calls signal handlers on a thread of its own, where a lock may be taken.
extern "C" void onInterrupt(int signal) {
    {
        const std::lock_guard lock(temporaryMutex);
        if (!temporaryPath.empty()) {
            std::remove(temporaryPath.c_str());
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#else
sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

[[noreturn]] void takeInterrupts(sigset_t signals) {
    int signal = 0;
    // sigwait returns an error number on failure, and signal is then not set, so the wait starts
    // again.
    while (sigwait(&signals, &signal) != 0) {
    }
    const std::lock_guard lock(temporaryMutex);
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
    }
    endBySignal(signal);
}
#endif

} // namespace

void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
#ifndef _WIN32
    // A raised signal that is blocked in this thread would only stay pending, so it is unblocked
    // first.
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
#endif
    std::raise(signal);
    // Reached only if raise returns; SIGINT, number 2, then gives status 130.
    std::_Exit(128 + signal);
}

void handleInterrupts() {
#ifdef _WIN32
    for (const int signal : {SIGINT, SIGTERM}) {
        std::signal(signal, onInterrupt);
    }
#else
    const sigset_t signals = interruptSignals();
    // Blocked before the thread is created, so that it inherits the mask and sigwait can collect
    // the signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(takeInterrupts, signals).detach();
    } catch (const std::system_error& error) {
        // With no thread to collect them, blocked signals would have no effect at all, so they are
        // let through again.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        throw std::system_error(error.code(), "cannot start the thread that takes interrupts");
    }
#endif
}

InterruptCleanup::~InterruptCleanup() {
    const std::lock_guard lock(temporaryMutex);
    temporaryPath.clear();
}

void InterruptCleanup::createWatched(const std::function<std::string()>& create) {
    const std::lock_guard lock(temporaryMutex);
    // If create throws, nothing is assigned and the path keeps its former value.
    temporaryPath = create();
}

void InterruptCleanup::commitWatched(ReplacingFile& file) {
    const std::lock_guard lock(temporaryMutex);
    try {
        file.commit();
    } catch (...) {
        // A kept file must survive an interrupt from here on; otherwise the path stays watched
        // until the destructor clears it.
        if (file.temporaryKept()) {
            temporaryPath.clear();
        }
        throw;
    }
    temporaryPath.clear();
}

} // namespace dappleorb::cli
