// The title of a window as the window manager reads it from the X server: the window's
// _NET_WM_NAME, which is what the title bar shows, whatever Qt's windowTitle() says.
#pragma once

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "x11_properties.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace dappleorb::testing {

// Null when the window is not on an X server or has no such property.
inline QString windowManagerTitle(const QWidget& widget) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return {};
    }
    // Asked on Qt's own connection, so the answer comes after everything Qt has sent.
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t name = dappleorb::x11::atomOf(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = dappleorb::x11::atomOf(connection, "UTF8_STRING");
    const dappleorb::x11::ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0,
                                                static_cast<xcb_window_t>(widget.window()->winId()),
                                                name, utf8, 0, 4096),
                               nullptr),
        &std::free);
    if (reply == nullptr || reply->type != utf8) {
        return {};
    }
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

} // namespace dappleorb::testing
