#include "painter.h"

#include "draw_fast.h"
#include "parallel.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dappleorb::cli {

namespace {

// The reference walk, one block row at a time spread over the threads. A block's colour
// depends on its corner alone, so the order of painting changes nothing.
class ReferencePainter : public BandPainter {
  public:
    ReferencePainter(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads,
                     const PictureRegion& region)
        : job_(job), width_(width), height_(height), threads_(std::max(1u, threads)),
          region_(region) {}

    void paint(std::int32_t top, std::int32_t bottom, ColourValue* out) override {
        const std::int64_t step = job_.step;
        const std::int64_t origin = region_.top;
        // Pieces end on the picture's block rows so that no block row is measured twice.
        std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
        for (std::int64_t y = top; y < bottom;) {
            const std::int64_t next =
                std::min<std::int64_t>(bottom, ((origin + y) / step + 1) * step - origin);
            pieces.emplace_back(static_cast<std::int32_t>(y), static_cast<std::int32_t>(next));
            y = next;
        }
        const auto paintPiece = [&](std::size_t index) {
            const auto [from, to] = pieces[index];
            drawReferenceRegion(
                job_, width_, height_,
                PictureRegion{region_.left, origin + from, region_.width, to - from},
                out +
                    static_cast<std::size_t>(from - top) * static_cast<std::size_t>(region_.width));
        };
        runParallel(
            pieces.size(), threads_, [&](std::size_t index, unsigned) { paintPiece(index); },
            [] {});
    }

  private:
    const DrawJob& job_;
    std::int32_t width_;
    std::int32_t height_;
    unsigned threads_;
    PictureRegion region_;
};

// The fast engine's plan is built once per picture and serves every band.
class FastPainter : public BandPainter {
  public:
    FastPainter(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads,
                const PictureRegion& region)
        : plan_(job, width, height), threads_(std::max(1u, threads)), region_(region) {}

    void paint(std::int32_t top, std::int32_t bottom, ColourValue* out) override {
        plan_.paintRegion(
            PictureRegion{region_.left, region_.top + top, region_.width, bottom - top}, out,
            threads_);
    }

  private:
    FastDrawPlan plan_;
    unsigned threads_;
    PictureRegion region_;
};

} // namespace

std::unique_ptr<BandPainter> makePainter(Engine engine, const DrawJob& job, std::int32_t width,
                                         std::int32_t height, unsigned threads,
                                         const std::optional<PictureRegion>& region) {
    const PictureRegion part = region ? *region : wholePicture(width, height);
    if (engine == Engine::Fast) {
        return std::make_unique<FastPainter>(job, width, height, threads, part);
    }
    return std::make_unique<ReferencePainter>(job, width, height, threads, part);
}

} // namespace dappleorb::cli
