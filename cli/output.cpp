#include "output.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace dappleorb::cli {

namespace {
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
}

StandardOutputStream::StandardOutputStream() {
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
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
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
