// The one report of a failure that escapes a handler, and every handler of the core run through
// it.
#include "tests/window/fake_front_end.h"
#include "window/failure_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dappleorb::window {
namespace {

class RecordingBox final : public FailureBox {
  public:
    void showFailure(std::string_view message) override {
        // Recorded before the throw below, so a box that fails still leaves its message in the
        // list; the copy keeps the text after the caller's view has ended.
        shown.emplace_back(message);
        if (failsItself) {
            throw std::runtime_error("the box could not be shown");
        }
    }
    std::vector<std::string> shown;
    bool failsItself = false;
};

// Derives straight from std::exception, so its text shows only if the report catches by that base
// and not just the standard library's derived types.
struct OwnFailure : std::exception {
    const char* what() const noexcept override { return "a failure of the program's own"; }
};

TEST(FailureReport, TheBoxShowsWhatEscapesAndNothingElse) {
    // An empty list means the box must stay untouched. The thrown 7 has no what(), so a fixed text
    // has to stand in for it.
    const struct {
        const char* name;
        std::function<void()> handler;
        std::vector<std::string> shown;
    } cases[] = {
        {"no failure", [] {}, {}},
        {"runtime error",
         [] { throw std::runtime_error("Stream write error"); },
         {"Stream write error"}},
        {"invalid argument",
         [] { throw std::invalid_argument("the block side must be at least 1"); },
         {"the block side must be at least 1"}},
        {"own exception", [] { throw OwnFailure(); }, {"a failure of the program's own"}},
        {"not an exception", [] { throw 7; }, {"Unknown failure"}},
        {"UTF-8 message", [] { throw std::runtime_error("Нет места"); }, {"Нет места"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBox box;
        bool after = false;
        runReportingFailures(box, [&] { c.handler(); });
        // Reached only when the call above returns; an exception getting past it would leave the
        // test before this line.
        after = true;
        EXPECT_TRUE(after);
        // Comparing whole lists also catches a message shown twice.
        EXPECT_EQ(box.shown, c.shown);
    }
}

// The box failing too ends the report there: the program goes on.
TEST(FailureReport, AFailingBoxIsTheEnd) {
    RecordingBox box;
    box.failsItself = true;
    runReportingFailures(box, [] { throw std::runtime_error("first"); });
    EXPECT_EQ(box.shown, std::vector<std::string>{"first"});
}

// Each of the core's handlers: a failure of the front-end inside it reaches the box once, and
// the handler returns.
TEST(FailureReport, EveryHandlerOfTheCoreReportsWhatEscapesIt) {
    const struct {
        const char* name;
        std::function<void(WindowCore&)> handler;
    } handlers[] = {
        {"setting changed", [](WindowCore& core) { core.settingChanged(Setting::greenChannel); }},
        {"resized", [](WindowCore& core) { core.resized(); }},
        {"draw", [](WindowCore& core) { core.drawClicked(); }},
        {"save", [](WindowCore& core) { core.saveClicked(); }},
        {"exit", [](WindowCore& core) { core.exitClicked(); }},
    };
    for (const auto& h : handlers) {
        SCOPED_TRACE(h.name);
        testing::FakeFrontEnd frontEnd;
        WindowCore core(frontEnd, 1);
        // Set only once the core is built, so that the failure arises inside the handler and not
        // in the constructor. The fake's showFailure does not look at this flag, so the report
        // still gets through.
        frontEnd.failing = true;
        h.handler(core);
        EXPECT_EQ(frontEnd.failures,
                  std::vector<std::string>{std::string(testing::FakeFrontEnd::kFailure)});
        // And without the failure, nothing is reported.
        frontEnd.failing = false;
        frontEnd.failures.clear();
        // While failing, the fake throws before it asks the script, so only this second run can
        // need a dialog step. A handler that opens no dialog just leaves it untaken.
        frontEnd.dialogs.expect({testing::dialogCancelled()});
        h.handler(core);
        EXPECT_TRUE(frontEnd.failures.empty());
        frontEnd.dialogs.expect({});
    }
}

} // namespace
} // namespace dappleorb::window
