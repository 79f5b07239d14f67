#include "painter.h"

#if __has_include("draw_fast.h")
#include "draw_fast.h"
#define DAPPLEORB_CLI_FAST_ENGINE 1
#else
#define DAPPLEORB_CLI_FAST_ENGINE 0
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dappleorb::cli {

namespace {

// The reference walk, one block row at a time spread over the threads. A block's colour
// depends on its corner alone, so the order of painting changes nothing.
class ReferencePainter : public BandPainter {
  public:
    ReferencePainter(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads)
        : job_(job), width_(width), height_(height), threads_(std::max(1u, threads)) {}

    void paint(std::int32_t top, std::int32_t bottom, TColor* out) override {
        const std::int32_t step = job_.step;
        // Pieces end on block rows so that no block row is measured twice.
        std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
        for (std::int64_t y = top; y < bottom;) {
            const std::int64_t next = std::min<std::int64_t>(bottom, (y / step + 1) * step);
            pieces.emplace_back(static_cast<std::int32_t>(y), static_cast<std::int32_t>(next));
            y = next;
        }
        const auto paintPiece = [&](std::size_t index) {
            const auto [from, to] = pieces[index];
            drawReferenceBand(job_, width_, height_, from, to,
                              out + static_cast<std::size_t>(from - top) *
                                        static_cast<std::size_t>(width_));
        };
        const unsigned workers =
            static_cast<unsigned>(std::min<std::size_t>(threads_, pieces.size()));
        if (workers <= 1) {
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                paintPiece(i);
            }
            return;
        }
        std::atomic<std::size_t> nextPiece{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        {
            std::vector<std::jthread> pool;
            pool.reserve(workers);
            for (unsigned w = 0; w < workers; ++w) {
                pool.emplace_back([&]() {
                    try {
                        for (std::size_t i = nextPiece++; i < pieces.size(); i = nextPiece++) {
                            paintPiece(i);
                        }
                    } catch (...) {
                        const std::lock_guard lock(failureLock);
                        failure = failure ? failure : std::current_exception();
                        nextPiece = pieces.size();
                    }
                });
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

  private:
    const DrawJob& job_;
    std::int32_t width_;
    std::int32_t height_;
    unsigned threads_;
};

#if DAPPLEORB_CLI_FAST_ENGINE
// The fast engine's plan is built once per picture and serves every band.
class FastPainter : public BandPainter {
  public:
    FastPainter(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads)
        : plan_(job, width, height), threads_(std::max(1u, threads)) {}

    void paint(std::int32_t top, std::int32_t bottom, TColor* out) override {
        plan_.paintBand(top, bottom, out, threads_);
    }

  private:
    FastDrawPlan plan_;
    unsigned threads_;
};
#endif

} // namespace

bool engineAvailable(Engine engine, std::string& why) {
    if (engine == Engine::Reference || DAPPLEORB_CLI_FAST_ENGINE) {
        return true;
    }
    why = "--engine fast: this build has no fast engine; use --engine reference";
    return false;
}

std::unique_ptr<BandPainter> makePainter(Engine engine, const DrawJob& job, std::int32_t width,
                                         std::int32_t height, unsigned threads) {
    std::string why;
    if (!engineAvailable(engine, why)) {
        throw std::logic_error(why);
    }
#if DAPPLEORB_CLI_FAST_ENGINE
    if (engine == Engine::Fast) {
        return std::make_unique<FastPainter>(job, width, height, threads);
    }
#endif
    return std::make_unique<ReferencePainter>(job, width, height, threads);
}

} // namespace dappleorb::cli
