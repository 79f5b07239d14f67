// Counts the threads the renderer starts, for its tests. Loaded with LD_PRELOAD, it appends a
// line to the file that DAPPLEORB_THREAD_LOG names for every thread pthread_create starts.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const int result = create(thread, attributes, start, argument);
    if (const char* log = std::getenv("DAPPLEORB_THREAD_LOG"); result == 0 && log != nullptr) {
        const int descriptor = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            static const char kLine[] = "thread\n";
            [[maybe_unused]] const auto written = ::write(descriptor, kLine, sizeof kLine - 1);
            ::close(descriptor);
        }
    }
    return result;
}
