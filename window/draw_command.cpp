#include "draw_command.h"

#include "draw.h"
#include "draw_fast.h"
#include "readouts.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace dappleorb::window {
namespace {

// Hands the walk's progress to the front-end's bar, held within 0 and the maximum: the walk
// asks for positions past the maximum once the bar is full, and a bar holds those at its
// maximum.
class HeldProgress final : public DrawProgress {
  public:
    explicit HeldProgress(ProgressBar& bar) : bar_(bar) {}

    void setPosition(std::int64_t position) override {
        bar_.setProgressPosition(static_cast<int>(std::clamp<std::int64_t>(position, 0, maximum_)));
    }
    void setMaximum(std::int64_t maximum) override {
        maximum_ = std::clamp<std::int64_t>(maximum, 0, std::numeric_limits<int>::max());
        bar_.setProgressMaximum(static_cast<int>(maximum_));
    }

  private:
    ProgressBar& bar_;
    std::int64_t maximum_ = 0;
};

int position(const SettingPositions& positions, Setting setting) {
    return positions[static_cast<std::size_t>(setting)];
}

} // namespace

int pictureDepthForDisplay(int displayDepth) {
    for (const int depth : {1, 4, 8, 16}) {
        if (displayDepth <= depth) {
            return depth;
        }
    }
    return 32;
}

DrawCommand::DrawCommand(std::uint64_t randomSeed) : random_(randomSeed) {}

void DrawCommand::run(const DrawRequest& request, ProgressBar& progress, PictureView& view) {
    // Made before the last picture goes, so that a failure to make it leaves that one as it was.
    Picture fresh(request.width, request.height);
    picture_ = std::move(fresh);
    depth_ = pictureDepthForDisplay(request.displayDepth);
    const std::string description =
        pictureDescription(request.width, request.height, request.positions);

    try {
        const ChannelPositions channels{position(request.positions, Setting::redChannel),
                                        position(request.positions, Setting::greenChannel),
                                        position(request.positions, Setting::blueChannel)};
        const DrawJob job =
            prepareDraw(request.width, request.height, position(request.positions, Setting::step),
                        position(request.positions, Setting::seedCount), channels, random_);
        HeldProgress held(progress);
        drawFast(job, *picture_, &held);
    } catch (...) {
        // What was painted shows; should showing it fail too, the walk's failure is the one
        // reported.
        try {
            view.showPicture(*picture_, depth_, description);
        } catch (...) {
        }
        throw;
    }
    view.showPicture(*picture_, depth_, description);
}

} // namespace dappleorb::window
