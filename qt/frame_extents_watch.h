// Tells the window when the window manager changes the frame round it. On X11 that news is a
// property of the window (_NET_FRAME_EXTENTS), and Qt sends no event after it: a frame that
// changes after the window's last move or resize (as when a maximised window loses its borders)
// would otherwise go unnoticed until something else happens to the window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QObject;
class QWindow;

// Asks the window manager which frame it will put round a window that is not yet shown, and
// waits a moment for the answer (_NET_REQUEST_FRAME_EXTENTS on X11). Nothing where the platform
// or the window manager does not answer such questions, or does not answer in time.
std::optional<QMargins> askFrameExtents(const QWindow& window);

class FrameExtentsWatch final : public QAbstractNativeEventFilter {
  public:
    // Calls `changed` from the event loop after each change of `window`'s frame, once Qt has
    // taken note of it, unless `receiver` is gone by then. Does nothing where the platform
    // reports frame changes through events anyway.
    FrameExtentsWatch(QObject& receiver, const QWindow& window, std::function<void()> changed);
    ~FrameExtentsWatch() override;
    FrameExtentsWatch(const FrameExtentsWatch&) = delete;
    FrameExtentsWatch& operator=(const FrameExtentsWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    QObject& receiver_;
    std::function<void()> changed_;
    std::uint32_t window_ = 0;
    std::uint32_t frameExtentsAtom_ = 0;
    bool installed_ = false;
};
