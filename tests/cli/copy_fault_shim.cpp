// Faults at the moment the renderer copies a picture over its target, for its tests. Loaded
// with LD_PRELOAD, it watches the descriptors that open DAPPLEORB_FAULT_TARGET without creating
// it (the target of a copy in place) and, at the first write to one of them, does what
// DAPPLEORB_FAULT says:
//   kill      ends the process with SIGKILL, which nothing can hold back;
//   signal:N  sends the process signal N, waits until the process has taken it, and goes on;
//   fail      fails that write and every later one to the target with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> watched{-1};
std::atomic<bool> struck{false};

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void watch(const char* path, int flags, int descriptor) {
    const char* target = std::getenv("DAPPLEORB_FAULT_TARGET");
    if (descriptor >= 0 && target != nullptr && (flags & O_CREAT) == 0 &&
        (flags & O_ACCMODE) != O_RDONLY && std::strcmp(path, target) == 0) {
        watched = descriptor;
    }
}

// Sends the signal and waits for the process to take it off the pending ones: its taker is
// then at work, and whatever it would do to the copy it does now.
void interrupt(int signal) {
    ::kill(::getpid(), signal);
    for (;;) {
        sigset_t pending;
        sigemptyset(&pending);
        if (::sigpending(&pending) != 0 || !sigismember(&pending, signal)) {
            return;
        }
        ::sched_yield();
    }
}

// True when the write must fail.
bool strike() {
    const char* fault = std::getenv("DAPPLEORB_FAULT");
    if (fault == nullptr) {
        return false;
    }
    if (std::strcmp(fault, "fail") == 0) {
        return true;
    }
    if (struck.exchange(true)) {
        return false;
    }
    if (std::strcmp(fault, "kill") == 0) {
        ::kill(::getpid(), SIGKILL);
    } else if (std::strncmp(fault, "signal:", 7) == 0) {
        interrupt(std::atoi(fault + 7));
    }
    return false;
}

using OpenFunction = int (*)(const char*, int, ...);

int openWatched(OpenFunction real, const char* path, int flags, va_list arguments) {
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    const int descriptor = real(path, flags, mode);
    watch(path, flags, descriptor);
    return descriptor;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto real = next<OpenFunction>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openWatched(real, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<OpenFunction>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openWatched(real, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

ssize_t write(int descriptor, const void* data, size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (descriptor >= 0 && descriptor == watched.load() && strike()) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, data, size);
}

int close(int descriptor) {
    static const auto real = next<int (*)(int)>("close");
    int expected = descriptor;
    watched.compare_exchange_strong(expected, -1);
    return real(descriptor);
}

} // extern "C"
