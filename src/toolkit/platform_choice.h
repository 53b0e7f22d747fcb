// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Chooses the platform Qt opens where the user has named none
// (QT_QPA_PLATFORM): on GNOME's Wayland session, its XWayland (xcb). Its
// compositor draws no title bar for a Wayland window and places the window
// and its boxes where it finds room; an X11 window gets its title bar, is
// centred, and gives a screen reader the screen's coordinates. Reads the
// environment alone, so a start elsewhere costs nothing. To be called before
// the application object exists.
// Keeps the id of the startup sequence a launcher began (DESKTOP_STARTUP_ID),
// or on GNOME's session its activation token, for StartupId().
void ChoosePlatform();

// The launcher's startup id as ChoosePlatform() found it; empty where none
// was given. Qt's X11 platform ends the sequence and names it on no window.
const QByteArray& StartupId();
