// SPDX-License-Identifier: MIT
#pragma once

// Reading and dismissing the modal message boxes a command opens.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QRect geometry;
    QString description; // accessible
    QFont textFont;
    const QWidget* owner = nullptr;
};

// Runs `trigger`, reads the first modal message box that opens while it runs
// (or, for a trigger that acts later, within `deadlineMs` after), hands its
// focused control to `whileShown` and dismisses the box with `key`.
inline SeenBox ReadAndDismissBox(const std::function<void()>& trigger, Qt::Key key = Qt::Key_Return,
                                 int deadlineMs = 0,
                                 const std::function<void(QWidget*)>& whileShown = {}) {
    SeenBox box;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible() || box.seen)
            return;
        box.seen = true;
        box.title = shown->windowTitle();
        box.text = shown->text();
        box.icon = shown->icon();
        for (QAbstractButton* b : shown->buttons())
            box.buttons << b->text();
        box.geometry = shown->geometry();
        box.description = shown->accessibleDescription();
        box.owner = shown->parentWidget();
        if (const auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            box.textFont = label->font();
        poll.stop();
        // Keys go where the user's would: to the box's focused button.
        QWidget* focus = shown->focusWidget() ? shown->focusWidget() : shown->defaultButton();
        if (whileShown)
            whileShown(focus);
        QTest::keyClick(focus, key);
    });
    poll.start();
    trigger();
    if (deadlineMs > 0)
        static_cast<void>(QTest::qWaitFor(
            [&] { return box.seen && !QApplication::activeModalWidget(); }, deadlineMs));
    return box;
}
