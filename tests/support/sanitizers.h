// Whether the test was built with AddressSanitizer (GCC says so with a macro, clang with a
// feature test): some cases cannot run under it, or need more time there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DAPPLEORB_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAPPLEORB_UNDER_SANITIZERS 1
#endif
#endif

namespace dappleorb::testing {
#ifdef DAPPLEORB_UNDER_SANITIZERS
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
} // namespace dappleorb::testing
