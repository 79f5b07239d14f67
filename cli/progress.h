// The progress bar on standard error: percentage, rate and time left, redrawn a few times a
// second. Silent when standard error is no terminal or when asked to be quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace dappleorb::cli {

class ProgressBar {
  public:
    ProgressBar(std::uint64_t totalPixels, std::uint64_t pictures, bool shown);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Thread-safe.
    void add(std::uint64_t pixels);
    void startPicture(std::uint64_t number);
    // Draws the final state and ends the line.
    void finish();

    // The line for the given state, without the carriage return; for the tests.
    static std::string line(std::uint64_t done, std::uint64_t total, double seconds,
                            std::uint64_t picture, std::uint64_t pictures);

  private:
    void draw(bool force);

    std::mutex lock_;
    std::uint64_t total_;
    std::uint64_t pictures_;
    std::uint64_t done_ = 0;
    std::uint64_t picture_ = 1;
    bool shown_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace dappleorb::cli
