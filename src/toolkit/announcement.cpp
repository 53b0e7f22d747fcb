// SPDX-License-Identifier: MIT
#include "announcement.h"

#include <QAccessible>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QPointer>
#endif

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4's bridge sends no announcement, and Orca 43 would not say one: it says a
// notification as it shows. The news is a notification of the window's, shown
// to screen readers only, with the text as its name.
class Notification : public QAccessibleInterface {
public:
    explicit Notification(QObject* holder) : holder_(holder) {}

    void SetText(const QString& text) { text_ = text; }

    bool isValid() const override { return holder_; }
    QObject* object() const override { return holder_; }
    QWindow* window() const override { return Window() ? Window()->window() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return Window(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return QAccessible::State(); }

private:
    QAccessibleInterface* Window() const {
        return holder_ ? QAccessible::queryAccessibleInterface(holder_->parent()) : nullptr;
    }

    QPointer<QObject> holder_;
    QString text_;
};

// The window's notification, made at its first news and ended with the window.
Notification* NotificationOf(QWidget* window) {
    static const char* const kName = "TAnnouncement";
    QObject* holder = window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new QObject(window);
        holder->setObjectName(QLatin1String(kName));
        QAccessible::registerAccessibleInterface(new Notification(holder));
    }
    return static_cast<Notification*>(QAccessible::queryAccessibleInterface(holder));
}
#endif

} // namespace

void Announce(QWidget* from, const QString& text) {
    if (!QAccessible::isActive() || !from)
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(from->window(), text);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&announcement);
#else
    Notification* notification = NotificationOf(from->window());
    notification->SetText(text);
    // A screen reader may hold the name it read before.
    QAccessibleEvent renamed(notification, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
