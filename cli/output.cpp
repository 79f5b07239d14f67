#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace dappleorb::cli {

namespace {
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
}

StandardOutputStream::StandardOutputStream() {
#ifdef _WIN32
    // Without this every 0x0A byte of the picture would go out as 0x0D 0x0A.
    _setmode(1, _O_BINARY);
#endif
    buffer_.reserve(kBufferBytes);
}

void StandardOutputStream::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferBytes) {
        flush();
    }
    if (size >= kBufferBytes) {
        writeAll(bytes, size);
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void StandardOutputStream::flush() {
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void StandardOutputStream::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const int written =
            ::_write(1, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
#endif
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OutputError(std::string("cannot write standard output: ") + std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace dappleorb::cli
