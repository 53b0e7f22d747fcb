// SPDX-License-Identifier: MIT
#include "x11.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

xcb_connection_t* X11Connection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11Atom(const char* name) {
    // A window waiting for its frame asks on every event: one round trip per name.
    static std::map<std::string, xcb_atom_t> known;
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_ATOM_NONE;
    if (const auto found = known.find(name); found != known.end())
        return found->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    known.emplace(name, atom);
    return atom;
}

void SetX11TextProperty(QWidget* window, xcb_atom_t property, const QString& text) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    const bool latin1 =
        property != X11Atom("_NET_WM_NAME") &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    const xcb_atom_t type = latin1 ? xcb_atom_t(XCB_ATOM_STRING) : X11Atom("UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window->winId(), property, type, 8,
                        bytes.size(), bytes.constData());
}

std::optional<QPoint> X11ScreenPosition(QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window || !window->handle())
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window->winId(), root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}
