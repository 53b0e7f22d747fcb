// SPDX-License-Identifier: MIT
#include "bus_guard.h"

#include "x11.h"

#include <QAccessible>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// Where Qt's bridge serves every accessible object on the accessibility bus.
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");

int Argument(const QDBusMessage& message, int index) {
    const QList<QVariant> arguments = message.arguments();
    return index < arguments.size() ? arguments.at(index).toInt() : 0;
}

// AT-SPI's kinds of coordinates that the guard converts: the screen's, and
// those from the top-left of the object's window.
constexpr uint kScreenCoordinates = 0;
constexpr uint kWindowCoordinates = 1;

// Qt 6.4's bridge answers an object's extents in window coordinates with the
// right corner but its width and height grown by the window's place on the
// screen (fixed in Qt 6.8): there the guard answers at a ratio of 1 too.
constexpr bool kBridgeGrowsWindowExtents = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

// Qt's bridge gives and takes coordinates in Qt's scaled pixels. On X11 a
// screen reader, a magnifier or a tool that clicks an object's middle reads
// them as the X server's, the screen's pixels; this converts between the two
// for one top-level window, from where the X server has the window and the
// ratio Qt draws it at. On Wayland there are no screen coordinates, and
// clients expect the surface's own, as Qt gives them.
class ScreenPixels {
public:
    // Nothing where Qt's coordinates are the screen's already and its bridge
    // answers them rightly: away from X11, and at a ratio of 1 from Qt 6.8 on.
    static std::optional<ScreenPixels> Of(QAccessibleInterface* target) {
        QWindow* window = nullptr;
        for (QAccessibleInterface* up = target; up && !window; up = up->parent())
            window = up->window();
        if (!window || (window->devicePixelRatio() == 1.0 && !kBridgeGrowsWindowExtents))
            return std::nullopt;
        const std::optional<QPoint> drawnAt = X11ScreenPosition(window);
        if (!drawnAt)
            return std::nullopt;
        return ScreenPixels(window->devicePixelRatio(), window->mapToGlobal(QPoint(0, 0)),
                            *drawnAt);
    }

    // Each edge is rounded on its own, so none moves more than half a pixel
    // off where Qt draws it.
    QRect ToScreen(const QRect& scaled) const {
        const auto x = [&](int at) { return drawnAt_.x() + Scaled(at - origin_.x()); };
        const auto y = [&](int at) { return drawnAt_.y() + Scaled(at - origin_.y()); };
        const int left = x(scaled.x()), top = y(scaled.y());
        return QRect(left, top, x(scaled.x() + scaled.width()) - left,
                     y(scaled.y() + scaled.height()) - top);
    }

    // The scaled pixel drawn over the screen's pixel, its edges rounded as
    // ToScreen rounds them, so that a point in a box given out is in the box.
    QPoint FromScreen(const QPoint& screen) const {
        const auto at = [&](int pixel, int drawnAt, int origin) {
            const double from = double(pixel) - drawnAt;
            double scaled = std::floor((from + 0.5) / ratio_);
            if (std::round(scaled * ratio_) > from)
                scaled -= 1;
            else if (std::round((scaled + 1) * ratio_) <= from)
                scaled += 1;
            return int(std::clamp(scaled + origin, double(INT_MIN / 2), double(INT_MAX / 2)));
        };
        return QPoint(at(screen.x(), drawnAt_.x(), origin_.x()),
                      at(screen.y(), drawnAt_.y(), origin_.y()));
    }

private:
    ScreenPixels(qreal ratio, QPoint origin, QPoint drawnAt)
        : ratio_(ratio), origin_(origin), drawnAt_(drawnAt) {}

    int Scaled(int length) const {
        return int(
            std::clamp(std::round(length * ratio_), double(INT_MIN / 2), double(INT_MAX / 2)));
    }

    qreal ratio_;
    QPoint origin_;  // the window's top-left in Qt's pixels
    QPoint drawnAt_; // and in the screen's
};

// Where window coordinates start, as Qt's bridge counts them: at the nearest
// window or dialog the object is in, itself included; screen coordinates
// where there is none.
QAccessibleInterface* WindowOf(QAccessibleInterface* target) {
    for (QAccessibleInterface* up = target; up; up = up->parent()) {
        if (up->role() == QAccessible::Window || up->role() == QAccessible::Dialog)
            return up;
    }
    return nullptr;
}

// AT-SPI's states a one-line field can be in, by their numbers on the bus.
enum AtSpiState : uint {
    kActive = 1,
    kEditable = 7,
    kEnabled = 8,
    kFocusable = 11,
    kFocused = 12,
    kSelected = 23,
    kSensitive = 24,
    kShowing = 25,
    kSingleLine = 26,
    kVisible = 30,
    kReadOnly = 43,
};

