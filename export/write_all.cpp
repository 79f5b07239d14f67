#include "export/write_all.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace dappleorb {

int writeAll(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
#ifdef _WIN32
        const int written = ::_write(descriptor, bytes,
                                     static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
        const ssize_t written = ::write(descriptor, bytes, size);
#endif
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno != 0 ? errno : EIO;
        }
        if (written == 0) {
            return ENOSPC;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace dappleorb
