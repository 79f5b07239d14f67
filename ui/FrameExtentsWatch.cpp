#include "FrameExtentsWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#if defined(DAPPLEORB_HAVE_XCB) && QT_CONFIG(xcb)
#define DAPPLEORB_WATCH_X11 1
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#endif

FrameExtentsWatch::FrameExtentsWatch(QObject& receiver, const QWindow& window,
                                     std::function<void()> changed)
    : receiver_(receiver), changed_(std::move(changed)) {
#ifdef DAPPLEORB_WATCH_X11
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    constexpr std::string_view kName = "_NET_FRAME_EXTENTS";
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kName.size()), kName.data());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!reply) {
        return;
    }
    frameExtentsAtom_ = reply->atom;
    window_ = static_cast<std::uint32_t>(window.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
#else
    (void)window;
#endif
}

FrameExtentsWatch::~FrameExtentsWatch() {
    if (installed_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool FrameExtentsWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
#ifdef DAPPLEORB_WATCH_X11
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window managers may send them.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (property->window == window_ && property->atom == frameExtentsAtom_) {
        // Filters see the event before Qt does: report once Qt has read the new frame.
        QTimer::singleShot(0, &receiver_, changed_);
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}