// A one-line field's states, as Qt's bridge gives them, and SINGLE_LINE, which
// it gives no object (Qt 6.4 to 6.11); GTK's entries have it, and a screen
// reader tells a one-line entry by it.
QList<uint> SingleLineStates(const QAccessible::State& state) {
    const std::pair<bool, AtSpiState> states[] = {
        {bool(state.active), kActive},
        {bool(state.editable), kEditable},
        {!state.disabled, kEnabled},
        {!state.disabled, kSensitive},
        {bool(state.focusable), kFocusable},
        {bool(state.focused), kFocused},
        {bool(state.selected), kSelected},
        {!state.invisible && !state.offscreen, kShowing},
        {!state.invisible && !state.offscreen, kVisible},
        {bool(state.readOnly), kReadOnly},
        {true, kSingleLine},
    };
    quint64 set = 0;
    for (const auto& [holds, bit] : states)
        set |= quint64(holds) << bit;
    return {uint(set & 0xFFFFFFFF), uint(set >> 32)};
}

// The offsets a Text or EditableText call takes. A position is one of the
// text's ends or a place between two units, 0 to the text's length, and -1
// stands for the end in every call; a character is a position before the
// end. A call with an offset that is neither gets its empty answer, the same
// in every call, and changes nothing; so Qt's bridge, which computes a range's
// extents in a loop over every offset it is sent, is sent none beyond the text.
enum class Offset { Position, Character };
struct OffsetsOf {
    const char* member;
    qsizetype arguments; // how many the call takes
    qsizetype first;     // where its offsets begin among them
    qsizetype count;     // and how many there are
    Offset names;
};
constexpr OffsetsOf kOffsets[] = {
    {"GetCharacterAtOffset", 1, 0, 1, Offset::Character},
    {"GetAttributeRun", 2, 0, 1, Offset::Character},
    {"GetAttributes", 1, 0, 1, Offset::Character},
    {"GetAttributeValue", 2, 0, 1, Offset::Character},
    // The box at the end is where the caret stands there, which a magnifier
    // follows.
    {"GetCharacterExtents", 2, 0, 1, Offset::Position},
    {"GetRangeExtents", 3, 0, 2, Offset::Position},
    {"GetText", 2, 0, 2, Offset::Position},
    {"GetTextAtOffset", 2, 0, 1, Offset::Position},
    {"GetTextBeforeOffset", 2, 0, 1, Offset::Position},
    {"GetTextAfterOffset", 2, 0, 1, Offset::Position},
    {"SetCaretOffset", 1, 0, 1, Offset::Position},
    {"SetSelection", 3, 1, 2, Offset::Position},
    {"AddSelection", 2, 0, 2, Offset::Position},
    {"InsertText", 3, 0, 1, Offset::Position},
    {"DeleteText", 2, 0, 2, Offset::Position},
    {"CutText", 2, 0, 2, Offset::Position},
    {"CopyText", 2, 0, 2, Offset::Position},
    {"PasteText", 1, 0, 1, Offset::Position},
};

// A call's answer where it names no text: nothing, no item, no box, and a
// request that did not happen.
QDBusMessage EmptyAnswer(const QDBusMessage& message) {
    const QString member = message.member();
    if (member == QLatin1String("GetCharacterAtOffset"))
        return message.createReply(0);
    if (member == QLatin1String("GetCharacterExtents") ||
        member == QLatin1String("GetRangeExtents"))
        return message.createReply(QList<QVariant>{0, 0, 0, 0});
    if (member == QLatin1String("GetText") || member == QLatin1String("GetAttributeValue"))
        return message.createReply(QString());
    if (member.startsWith(QLatin1String("GetText")))
        return message.createReply(QList<QVariant>{QString(), -1, -1});
    if (member == QLatin1String("GetAttributeRun") || member == QLatin1String("GetAttributes")) {
        QDBusArgument none;
        none.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        none.endMap();
        return message.createReply(QList<QVariant>{QVariant::fromValue(none), -1, -1});
    }
    return message.createReply(false);
}

// The call with -1 read as the text's end; nothing where an offset names no
// text.
std::optional<QDBusMessage> WithOffsetsInText(const QDBusMessage& message, int length) {
    for (const OffsetsOf& call : kOffsets) {
        QList<QVariant> arguments = message.arguments();
        if (message.member() != QLatin1String(call.member) || arguments.size() != call.arguments)
            continue;
        for (qsizetype i = call.first; i < call.first + call.count; ++i) {
            const int offset = arguments.at(i).toInt() == -1 ? length : arguments.at(i).toInt();
            const int last = call.names == Offset::Character ? length - 1 : length;
            if (offset < 0 || offset > last)
                return std::nullopt;
            arguments[i] = offset;
        }
        QDBusMessage inText = message;
        inText.setArguments(arguments);
        return inText;
    }
    return message;
}

