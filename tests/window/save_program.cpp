// The window's Save as the window program runs it, without a window: signals handled as its
// main handles them, then the core's Save flow on a picture of its own, to the name given,
// answering Yes to the question; a failure is written where the window would show its box.
//
//     save_program NAME WIDTH HEIGHT
#include "export/interrupts.h"
#include "render/picture.h"
#include "window/failure_report.h"
#include "window/save_flow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class AnsweringDialogs final : public dappleorb::window::SaveDialogs,
                               public dappleorb::window::FailureBox {
  public:
    explicit AnsweringDialogs(std::string name) : name_(std::move(name)) {}
    std::optional<std::string> chooseFileName() override { return name_; }
    bool askToConfirm(std::string_view) override { return true; }
    void showMessage(std::string_view text) override { shown(text); }
    void showFailure(std::string_view message) override { shown(message); }

    bool failed = false;

  private:
    void shown(std::string_view text) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        failed = true;
    }
    std::string name_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: save_program NAME WIDTH HEIGHT\n", stderr);
        return 2;
    }
    dappleorb::handleInterrupts();
    dappleorb::Picture picture(std::atoi(argv[2]), std::atoi(argv[3]));
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, static_cast<dappleorb::ColourValue>(x * 7919 + y * 104729));
        }
    }
    AnsweringDialogs dialogs(argv[1]);
    dappleorb::window::runReportingFailures(
        dialogs, [&] { dappleorb::window::runSaveFlow(dialogs, &picture, 32); });
    return dialogs.failed ? 1 : 0;
}
