// SPDX-License-Identifier: MIT
#include "platform_choice.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

void ChoosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    // Where Qt would take Wayland, and an X server is there to take instead.
    const bool wayland =
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!wayland || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // "GNOME", or a derivative's "ubuntu:GNOME"; GNOME Classic and Flashback name it too.
    const QByteArrayList desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower().split(':');
    if (desktops.contains("gnome"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland"); // Wayland still, should XWayland fail
}