// Stands between the accessibility bus and Qt's bridge, which answers
// everything else. Qt's bridge answers "done" to every edit of a read-only
// field (and pads an inserted text to any length it is sent): the guard
// answers the edits of editable texts itself.
class BusGuard : public QDBusVirtualObject {
public:
    explicit BusGuard(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), bridge_(bridge) {}

    QString introspect(const QString& path) const override {
        return bridge_ ? bridge_->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (!bridge_)
            return false;
        QAccessibleInterface* target = Target(message);
        if (!target)
            return bridge_->handleMessage(message, bus);
        if (message.interface() == QLatin1String("org.a11y.atspi.Accessible") &&
            message.member() == QLatin1String("GetState") &&
            target->role() == QAccessible::EditableText && target->editableTextInterface() &&
            !target->state().multiLine)
            return bus.send(
                message.createReply(QVariant::fromValue(SingleLineStates(target->state()))));
        if (target->textInterface() &&
            (message.interface() == QLatin1String("org.a11y.atspi.Text") ||
             message.interface() == QLatin1String("org.a11y.atspi.EditableText"))) {
            const std::optional<QDBusMessage> inText =
                WithOffsetsInText(message, target->textInterface()->characterCount());
            return inText ? Handle(target, *inText, bus) : bus.send(EmptyAnswer(message));
        }
        return Handle(target, message, bus);
    }

private:
    bool Handle(QAccessibleInterface* target, const QDBusMessage& message,
                const QDBusConnection& bus) {
        if (const std::optional<ScreenPixels> pixels = ScreenPixels::Of(target)) {
            if (std::optional<QDBusMessage> converted = InScreenPixels(*pixels, target, message))
                return converted->type() == QDBusMessage::ReplyMessage
                           ? bus.send(*converted)
                           : bridge_->handleMessage(*converted, bus);
        }
        if (target->editableTextInterface() && target->textInterface() &&
            message.interface() == QLatin1String("org.a11y.atspi.EditableText")) {
            if (const std::optional<bool> done = Edit(target, message)) {
                bus.send(message.createReply(*done));
                return true;
            }
        }
        return bridge_->handleMessage(message, bus);
    }

    // The object a call is for: its path ends in the interface's unique id.
    static QAccessibleInterface* Target(const QDBusMessage& message) {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return nullptr;
        const QString path = message.path();
        if (!path.startsWith(kObjectsPath + u'/'))
            return nullptr;
        bool number = false;
        const uint id = QStringView(path).mid(kObjectsPath.size() + 1).toUInt(&number);
        return number ? QAccessible::accessibleInterface(id) : nullptr;
    }

    // A call that gives or takes coordinates, in the screen's pixels: the
    // reply to one that the guard answers itself, or the call for Qt's bridge
    // with its point in Qt's; nothing for any other call.
    static std::optional<QDBusMessage> InScreenPixels(const ScreenPixels& pixels,
                                                      QAccessibleInterface* target,
                                                      const QDBusMessage& message) {
        const QString interface = message.interface(), member = message.member();
        const QList<QVariant> arguments = message.arguments();
        const auto is = [&](const char* name, qsizetype count) {
            return member == QLatin1String(name) && arguments.size() == count;
        };
        const auto kind = [&](qsizetype index) { return arguments.at(index).toUInt(); };
        const auto convertible = [&](qsizetype index) {
            return kind(index) == kScreenCoordinates || kind(index) == kWindowCoordinates;
        };
        // A rectangle of Qt's on the screen, in the screen's pixels and the
        // coordinates asked for.
        const auto rect = [&](const QRect& scaled, uint coordinates) {
            QRect screen = pixels.ToScreen(scaled);
            if (QAccessibleInterface* window = WindowOf(target);
                window && coordinates == kWindowCoordinates)
                screen.translate(-pixels.ToScreen(window->rect()).topLeft());
            return screen;
        };
        // A point sent in, as Qt's bridge takes it: in Qt's pixels on the screen.
        const auto point = [&](qsizetype index) {
            QPoint screen(arguments.at(index).toInt(), arguments.at(index + 1).toInt());
            if (QAccessibleInterface* window = WindowOf(target);
                window && kind(index + 2) == kWindowCoordinates)
                screen += pixels.ToScreen(window->rect()).topLeft();
            QList<QVariant> converted = arguments;
            const QPoint scaled = pixels.FromScreen(screen);
            converted[index] = scaled.x();
            converted[index + 1] = scaled.y();
            converted[index + 2] = kScreenCoordinates;
            QDBusMessage call = message;
            call.setArguments(converted);
            return call;
        };
        const auto four = [](const QRect& r) {
            return QList<QVariant>{r.x(), r.y(), r.width(), r.height()};
        };

        if (interface == QLatin1String("org.a11y.atspi.Component")) {
            if (is("GetExtents", 1) && convertible(0))
                return message.createReply(QVariant::fromValue(rect(target->rect(), kind(0))));
            if (is("GetPosition", 1) && convertible(0)) {
                const QRect extents = rect(target->rect(), kind(0));
                return message.createReply(QList<QVariant>{extents.x(), extents.y()});
            }
            if (is("GetSize", 0)) {
                const QRect extents = pixels.ToScreen(target->rect());
                return message.createReply(QList<QVariant>{extents.width(), extents.height()});
            }
            if (is("Contains", 3) && convertible(2))
                return message.createReply(
                    rect(target->rect(), kind(2))
                        .contains(arguments.at(0).toInt(), arguments.at(1).toInt()));
            if (is("GetAccessibleAtPoint", 3) && convertible(2))
                return point(0);
        }
        QAccessibleTextInterface* text = target->textInterface();
        if (text && interface == QLatin1String("org.a11y.atspi.Text")) {
            if (is("GetCharacterExtents", 2) && convertible(1)) {
                const QRect character = text->characterRect(arguments.at(0).toInt());
                return message.createReply(
                    four(character.isNull() ? character : rect(character, kind(1))));
            }
            if (is("GetRangeExtents", 3) && convertible(2)) {
                // As Qt's bridge takes a range, its last offset included;
                // both are positions in the text by now.
                const int start = arguments.at(0).toInt(), end = arguments.at(1).toInt();
                if (end <= start)
                    return std::nullopt;
                QRect range = text->characterRect(start);
                for (int offset = start + 1; offset <= end; ++offset)
                    range |= text->characterRect(offset);
                return message.createReply(four(rect(range, kind(2))));
            }
            if (is("GetOffsetAtPoint", 3) && convertible(2))
                return point(0);
        }
        return std::nullopt;
    }

