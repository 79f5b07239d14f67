// Handing bytes to a file descriptor until all are taken: the one loop that every output of the
// program goes through.
#pragma once

#include <cstddef>

namespace dappleorb {

// Writes all size bytes to descriptor, going on after interruptions and partial writes. Returns
// 0, or the errno value of the write that failed (ENOSPC for a write that stored nothing).
int writeAll(int descriptor, const void* data, std::size_t size);

} // namespace dappleorb
