// SPDX-License-Identifier: MIT
#include "x11.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// Asks the X server directly, over Qt's own connection, for atoms, window positions and the
// modifier bits of the Super and Hyper keys, and writes text properties. The other public
// functions take their connection from X11Connection(), which needs the application object, and do
// nothing or return an empty value where it is null. Atoms and the modifier mask are kept between
// calls, positions are asked anew. An event filter drops the mask when the keyboard map changes,
// and the next call reads it again.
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
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE here means that
    // the request failed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failure is kept too, so that name is not asked for again.
    known.emplace(name, atom);
    return atom;
}

void SetX11TextProperty(QWidget* window, xcb_atom_t property, const QString& text) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // One character beyond U+00FF turns the whole text to UTF-8: "Büro" goes out as STRING, "Büro
    // €" as UTF8_STRING.
    const bool latin1 =
        property != X11Atom("_NET_WM_NAME") &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    const xcb_atom_t type = latin1 ? xcb_atom_t(XCB_ATOM_STRING) : X11Atom("UTF8_STRING");
    // The length counts bytes, not characters, as the format is 8. The request is only queued here
    // and leaves with the connection's next flush.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window->winId(), property, type, 8,
                        bytes.size(), bytes.constData());
}

std::optional<QPoint> X11ScreenPosition(QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    // Without a platform window there is no place to ask for, and winId() further down would
    // create one.
    if (!connection || !window || !window->handle())
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window's own origin is translated to the root, because its geometry would be relative to
    // its parent, which may be the window manager's frame.
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window->winId(), root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

namespace {

// Replies of xcb are allocated with malloc and belong to the caller, so free() releases them on
// every way out.
template <class Reply> using ReplyOf = std::unique_ptr<Reply, decltype(&std::free)>;

// Super_L, Super_R, Hyper_L and Hyper_R, one after the other.
constexpr xcb_keysym_t kFirstSuperHyper = 0xffeb;
constexpr xcb_keysym_t kLastSuperHyper = 0xffee;
// The rows of the modifier mapping: Shift, Lock, Control, then Mod1 to Mod5.
constexpr int kMod1Row = 3;
constexpr int kRows = 8;

// Finds the modifier rows that hold a key with a Super or Hyper symbol. A row's number is also its
// bit in an event's state: a match in row 6, Mod4, sets 1 << 6, which is 64.
unsigned ReadSuperHyperMask(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int firstKey = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 are 248 keys.
    const int keys = setup->max_keycode - firstKey + 1;
    // Both requests are sent before either reply is waited for, which saves a round trip.
    const auto modifierCookie = xcb_get_modifier_mapping(connection);
    const auto keyboardCookie = xcb_get_keyboard_mapping(connection, firstKey, keys);
    const ReplyOf<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr), &std::free);
    const ReplyOf<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr), &std::free);
    if (!modifiers || !keyboard)
        return 0;
    const xcb_keycode_t* rows = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perRow = modifiers->keycodes_per_modifier;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int perKey = keyboard->keysyms_per_keycode;
    unsigned mask = 0;
    for (int row = kMod1Row; row < kRows; ++row) {
        for (int place = 0; place < perRow; ++place) {
            // 0 is an empty place of the row.
            const int key = rows[row * perRow + place] - firstKey;
            // An empty place falls out here as well: 0 less a first keycode of 8 is -8.
            if (key < 0 || key >= keys)
                continue;
            for (int level = 0; level < perKey; ++level) {
                // The symbols lie key by key: with 7 to a key, those of key 125 start at 875.
                const xcb_keysym_t symbol = symbols[key * perKey + level];
                if (symbol >= kFirstSuperHyper && symbol <= kLastSuperHyper)
                    mask |= 1u << row;
            }
        }
    }
    return mask;
}

// The mask read last, forgotten when the server announces a new keyboard
// map: the core protocol's MappingNotify, or XKB's notice of a new keyboard
// or of a changed map, the kinds 0 and 1 of its event. A child of the
// application, it goes with it.
class SuperHyperBits : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SuperHyperBits(xcb_connection_t* connection) : QObject(qApp), connection_(connection) {
        const char name[] = "XKEYBOARD";
        const ReplyOf<xcb_query_extension_reply_t> xkb(
            xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr),
            &std::free);
        // 0 stands for no XKEYBOARD, and the filter then heeds the core notice alone.
        xkbEvent_ = xkb && xkb->present ? xkb->first_event : 0;
        qApp->installNativeEventFilter(this);
    }

    unsigned Mask() {
        // The map is read on demand, so several notices in a row cost one reading.
        if (!known_) {
            mask_ = ReadSuperHyperMask(connection_);
            known_ = true;
        }
        return mask_;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event another client sent.
        const int kind = event->response_type & ~0x80;
        // XKB sends its events under one code and tells them apart by the second byte, which the
        // generic event calls pad0.
        if (kind == XCB_MAPPING_NOTIFY || (xkbEvent_ && kind == xkbEvent_ && event->pad0 <= 1))
            known_ = false;
        return false;
    }

private:
    xcb_connection_t* connection_;
    int xkbEvent_;
    bool known_ = false;
    unsigned mask_ = 0;
};

} // namespace

unsigned X11SuperHyperMask() {
    // Turns null when the application deletes its children, so the filter is never used after its
    // end.
    static QPointer<SuperHyperBits> bits;
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return 0;
    if (!bits)
        bits = new SuperHyperBits(connection);
    return bits->Mask();
}
