// Output streams for the tests: one that keeps everything (export's MemoryStream), one that
// fails after a given number of bytes, as a full disk does.
#pragma once

#include "memory_stream.h"
#include "output_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dappleorb::testing {

using dappleorb::MemoryStream;

// Passes on the first limit bytes, then fails: the write that crosses the limit stores only
// the part below it.
class FailingStream : public OutputStream {
  public:
    FailingStream(OutputStream& next, std::size_t limit) : next_(next), limit_(limit) {}
    void write(const void* data, std::size_t size) override;

  private:
    OutputStream& next_;
    std::size_t limit_;
    std::size_t passed_ = 0;
};

} // namespace dappleorb::testing
