// Standard output as an output stream of the core's kind. Files go through the core's
// ReplacingFile, which only replaces its target once the file is complete.
#pragma once

#include "output_stream.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb::cli {

// An output that cannot be written: the message names the output and the reason.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Standard output whose reader has gone, such as a pipe into a program that read enough.
class StandardOutputClosed : public OutputError {
  public:
    using OutputError::OutputError;
};

// Ends the process as SIGPIPE ends it, quietly, the way programs that write into pipes end when
// the reader goes. Returns only where the system has no such signal.
void endAsAClosedPipeEnds();

// Bytes buffered and handed to standard output in large pieces; a full disk is an OutputError
// naming the reason, a closed pipe a StandardOutputClosed.
class StandardOutputStream : public OutputStream {
  public:
    StandardOutputStream();
    void write(const void* data, std::size_t size) override;
    // Hands over what the buffer holds.
    void flush();

  private:
    void writeAll(const char* data, std::size_t size);
    std::vector<char> buffer_;
};

} // namespace dappleorb::cli
