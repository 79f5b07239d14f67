#include "export/interrupts.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>

#include <system_error>
#endif

namespace dappleorb {

namespace {

// The temporary file being written; guarded by temporaryMutex, which the signal's taker keeps
// while the program ends, so that no new file can follow the removed one.
std::mutex temporaryMutex;
std::string temporaryPath;
// Set by the taker before it waits for temporaryMutex: a commit still waiting for a lock gives
// up when it sees this.
std::atomic<bool> endRequested{false};

#ifdef _WIN32
// The runtime calls signal handlers on a thread of its own, where a lock may be taken.
extern "C" void onInterrupt(int signal) {
    endRequested = true;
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
// Every signal whose default action ends the process and that comes from outside it. The
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS) are left alone: held back
// they end the process all the same, and nothing could be trusted after one. SIGPIPE is the
// renderer's own business on its standard output; SIGXFSZ is ignored.
sigset_t endingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGPOLL}) {
        sigaddset(&signals, signal);
    }
#ifdef SIGPWR
    sigaddset(&signals, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&signals, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&signals, signal);
    }
#endif
    return signals;
}

[[noreturn]] void takeSignals(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    endRequested = true;
    const std::lock_guard lock(temporaryMutex);
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
    }
    endBySignal(signal);
}
#endif

// Waits for the signal's taker to end the program; it does so as soon as temporaryMutex is
// free.
[[noreturn]] void awaitTheEnd() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

} // namespace

void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
#ifndef _WIN32
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
#endif
    std::raise(signal);
    std::_Exit(128 + signal);
}

void handleInterrupts() {
#ifdef _WIN32
    for (const int signal : {SIGINT, SIGTERM}) {
        std::signal(signal, onInterrupt);
    }
#else
    // Past a limit on the size of a file the write fails with EFBIG, which is reported as any
    // other failed write, with the old file kept.
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t signals = endingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(takeSignals, signals).detach();
    } catch (const std::system_error& error) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        throw std::system_error(error.code(), "cannot start the thread that takes interrupts");
    }
#endif
}

WatchedReplacingFile::WatchedReplacingFile(const std::string& path) {
    const std::lock_guard lock(temporaryMutex);
    temporaryPath = file_.emplace(path).temporaryPath();
}

WatchedReplacingFile::~WatchedReplacingFile() {
    const std::lock_guard lock(temporaryMutex);
    file_.reset();
    temporaryPath.clear();
}

void WatchedReplacingFile::commit() {
    std::unique_lock lock(temporaryMutex);
    try {
        file_->commit({kLockWaitLimit, [] { return endRequested.load(); }});
    } catch (const LockWaitAbandoned&) {
        // Nothing has changed: the taker removes the temporary file and ends the program.
        lock.unlock();
        awaitTheEnd();
    } catch (...) {
        if (file_->temporaryKept()) {
            temporaryPath.clear();
        }
        throw;
    }
    temporaryPath.clear();
    if (endRequested) {
        // A signal taken during the copy waits for it, and then ends the program: the program
        // must not end by itself first, as though it had never come.
        lock.unlock();
        awaitTheEnd();
    }
}

} // namespace dappleorb
