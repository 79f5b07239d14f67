#include "qt/frame_extents_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#if defined(DAPPLEORB_HAVE_XCB) && QT_CONFIG(xcb)
#define DAPPLEORB_WATCH_X11 1
#include "qt/x11_properties.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using dappleorb::x11::atomOf;
using dappleorb::x11::propertyOf;

xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether a window manager runs that has said it answers frame requests: its check window
// names itself, as a live one does, and the root's list of supported features has the request.
bool managerAnswersFrameRequests(xcb_connection_t* connection, xcb_window_t root,
                                 xcb_atom_t request) {
    const xcb_atom_t check = atomOf(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> manager = propertyOf(connection, root, check, XCB_ATOM_WINDOW);
    if (manager.size() != 1 ||
        propertyOf(connection, manager.front(), check, XCB_ATOM_WINDOW) != manager) {
        return false;
    }
    const std::vector<std::uint32_t> supported =
        propertyOf(connection, root, atomOf(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), request) != supported.end();
}

} // namespace
#endif

std::optional<QMargins> askFrameExtents(const QWindow& window) {
#ifdef DAPPLEORB_WATCH_X11
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t request = atomOf(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atomOf(connection, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !managerAnswersFrameRequests(connection, root, request)) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // The answer is a property on the window, and its news a PropertyNotify event. That event
    // cannot be waited for here: Qt's own thread reads every event of the connection and hands
    // it to this thread only through the event loop, which must not run inside the showing (it
    // would deliver input and paints to a window that is not yet placed), and taking events off
    // the connection ourselves would steal them from Qt. So the property itself is read, each
    // read a round trip that waits on the server, at short intervals for a bounded time. A
    // manager that has not set it in half a second is not going to soon; the window is then
    // fitted once its frame is known, through the watch below.
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 500ms;
    do {
        const std::vector<std::uint32_t> frame =
            propertyOf(connection, id, extents, XCB_ATOM_CARDINAL);
        if (frame.size() == 4) {
            // Left, right, top, bottom.
            return QMargins(static_cast<int>(frame[0]), static_cast<int>(frame[2]),
                            static_cast<int>(frame[1]), static_cast<int>(frame[3]));
        }
        QThread::msleep(5);
    } while (std::chrono::steady_clock::now() < giveUp);
#else
    (void)window;
#endif
    return std::nullopt;
}

FrameExtentsWatch::FrameExtentsWatch(QObject& receiver, const QWindow& window,
                                     std::function<void()> changed)
    : receiver_(receiver), changed_(std::move(changed)) {
#ifdef DAPPLEORB_WATCH_X11
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    frameExtentsAtom_ = atomOf(connection, "_NET_FRAME_EXTENTS");
    if (frameExtentsAtom_ == XCB_ATOM_NONE) {
        return;
    }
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
