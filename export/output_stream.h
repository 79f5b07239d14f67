// Where the bitmap writer puts its bytes. The file that Save writes is one; tests give it others.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dappleorb {

// A write that could not store every byte it was given (a full disk, a failing device). The
// message is the window's own text; reason() adds the system's account where there is one.
class StreamWriteError : public std::runtime_error {
  public:
    // systemError is the errno value behind the failure, 0 when there is none.
    explicit StreamWriteError(int systemError = 0)
        : std::runtime_error("Stream write error"), systemError_(systemError) {}
    int systemError() const { return systemError_; }
    // The system's words for the failure ("No space left on device"), or what() without one.
    std::string reason() const {
        return systemError_ != 0 ? std::generic_category().message(systemError_) : what();
    }

  private:
    int systemError_;
};

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // Stores all size bytes or throws StreamWriteError.
    virtual void write(const void* data, std::size_t size) = 0;
};

} // namespace dappleorb
