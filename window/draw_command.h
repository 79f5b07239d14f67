// The Draw command: a new white picture of the picture area's size at the display's depth,
// the coefficients and the seeds from the settings and the run's random source, the walk with
// its progress on the front-end's bar, and the picture shown once the walk is over.
//
//     DrawCommand draw(RandomSource::clockSeed());        // once per run
//     draw.run({area.width(), area.height(), positions, screenDepth}, progressBar, pictureView);
//     save(draw.picture(), draw.pictureDepth());          // null before the first Draw
//
// WindowCore (window_core.h) owns one and runs it on the Draw button.
#pragma once

#include "picture.h"
#include "random.h"
#include "settings.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dappleorb::window {

// The bits per pixel of a picture made for a display of displayDepth bits: 32 on a true-colour
// display (more than 16 bits), as such a display holds its pixels, otherwise the least depth a
// bitmap can have that holds the display's colours (1, 4, 8 or 16).
int pictureDepthForDisplay(int displayDepth);

// The front-end's progress bar, whose minimum is 0. The core sets the maximum, then positions
// that always lie within 0 and the maximum: once the walk's requests pass the maximum, the bar
// is held full at it. Show each new position at once; the event loop does not run meanwhile.
class ProgressBar {
  public:
    virtual ~ProgressBar() = default;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
};

// The front-end's picture area: shows the picture stretched over the whole area. Called once a
// Draw's walk is over, also when it failed part way (the picture then holds the blocks painted
// so far, the rest white). The picture stays valid, and unchanged, until the next Draw. The
// description says what the picture shows (pictureDescription in readouts.h), for the area's
// description to a screen reader.
class PictureView {
  public:
    virtual ~PictureView() = default;
    virtual void showPicture(const Picture& picture, int depth, std::string_view description) = 0;
};

// What a Draw reads off the window at the click.
struct DrawRequest {
    int width = 0; // the picture area's size in pixels
    int height = 0;
    SettingPositions positions = initialPositions();
    int displayDepth = 32; // bits per pixel of the display the window is on
};

class DrawCommand {
  public:
    // The run's random source, seeded once; nothing seeds it again.
    explicit DrawCommand(std::uint64_t randomSeed);

    // One Draw. The new picture replaces the last one once it is made (a failure to make it
    // leaves the last one as it was); the walk paints it on every hardware thread. Failures of
    // the walk or of the front-end are thrown on after the picture has been shown.
    void run(const DrawRequest& request, ProgressBar& progress, PictureView& view);

    // The picture of the last Draw, or null before the first.
    const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }
    // Its bits per pixel (32, 16, 8, 4 or 1); 0 before the first Draw.
    int pictureDepth() const { return depth_; }

    // The source the next Draw draws its seeds from.
    RandomSource& randomSource() { return random_; }
    const RandomSource& randomSource() const { return random_; }

  private:
    RandomSource random_;
    std::optional<Picture> picture_;
    int depth_ = 0;
};

} // namespace dappleorb::window
