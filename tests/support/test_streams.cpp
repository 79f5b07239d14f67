#include "test_streams.h"

namespace dappleorb::testing {

void FailingStream::write(const void* data, std::size_t size) {
    const std::size_t room = limit_ - passed_;
    if (size > room) {
        next_.write(data, room);
        passed_ = limit_;
        throw StreamWriteError();
    }
    next_.write(data, size);
    passed_ += size;
}

} // namespace dappleorb::testing
