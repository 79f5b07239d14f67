// The processor mode that the extended arithmetic needs: the x87 unit rounding every result to
// the full 64-bit significand, to nearest, ties to even.
//
// That mode belongs to a thread, not to the process. It is the processor's default and Linux
// starts every thread in it, but 64-bit Windows starts threads at 53-bit precision: MinGW's C
// run-time resets the main thread and those that std::thread starts, but a thread made by
// CreateThread (Qt's thread pool, for one) keeps 53 bits, and libraries such as graphics drivers
// may change the mode of the thread that calls them. Every entry point of the Draw engines
// therefore holds an ExtendedModeScope, which puts the calling thread in the mode and gives the
// thread its own mode back afterwards, as the calling convention asks of a function.
#pragma once

#include "render/extended.h"

#include <cstdint>

namespace dappleorb {

#if DAPPLEORB_EXTENDED_NATIVE && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define DAPPLEORB_X87_MODE 1

inline std::uint16_t x87ControlWord() {
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}

inline void setX87ControlWord(std::uint16_t word) {
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}

// Precision control (bits 8 and 9) and rounding control (bits 10 and 11) of the control word.
inline constexpr std::uint16_t kX87PrecisionAndRounding = 0x0F00;
// 64-bit significand, round to nearest even. The exception masks are left as they are.
inline constexpr std::uint16_t kX87ExtendedToNearest = 0x0300;

class ExtendedModeScope {
  public:
    ExtendedModeScope() : saved_(x87ControlWord()) {
        const auto wanted = static_cast<std::uint16_t>((saved_ & ~kX87PrecisionAndRounding) |
                                                       kX87ExtendedToNearest);
        // Loading the control word stalls the unit; reading it does not.
        if (wanted != saved_) {
            setX87ControlWord(wanted);
        }
    }
    ~ExtendedModeScope() {
        if (x87ControlWord() != saved_) {
            setX87ControlWord(saved_);
        }
    }
    ExtendedModeScope(const ExtendedModeScope&) = delete;
    ExtendedModeScope& operator=(const ExtendedModeScope&) = delete;

  private:
    std::uint16_t saved_;
};

#else
#define DAPPLEORB_X87_MODE 0

// The software extended type rounds by itself and needs no processor mode.
class ExtendedModeScope {
  public:
    // User-provided, so that a scope held only for its effect is not taken for an unused variable.
    ExtendedModeScope() {}
    ~ExtendedModeScope() {}
    ExtendedModeScope(const ExtendedModeScope&) = delete;
    ExtendedModeScope& operator=(const ExtendedModeScope&) = delete;
};

#endif

} // namespace dappleorb
