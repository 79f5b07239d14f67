// Where the bitmap writer puts its bytes. The file that Save writes is one; tests give it others.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace dappleorb {

// A write that could not store every byte it was given (a full disk, a failing device).
class StreamWriteError : public std::runtime_error {
  public:
    StreamWriteError() : std::runtime_error("Stream write error") {}
};

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // Stores all size bytes or throws StreamWriteError.
    virtual void write(const void* data, std::size_t size) = 0;
};

} // namespace dappleorb
