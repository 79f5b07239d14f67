// The bits of one trivially copyable value read as another type of the same size, for the
// standard libraries that do not have std::bit_cast yet.
#pragma once

#include <cstring>
#include <type_traits>

namespace dappleorb {

template <typename To, typename From> To bitCopy(const From& from) {
    static_assert(sizeof(To) == sizeof(From), "bitCopy needs types of the same size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                  "bitCopy needs trivially copyable types");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

} // namespace dappleorb
