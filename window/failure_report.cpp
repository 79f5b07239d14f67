#include "window/failure_report.h"

#include <exception>

namespace dappleorb::window {

std::string currentFailureMessage() {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return std::string(kUnknownFailure);
    }
}

void reportCurrentFailure(FailureBox& box) noexcept {
    try {
        box.showFailure(currentFailureMessage());
    } catch (...) {
        // The box itself failed (out of memory, say): nothing is left to report it with.
    }
}

} // namespace dappleorb::window
