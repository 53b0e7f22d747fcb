// SPDX-License-Identifier: MIT
#include "bus_guard.h"

#include <QAccessible>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <optional>

namespace {

// Where Qt's bridge serves every accessible object on the accessibility bus.
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");

int Argument(const QDBusMessage& message, int index) {
    const QList<QVariant> arguments = message.arguments();
    return index < arguments.size() ? arguments.at(index).toInt() : 0;
}

// Stands between the accessibility bus and Qt's bridge, which answers
// everything else. Qt's bridge computes a range's extents in a loop over
// the offsets it is sent, however many (4·10^9 for INT_MIN..INT_MAX, and
// INT_MAX itself never ends the loop), and answers "done" to every edit of
// a read-only field (and pads an inserted text to any length it is sent); the
// guard clamps the range first and answers the edits of editable texts
// itself.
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
        if (target && message.interface() == QLatin1String("org.a11y.atspi.Text") &&
            message.member() == QLatin1String("GetRangeExtents") && target->textInterface()) {
            const int count = target->textInterface()->characterCount();
            QList<QVariant> arguments = message.arguments();
            if (arguments.size() == 3) {
                arguments[0] = std::clamp(arguments[0].toInt(), 0, count);
                arguments[1] = std::clamp(arguments[1].toInt(), -1, count);
                QDBusMessage clamped = message;
                clamped.setArguments(arguments);
                return bridge_->handleMessage(clamped, bus);
            }
        }
        if (target && target->editableTextInterface() && target->textInterface() &&
            message.interface() == QLatin1String("org.a11y.atspi.EditableText")) {
            if (const std::optional<bool> done = Edit(target, message)) {
                bus.send(message.createReply(*done));
                return true;
            }
        }
        return bridge_->handleMessage(message, bus);
    }

private:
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
