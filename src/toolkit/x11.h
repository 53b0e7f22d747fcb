// SPDX-License-Identifier: MIT
#pragma once

// The few window properties Qt does not handle, read and written on the X
// server directly.

#include <QPoint>
#include <optional>
#include <xcb/xcb.h>

class QString;
class QWidget;
class QWindow;

// The X server the program shows its windows on, or nullptr where it shows
// them elsewhere (Wayland; the offscreen platform, whose X11 interface has no
// connection).
xcb_connection_t* X11Connection();

// The atom named `name` on that server, asked for once; XCB_ATOM_NONE where
// there is none.
xcb_atom_t X11Atom(const char* name);

// Sets a text property of the window (WM_ICON_NAME, _NET_WM_NAME) to `text`
// exactly: Latin-1 as STRING, as ICCCM asks, any other text as UTF8_STRING,
// which _NET_WM_NAME takes always. Does nothing where there is no X server.
void SetX11TextProperty(QWidget* window, xcb_atom_t property, const QString& text);

// Where the window's client area begins in the X server's root coordinates,
// the screen's pixels; nothing where there is no X server or no such window.
std::optional<QPoint> X11ScreenPosition(QWindow* window);

// The bits of an X key event's state (QKeyEvent::nativeModifiers() on X11)
// that the keyboard map gives the Super and Hyper keys, on whichever of Mod1
// to Mod5 it puts them: asked of the server once, and again after it
// announces a new map. 0 where there is no X server.
unsigned X11SuperHyperMask();
