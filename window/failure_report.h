// The report of a failure that escapes one of the window's handlers: one box with the failure's
// message under the application's title, a stop icon and one OK button, after which the program
// goes on. Every handler of every front-end runs through runReportingFailures:
//
//     connect(button, clicked, [&] { runReportingFailures(failureBox, [&] { draw(); }); });
//
// WindowCore (window_core.h) does this itself for the handlers it runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace dappleorb::window {

// The front-end's stop box: shows the message (UTF-8) modally over the main window, titled
// with the application's title (texts.h), and returns once it is dismissed.
class FailureBox {
  public:
    virtual ~FailureBox() = default;
    virtual void showFailure(std::string_view message) = 0;
};

// The message of the failure being handled; call it only inside a catch block. A standard
// exception gives its what(), anything else kUnknownFailure.
std::string currentFailureMessage();

inline constexpr std::string_view kUnknownFailure = "Unknown failure";

// Shows the failure being handled in the box. A failure of the box itself is dropped: nothing
// is left that could report it, and the program goes on.
void reportCurrentFailure(FailureBox& box) noexcept;

// Runs a handler; a failure that escapes it is reported in the box and goes no further.
template <typename Handler> void runReportingFailures(FailureBox& box, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportCurrentFailure(box);
    }
}

} // namespace dappleorb::window
