#include "output.h"

#include "interrupts.h"
#include "write_all.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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
    if (const int error = dappleorb::writeAll(1, data, size); error != 0) {
        const std::string message =
            std::string("cannot write standard output: ") + std::strerror(error);
        if (error == EPIPE) {
            throw StandardOutputClosed(message);
        }
        throw OutputError(message);
    }
}

void endAsAClosedPipeEnds() {
#ifdef SIGPIPE
    // The program ignores the signal so that a write fails instead; here it takes effect.
    endBySignal(SIGPIPE);
#endif
}

} // namespace dappleorb::cli
