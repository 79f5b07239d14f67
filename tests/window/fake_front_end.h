// A front-end without widgets for the window core's tests: every call the core makes is logged,
// the frame can re-enter the resize handler from within a set, as a platform that reports a size
// change inside the setting call does, and the Save flow's dialog and boxes follow a script.
#pragma once

#include "window_core.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dappleorb::testing {

using window::initialPositions;
using window::kColumnWidth;
using window::kFirstOuterHeight;
using window::kFirstOuterWidth;
using window::kSettingCount;
using window::SaveDialogs;
using window::Setting;
using window::SettingPositions;
using window::WindowCore;
using window::WindowFrontEnd;

// A name in UTF-8, as the core takes names.
inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

// A folder of the test's own below the system's temporary folder, removed with everything in it.
class OwnFolder {
  public:
    OwnFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("dappleorb-window-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("no folder of the test's own could be made");
        }
    }
    ~OwnFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string name(std::string_view file) const {
        return utf8(path_ / std::u8string(file.begin(), file.end()));
    }

  private:
    std::filesystem::path path_;
};

// One step of the Save flow's script: which call is expected, with what text, and the answer.
struct DialogStep {
    enum class Call { chooseFileName, askToConfirm, showMessage };
    Call call;
    std::string text;                  // the question or message expected; unused for the dialog
    std::optional<std::string> chosen; // the dialog's answer: a name, or nothing for a cancel
    bool yes = false;                  // the question's answer
};

inline DialogStep dialogChooses(std::string name) {
    return {DialogStep::Call::chooseFileName, {}, std::move(name)};
}
inline DialogStep dialogCancelled() {
    return {DialogStep::Call::chooseFileName, {}, std::nullopt};
}
inline DialogStep questionAnswered(std::string question, bool yes) {
    return {DialogStep::Call::askToConfirm, std::move(question), std::nullopt, yes};
}
inline DialogStep messageShown(std::string text) {
    return {DialogStep::Call::showMessage, std::move(text), std::nullopt};
}

// Plays the user's part in the dialog and boxes, step by step; a call the script did not expect
// fails the test and is answered as a cancel or No would be.
class ScriptedDialogs : public SaveDialogs {
  public:
    void expect(std::vector<DialogStep> steps) { steps_.assign(steps.begin(), steps.end()); }
    bool allStepsTaken() const { return steps_.empty(); }

    std::optional<std::string> chooseFileName() override {
        const std::optional<DialogStep> step = next(DialogStep::Call::chooseFileName, {});
        return step ? step->chosen : std::nullopt;
    }
    bool askToConfirm(std::string_view question) override {
        const std::optional<DialogStep> step = next(DialogStep::Call::askToConfirm, question);
        return step && step->yes;
    }
    void showMessage(std::string_view text) override { next(DialogStep::Call::showMessage, text); }

  private:
    std::optional<DialogStep> next(DialogStep::Call call, std::string_view text) {
        if (steps_.empty()) {
            ADD_FAILURE() << "an unexpected dialog or box, showing \"" << text << '"';
            return std::nullopt;
        }
        DialogStep step = steps_.front();
        steps_.pop_front();
        EXPECT_EQ(static_cast<int>(step.call), static_cast<int>(call))
            << "another dialog or box came than the script expected, showing \"" << text << '"';
        if (call != DialogStep::Call::chooseFileName) {
            EXPECT_EQ(text, step.text);
        }
        return step;
    }

    std::deque<DialogStep> steps_;
};

// The window's outer size with a frame of fixed size round the client area, the client area
// split into the picture area and the 96-pixel column.
struct FrameMetrics {
    int horizontal = 8; // left and right together
    int vertical = 30;  // title bar, top and bottom together
};

class FakeFrontEnd : public WindowFrontEnd {
  public:
    // One run of the resize handler as the front-end saw it.
    struct ResizeRun {
        int depth;     // 1 for the outermost run
        int seenWidth; // the outer size when the run began
        int seenHeight;
        std::string set; // "width 800", "height 350", ...; empty when the run set nothing
        std::string readout;
    };

    explicit FakeFrontEnd(FrameMetrics metrics = {}) : metrics_(metrics) {}

