// SPDX-License-Identifier: MIT
#include "placement.h"

#include "x11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The top-left corner of a frame of `frameSize` centred in `screenArea`, or
// the area's own corner where the frame is larger, so that its caption bar
// stays on the screen.
QPoint CentredCorner(const QRect& screenArea, const QSize& frameSize) {
    return screenArea.topLeft() +
           QPoint(std::max((screenArea.width() - frameSize.width()) / 2, 0),
                  std::max((screenArea.height() - frameSize.height()) / 2, 0));
}

// The frame the X11 window manager has put around the window, as it announces
// it in _NET_FRAME_EXTENTS, in the screen's pixels; none before it has framed
// the window.
std::optional<QMargins> AnnouncedFrame(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return std::nullopt;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window->winId(), X11Atom("_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> frame;
    if (property && xcb_get_property_value_length(property) == 4 * sizeof(uint32_t)) {
        const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(property));
        frame = QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
    std::free(property);
    return frame;
}

// The window's client size and its screen, in the screen's pixels, as the X server has them.
struct NativeGeometry {
    QSize client;
    QRect screen;
};

std::optional<NativeGeometry> NativeGeometryOf(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    xcb_get_geometry_reply_t* client =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window->winId()), nullptr);
    xcb_get_geometry_reply_t* root =
        client ? xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client->root),
                                        nullptr)
               : nullptr;
    std::optional<NativeGeometry> geometry;
    if (client && root) {
        // Qt keeps a screen's corner in the screen's pixels and divides only its size, rounded,
        // by the scale; the X server's is exact where the screen is its only one.
        const QScreen* screen = window->screen();
        const QRect logical = screen->geometry();
        const QRect screenArea =
            QGuiApplication::screens().size() == 1
                ? QRect(0, 0, root->width, root->height)
                : QRect(logical.topLeft(),
                        (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
        geometry = NativeGeometry{QSize(client->width, client->height), screenArea};
    }
    std::free(root);
    std::free(client);
    return geometry;
}

// Places the window's client area so that its announced frame is centred.
// Qt's own idea of the frame lags behind while the window manager frames the
// window (a frame 1 pixel square, or none at the frame's place), and a move by
// it then lands off the centre, even off the screen.
bool CentreInAnnouncedFrame(QWidget* window) {
    const std::optional<QMargins> frame = AnnouncedFrame(window);
    const std::optional<NativeGeometry> native = frame ? NativeGeometryOf(window) : std::nullopt;
    if (!native)
        return false;
    const QPoint topLeft = CentredCorner(native->screen, native->client.grownBy(*frame)) +
                           QPoint(frame->left(), frame->top());
    // Qt places a window at whole pixels of its own, 1.5 of the screen's apart at a scale of
    // 1.5, too coarse to centre to a pixel: it is told the place it rounds to, and the X server
    // the exact one, after it.
    window->setGeometry(
        QRect((QPointF(topLeft) / window->devicePixelRatio()).toPoint(), window->size()));
    const uint32_t place[] = {uint32_t(topLeft.x()), uint32_t(topLeft.y())};
    xcb_connection_t* connection = X11Connection();
    xcb_configure_window(connection, window->winId(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         place);
    xcb_flush(connection);
    return true;
}

// Centres the window once more when the window manager has framed it; Qt
// tells of the frame by no event of its own, so each event to the window
// until then is a chance to look.
class CentreWhenFramed : public QObject {
public:
    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            deleteLater();
        } else if (event->type() != QEvent::Paint && CentreInAnnouncedFrame(window_)) {
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void CentreOnScreen(QWidget* window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !window->screen())
        return;
    if (!CentreInAnnouncedFrame(window)) {
        window->move(CentredCorner(window->screen()->geometry(), window->frameGeometry().size()));
        new CentreWhenFramed(window);
    }
}
