#include "window/window_core.h"

#include "window/readouts.h"

namespace dappleorb::window {

WindowCore::WindowCore(WindowFrontEnd& frontEnd, std::uint64_t randomSeed)
    : frontEnd_(frontEnd), draw_(randomSeed) {}

SettingPositions WindowCore::settingPositions() const {
    SettingPositions positions{};
    for (const SettingRule& rule : kSettingRules) {
        positions[static_cast<std::size_t>(rule.setting)] = frontEnd_.settingPosition(rule.setting);
    }
    return positions;
}

void WindowCore::settingChanged(Setting setting) noexcept {
    runReportingFailures(frontEnd_, [&] {
        frontEnd_.showSettingReadout(setting,
                                     settingReadout(setting, frontEnd_.settingPosition(setting)));
    });
}

void WindowCore::resized() noexcept {
    runReportingFailures(frontEnd_, [&] {
        holdWithinLimits(frontEnd_);
        frontEnd_.showPictureSize(
            pictureSizeReadout(frontEnd_.pictureAreaWidth(), frontEnd_.pictureAreaHeight()));
    });
}

void WindowCore::drawClicked() noexcept {
    runReportingFailures(frontEnd_, [&] {
        const DrawRequest request{frontEnd_.pictureAreaWidth(), frontEnd_.pictureAreaHeight(),
                                  settingPositions(), frontEnd_.displayDepth()};
        draw_.run(request, frontEnd_, frontEnd_);
    });
}

void WindowCore::saveClicked() noexcept {
    runReportingFailures(frontEnd_,
                         [&] { runSaveFlow(frontEnd_, draw_.picture(), draw_.pictureDepth()); });
}

void WindowCore::exitClicked() noexcept {
    runReportingFailures(frontEnd_, [&] { frontEnd_.closeWindow(); });
}

} // namespace dappleorb::window