    // An edit's success as the bus reports it; nothing for calls left to Qt.
    static std::optional<bool> Edit(QAccessibleInterface* target, const QDBusMessage& message) {
        QAccessibleEditableTextInterface* editable = target->editableTextInterface();
        QAccessibleTextInterface* text = target->textInterface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        const bool readOnly = target->state().readOnly;
        if (member == QLatin1String("SetTextContents") && arguments.size() == 1) {
            if (!readOnly)
                editable->replaceText(0, text->characterCount(), arguments.at(0).toString());
        } else if (member == QLatin1String("InsertText") && arguments.size() == 3) {
            const QString inserted = arguments.at(1).toString();
            if (!readOnly)
                editable->insertText(
                    Argument(message, 0),
                    inserted.left(std::clamp(Argument(message, 2), 0, int(inserted.size()))));
        } else if (member == QLatin1String("DeleteText") && arguments.size() == 2) {
            if (!readOnly)
                editable->deleteText(Argument(message, 0), Argument(message, 1));
        } else if (member == QLatin1String("CutText") && arguments.size() == 2) {
            if (!readOnly) {
                const int start = Argument(message, 0), end = Argument(message, 1);
                QGuiApplication::clipboard()->setText(text->text(start, end));
                editable->deleteText(start, end);
            }
        } else if (member == QLatin1String("PasteText") && arguments.size() == 1) {
            if (!readOnly)
                editable->insertText(Argument(message, 0), QGuiApplication::clipboard()->text());
        } else {
            return std::nullopt;
        }
        return !readOnly;
    }

    QPointer<QDBusVirtualObject> bridge_;
};

// Puts the guard in front of Qt's bridge once the bridge serves the bus.
void TakeBridgesPlace() {
    QDBusConnection bus(QStringLiteral("a11y"));
    static QPointer<BusGuard> guard;
    if (!bus.isConnected() || (guard && bus.objectRegisteredAt(kObjectsPath) == guard))
        return;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kObjectsPath));
    if (!bridge)
        return;
    bus.unregisterObject(kObjectsPath, QDBusConnection::UnregisterTree);
    guard = new BusGuard(bridge);
    if (!bus.registerVirtualObject(kObjectsPath, guard, QDBusConnection::SubPath)) {
        delete guard;
        bus.registerVirtualObject(kObjectsPath, bridge, QDBusConnection::SubPath);
    }
}

// Qt's bridge registers itself on the bus right after it turns
// accessibility on, so the guard comes a turn of the event loop later.
class BusWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (active)
            QMetaObject::invokeMethod(qApp, &TakeBridgesPlace, Qt::QueuedConnection);
    }
};

} // namespace

void GuardAccessibilityBus() {
    static const bool watching = [] {
        static BusWatch watch;
        QAccessible::installActivationObserver(&watch);
        watch.accessibilityActiveChanged(QAccessible::isActive());
        return true;
    }();
    Q_UNUSED(watching);
}
