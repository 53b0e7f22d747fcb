// SPDX-License-Identifier: MIT
#include "platform_choice.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace {

QByteArray& KeptStartupId() {
    static QByteArray id;
    return id;
}

void ChooseXWaylandOnGnome() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    // Where Qt would take Wayland, and an X server is there to take instead.
    const bool wayland =
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!wayland || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // "GNOME", or a derivative's "ubuntu:GNOME"; GNOME Classic and Flashback name it too.
    const QByteArrayList desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower().split(':');
    if (!desktops.contains("gnome"))
        return;
    qputenv("QT_QPA_PLATFORM", "xcb;wayland"); // Wayland still, should XWayland fail
    // The launcher's activation token names its startup sequence there, as
    // the startup id does on X11, where Qt ends the sequence; Qt's Wayland
    // platform would take the token away as it activates the window with it.
    if (qEnvironmentVariableIsEmpty("DESKTOP_STARTUP_ID") &&
        !qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN"))
        qputenv("DESKTOP_STARTUP_ID", qgetenv("XDG_ACTIVATION_TOKEN"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace

void ChoosePlatform() {
    ChooseXWaylandOnGnome();
    // Qt's X11 platform takes the variable away as it starts.
    KeptStartupId() = qgetenv("DESKTOP_STARTUP_ID");
}

const QByteArray& StartupId() {
    return KeptStartupId();
}
