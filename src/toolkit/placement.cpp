// SPDX-License-Identifier: MIT
#include "placement.h"

#include "x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

// How long a window waits, before it is first shown, for the window manager
// to tell the frame it will get, where it says it tells it: a round trip
// through the window manager: about a millisecond under openbox, under
// mutter tens of milliseconds for its first answer. Where no answer came by
// then, the frame of the last window framed stands in.
constexpr std::chrono::milliseconds kFrameAnswerWait(250);

// The top-left corner of a frame of `frameSize` centred in `screenArea`, or
// the area's own corner where the frame is larger, so that its caption bar
// stays on the screen.
QPoint CentredCorner(const QRect& screenArea, const QSize& frameSize) {
    return screenArea.topLeft() +
           QPoint(std::max((screenArea.width() - frameSize.width()) / 2, 0),
                  std::max((screenArea.height() - frameSize.height()) / 2, 0));
}

// The frame the X11 window manager has put around the window, or will put
// (after _NET_REQUEST_FRAME_EXTENTS), as it announces it in
// _NET_FRAME_EXTENTS, in the screen's pixels.
std::optional<QMargins> AnnouncedFrame(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, X11Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0,
                         4),
        nullptr);
    std::optional<QMargins> frame;
    if (property && xcb_get_property_value_length(property) == 4 * sizeof(uint32_t)) {
        const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(property));
        frame = QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
    std::free(property);
    return frame;
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

bool WindowManagerSupports(xcb_connection_t* connection, xcb_atom_t feature) {
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, Root(connection),
                                                X11Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024),
                               nullptr);
    bool supported = false;
    if (property) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        const int count = xcb_get_property_value_length(property) / int(sizeof(xcb_atom_t));
        supported = std::find(atoms, atoms + count, feature) != atoms + count;
    }
    std::free(property);
    return supported;
}

