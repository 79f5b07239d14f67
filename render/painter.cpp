#include "render/painter.h"

#include "render/fast/draw_fast.h"
#include "render/fast/draw_reference_threads.h"

#include <algorithm>

namespace dappleorb {

namespace {

// The reference walk, spread over the threads.
class ReferencePainter : public BandPainter {
  public:
    ReferencePainter(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads,
                     const PictureRegion& region)
        : job_(job), width_(width), height_(height), threads_(std::max(1u, threads)),
          region_(region) {}

    void paint(std::int32_t top, std::int32_t bottom, ColourValue* out) override {
        drawReferenceRegionOnThreads(
            job_, width_, height_,
            PictureRegion{region_.left, region_.top + top, region_.width, bottom - top}, out,
            threads_);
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

} // namespace dappleorb
