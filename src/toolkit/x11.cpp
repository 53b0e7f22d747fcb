// SPDX-License-Identifier: MIT
#include "x11.h"

#include <QGuiApplication>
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