// Asks the window manager for the frame it will put around the window before
// the window is mapped, so that the window is mapped where it stays, where the
// window manager says it answers; whether it asked. The window manager works
// on the answer while the program asks the X server the rest.
bool AskForFrame(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t request = X11Atom("_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !WindowManagerSupports(connection, request))
        return false;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

// The windows asked for their frame ahead of their first showing.
std::set<xcb_window_t>& AskedAhead() {
    static std::set<xcb_window_t> windows;
    return windows;
}

// The frame announced for the window, waited for a moment where it was asked
// for. The answer is a property, read without taking Qt's events from it.
std::optional<QMargins> AnsweredFrame(xcb_connection_t* connection, xcb_window_t window,
                                      bool asked) {
    const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerWait;
    for (;;) {
        if (std::optional<QMargins> frame = AnnouncedFrame(connection, window))
            return frame;
        if (!asked || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// What the window manager has done with the windows framed so far.
struct Framing {
    // The frame it gave the last window of each kind (a main window, a box).
    std::map<Qt::WindowType, QMargins> lastOfKind;
    // The frame it gave the last window of any kind.
    std::optional<QMargins> last;
    // It framed a window otherwise than it answered before mapping it: mutter
    // 44 and later answer no frame and add their caption bar afterwards.
    bool answersUntrue = false;
};

Framing& Framed() {
    static Framing framing;
    return framing;
}

// The frame the window will get, judged by the windows framed before it: the
// last one of its kind, else the last of any kind (the main window's, for the
// first box).
std::optional<QMargins> LastFrame(const QWidget* window) {
    const Framing& framed = Framed();
    const auto found = framed.lastOfKind.find(window->windowType());
    return found != framed.lastOfKind.end() ? std::optional(found->second) : framed.last;
}

// A screen's area in the X server's pixels. Qt keeps a screen's corner in
// those and divides only its size, rounded, by the scale; the root window's
// size is exact where the screen is its only one.
QRect NativeArea(xcb_connection_t* connection, const QScreen* screen) {
    const QRect logical = screen->geometry();
    if (QGuiApplication::screens().size() == 1) {
        xcb_get_geometry_reply_t* root = xcb_get_geometry_reply(
            connection, xcb_get_geometry(connection, Root(connection)), nullptr);
        const QRect area = root ? QRect(0, 0, root->width, root->height) : QRect();
        std::free(root);
        if (area.isValid())
            return area;
    }
    return {logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize()};
}

// The client size Qt gives the window on `screen`, in the screen's pixels.
QSize NativeSize(const QWidget* window, const QScreen* screen) {
    return (QSizeF(window->size()) * screen->devicePixelRatio()).toSize();
}

// Where a window is on the screen with its frame, in the pixels windows are
// placed in: the X server's on X11, Qt's own elsewhere.
std::optional<QRect> FrameArea(xcb_connection_t* connection, QWidget* window) {
    if (!connection)
        return window->frameGeometry();
    const std::optional<QPoint> client = X11ScreenPosition(window->windowHandle());
    if (!client || !window->screen())
        return std::nullopt;
    return QRect(*client, NativeSize(window, window->screen()))
        .marginsAdded(AnnouncedFrame(connection, window->winId()).value_or(QMargins()));
}

// The client area's place that centres a window of the client size `client`
// with `frame` in `screenArea`, all in the X server's pixels.
QPoint CentredClient(const QRect& screenArea, const QSize& client, const QMargins& frame) {
    return CentredCorner(screenArea, client.grownBy(frame)) + QPoint(frame.left(), frame.top());
}

// Puts the window's client area at `client`, in the X server's pixels, on
// `screen`.
void PlaceClient(xcb_connection_t* connection, QWidget* window, const QScreen* screen,
                 const QPoint& client) {
    // Qt places a window at whole pixels of its own, counted from its
    // screen's corner, 1.5 of the screen's apart at a scale of 1.5: too coarse
    // to centre to a pixel. It is told the place it rounds to, and the X
    // server the exact one, after it.
    const QPoint corner = screen->geometry().topLeft();
    window->setGeometry(
        QRect(corner + (QPointF(client - corner) / screen->devicePixelRatio()).toPoint(),
              window->size()));
    const uint32_t place[] = {uint32_t(client.x()), uint32_t(client.y())};
    xcb_configure_window(connection, window->winId(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         place);
    xcb_flush(connection);
}

// Once the window manager has framed and mapped the window, centres it once
// more where the frame or the place is not the one it was given before it was
// mapped; Qt tells of the frame by no event of its own, so each event to the
// window until then is a chance to look. Some window managers (mutter 44 and
// later, whose frames another client draws) answer the request with no frame
// and add it only after mapping, maybe after the window is shown: until the
// window is hidden or moved from where it was put, a new frame centres it
// again.
class CentreWhenFramed : public QObject, public QAbstractNativeEventFilter {
public:
    CentreWhenFramed(QWidget* window, QScreen* screen, std::optional<QMargins> answered)
        : QObject(window), window_(window), screen_(screen), firstAnnounced_(answered) {
        window->installEventFilter(this);
        // Its exposure may come with no other event to the widget but paints.
        if (QWindow* handle = window->windowHandle())
            handle->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~CentreWhenFramed() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        // A hide the window system tells of (mutter 48 hides the window while
        // it frames it) is no hide of the program's.
        if ((event->type() == QEvent::Hide && !event->spontaneous()) || !screen_)
            deleteLater();
        else if (!placed_ && event->type() != QEvent::Paint)
            Centre();
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window != window_->winId() || change->atom != X11Atom("_NET_FRAME_EXTENTS"))
            return false;
        // An answer that came too late to be waited for is noted all the same.
        if (const std::optional<QMargins> frame = AnnouncedFrame(X11Connection(), change->window))
            NoteAnnounced(*frame);
        // Moved away (by the user, say): the place is theirs from then on.
        if (placed_ && X11ScreenPosition(window_->windowHandle()) != placed_)
            deleteLater();
        else
            Centre();
        return false;
    }

private:
    void Centre() {
        xcb_connection_t* connection = X11Connection();
        const QWindow* handle = window_->windowHandle();
        if (!connection || !handle || !handle->isExposed() || !screen_)
            return;
        const std::optional<QMargins> frame = AnnouncedFrame(connection, window_->winId());
        if (!frame)
            return;
        Framing& framed = Framed();
        framed.lastOfKind[window_->windowType()] = *frame;
        framed.last = *frame;
        NoteAnnounced(*frame);
        const QPoint client =
            CentredClient(NativeArea(connection, screen_), NativeSize(window_, screen_), *frame);
        if (X11ScreenPosition(window_->windowHandle()) != client)
            PlaceClient(connection, window_, screen_, client);
        placed_ = client;
    }

    // A frame announced otherwise than first: the window manager framed the
    // window otherwise than it answered.
    void NoteAnnounced(const QMargins& frame) {
        if (!firstAnnounced_)
            firstAnnounced_ = frame;
        else if (frame != *firstAnnounced_)
            Framed().answersUntrue = true;
    }

    QWidget* window_;
    QPointer<QScreen> screen_;
    // The first frame the window manager announced for the window: its answer
    // before the window was mapped, or one that came later.
    std::optional<QMargins> firstAnnounced_;
    // Where the client area was put once the window was shown.
    std::optional<QPoint> placed_;
};

} // namespace

QScreen* ScreenToCentreOn(QWidget* window) {
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return QGuiApplication::primaryScreen();
    xcb_connection_t* connection = X11Connection();
    const std::optional<QRect> ownerArea = FrameArea(connection, owner);
    QScreen* holding = owner->screen();
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = connection ? NativeArea(connection, screen) : screen->geometry();
        const QRect shared = ownerArea ? *ownerArea & area : QRect();
        if (const qint64 size = qint64(shared.width()) * shared.height(); size > most) {
            most = size;
            holding = screen;
        }
    }
    return holding;
}

void CentreOnScreen(QWidget* window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QScreen* screen = ScreenToCentreOn(window);
    if (!screen)
        return;
    // The window takes the screen before it is placed: Qt 6.8 puts a window
    // moved onto another screen while it is shown back on the one it had, on
    // X11 until it is mapped, elsewhere for good.
    window->setScreen(screen);
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
        window->move(CentredCorner(screen->geometry(), window->frameGeometry().size()));
        return;
    }
    // A window of a fixed size keeps it: Qt asks the window manager for sizes
    // in steps of its scale (2 pixels at a scale of 1.5) counted from a base
    // size of 0, and the window manager would make an odd width a pixel
    // narrower.
    if (window->minimumSize() == window->maximumSize())
        window->setBaseSize(window->size());
    const bool asked =
        AskedAhead().erase(window->winId()) > 0 || AskForFrame(connection, window->winId());
    const QRect area = NativeArea(connection, screen);
    const std::optional<QMargins> answered = AnsweredFrame(connection, window->winId(), asked);
    std::optional<QMargins> frame = answered;
    // A window manager that framed a window otherwise than it answered is
    // taken by what it did.
    if (!frame || Framed().answersUntrue) {
        if (const std::optional<QMargins> last = LastFrame(window))
            frame = last;
    }
    PlaceClient(connection, window, screen,
                CentredClient(area, NativeSize(window, screen), frame.value_or(QMargins())));
    new CentreWhenFramed(window, screen, answered);
}

void AskForFrameAhead(QWidget* window) {
    if (xcb_connection_t* connection = X11Connection();
        connection && AskForFrame(connection, window->winId()))
        AskedAhead().insert(window->winId());
}

QMargins FrameOf(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(),
                frame.right() - client.right(), frame.bottom() - client.bottom()};
    }
    return AnnouncedFrame(connection, window->winId()).value_or(QMargins());
}
