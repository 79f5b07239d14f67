// A file in memory: every byte written appended to a vector, the stream's own or the caller's.
// The web page's saved picture, the tests' and the benchmarks' output.
#pragma once

#include "output_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dappleorb {

class MemoryStream final : public OutputStream {
  public:
    MemoryStream() : bytes_(own_) {}
    explicit MemoryStream(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // It names a vector, its own or another's, that a copy would not.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    void write(const void* data, std::size_t size) override {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), from, from + size);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Empty again, keeping the memory for the next file.
    void clear() { bytes_.clear(); }

  private:
    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>& bytes_;
};

} // namespace dappleorb
