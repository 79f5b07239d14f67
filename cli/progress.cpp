#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dappleorb::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string clockText(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::max(0.0, std::round(seconds)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60),
                      static_cast<unsigned long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    }
    return text;
}
} // namespace

ProgressBar::ProgressBar(std::uint64_t totalPixels, std::uint64_t pictures, bool shown)
    : total_(totalPixels), pictures_(pictures), shown_(shown),
      start_(std::chrono::steady_clock::now()), lastDrawn_(start_) {
    draw(true);
}

ProgressBar::~ProgressBar() {
    // A failure ends the line so that its message starts on a fresh one.
    if (shown_ && !finished_) {
        std::fputc('\n', stderr);
    }
}

std::string ProgressBar::line(std::uint64_t done, std::uint64_t total, double seconds,
                              std::uint64_t picture, std::uint64_t pictures) {
    const double fraction =
        total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    text += ']';
    char figures[96];
    std::snprintf(figures, sizeof figures, " %3d%%", static_cast<int>(fraction * 100.0));
    text += figures;
    if (seconds > 0.0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        std::snprintf(figures, sizeof figures, "  %.1f Mpixel/s", rate / 1e6);
        text += figures;
        text +=
            "  " + clockText(static_cast<double>(total - std::min(done, total)) / rate) + " left";
    } else {
        text += "  -- Mpixel/s  --:-- left";
    }
    if (pictures > 1) {
        text += "  picture " + std::to_string(picture) + "/" + std::to_string(pictures);
    }
    return text;
}

void ProgressBar::add(std::uint64_t pixels) {
    const std::lock_guard guard(lock_);
    done_ += pixels;
    draw(false);
}

void ProgressBar::startPicture(std::uint64_t number) {
    const std::lock_guard guard(lock_);
    picture_ = number;
}

void ProgressBar::finish() {
    const std::lock_guard guard(lock_);
    draw(true);
    if (shown_ && !finished_) {
        std::fputc('\n', stderr);
    }
    finished_ = true;
}

void ProgressBar::draw(bool force) {
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDrawn_ < kRedrawInterval) {
        return;
    }
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // \r back to the line's start, \033[K clears what a longer earlier line left.
    std::fprintf(stderr, "\r%s\033[K", line(done_, total_, seconds, picture_, pictures_).c_str());
    std::fflush(stderr);
}

} // namespace dappleorb::cli