    // The core whose resize handler a set runs again; without one, sets do not re-enter.
    void reenter(WindowCore* core) { core_ = core; }

    // The window manager (or the user's drag) gives the window this outer size: one report.
    void reportOuterSize(int width, int height) {
        width_ = width;
        height_ = height;
        runResizeHandler();
    }

    // OuterFrame
    int outerWidth() const override { return width_; }
    int outerHeight() const override { return height_; }
    void setOuterWidth(int width) override {
        recordSet("width " + std::to_string(width));
        width_ = width;
        runResizeHandler();
    }
    void setOuterHeight(int height) override {
        recordSet("height " + std::to_string(height));
        height_ = height;
        runResizeHandler();
    }

    // ProgressBar
    void setProgressMaximum(int maximum) override {
        progressMaximum = maximum;
        progressLog.push_back(-1);
    }
    void setProgressPosition(int position) override {
        if (failProgressAfter && progressLog.size() >= *failProgressAfter) {
            throw std::runtime_error("the progress bar has gone");
        }
        progressLog.push_back(position);
    }

    // PictureView
    void showPicture(const Picture& picture, int depth, std::string_view description) override {
        shown.push_back({&picture, depth, picture, std::string(description)});
    }

    // SaveDialogs
    std::optional<std::string> chooseFileName() override {
        failIfFailing();
        return dialogs.chooseFileName();
    }
    bool askToConfirm(std::string_view question) override { return dialogs.askToConfirm(question); }
    void showMessage(std::string_view text) override { dialogs.showMessage(text); }

    // FailureBox
    void showFailure(std::string_view message) override { failures.emplace_back(message); }

    int settingPosition(Setting setting) const override {
        failIfFailing();
        return positions[static_cast<std::size_t>(setting)];
    }
    void showSettingReadout(Setting setting, std::string_view text) override {
        readouts[static_cast<std::size_t>(setting)] = text;
    }
    int pictureAreaWidth() const override { return width_ - metrics_.horizontal - kColumnWidth; }
    int pictureAreaHeight() const override { return height_ - metrics_.vertical; }
    void showPictureSize(std::string_view text) override {
        failIfFailing();
        sizeReadout = text;
        if (!openRuns_.empty()) {
            runs_[openRuns_.back()].readout = text;
        }
    }
    int displayDepth() const override { return depth; }
    void closeWindow() override {
        failIfFailing();
        ++closes;
    }

    const std::vector<ResizeRun>& resizeRuns() const { return runs_; }

    // What the tests set and read.
    SettingPositions positions = initialPositions();
    std::array<std::string, kSettingCount> readouts{};
    std::string sizeReadout;
    int depth = 32;
    int closes = 0;
    // Makes the bars, the size readout, the dialog and closing the window fail.
    bool failing = false;
    static constexpr std::string_view kFailure = "the window has gone";
    std::optional<std::size_t> failProgressAfter;
    int progressMaximum = -1;
    std::vector<int> progressLog; // -1 where the maximum was set
    struct Shown {
        const Picture* picture;
        int depth;
        Picture copy;
        std::string description;
    };
    std::vector<Shown> shown;
    std::vector<std::string> failures;
    ScriptedDialogs dialogs;

  private:
    void failIfFailing() const {
        if (failing) {
            throw std::runtime_error(std::string(kFailure));
        }
    }
    void runResizeHandler() {
        if (core_ == nullptr) {
            return;
        }
        runs_.push_back({current_ + 1, width_, height_, {}, {}});
        openRuns_.push_back(runs_.size() - 1);
        ++current_;
        core_->resized();
        --current_;
        openRuns_.pop_back();
    }
    void recordSet(std::string what) {
        if (!openRuns_.empty()) {
            std::string& set = runs_[openRuns_.back()].set;
            set += set.empty() ? what : ", " + what;
        }
    }

    FrameMetrics metrics_;
    int width_ = kFirstOuterWidth;
    int height_ = kFirstOuterHeight;
    WindowCore* core_ = nullptr;
    std::vector<ResizeRun> runs_;
    std::vector<std::size_t> openRuns_;
    int current_ = 0;
};

} // namespace dappleorb::testing
