// SPDX-License-Identifier: MIT
#include "keyboard.h"

#include "x11.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

// Filters the whole application's events but acts only on key presses and shortcut events aimed at
// a widget in one window. Returning true ends an event there; false lets it go on to its receiver.
// KeyPress sorts a key by its chord modifiers, looks up a button by its mnemonic and clicks it
// synchronously. The filter is installed on qApp, so the application object must exist first.
TKeyboard::TKeyboard(QWidget* window) : window_(window) {
    qApp->installEventFilter(this);
}

Qt::KeyboardModifiers TKeyboard::ChordModifiers(const QKeyEvent* event) {
    Qt::KeyboardModifiers chord = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Qt tells Super and Hyper as Meta only on Mod4; xkeyboard-config 2.48
    // puts Hyper on Mod3, and a map may put either anywhere.
    if (event->nativeModifiers() & X11SuperHyperMask())
        chord |= Qt::MetaModifier;
    return chord;
}

bool TKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::Shortcut)
        return false;
    // Qt may offer a key to a non-widget object, such as the native window, before the focused
    // widget. Such events pass through, and isWidgetType() must come first to make the cast valid.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_)
        return false;
    if (event->type() == QEvent::Shortcut) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        button->click();
        return true;
    }
    return KeyPress(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
}

bool TKeyboard::KeyPress(QWidget* receiver, const QKeyEvent* event) const {
    const Qt::KeyboardModifiers chord = ChordModifiers(event);
    auto* focusedButton = qobject_cast<QAbstractButton*>(receiver);
    if (chord == Qt::NoModifier && focusedButton) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return Press(focusedButton);
        // A key that is no button's accelerator, such as Tab, finds nullptr; Press then returns
        // false and the focused button handles the key itself.
        return Press(ButtonWithAccelerator(event->key()));
    }
    // With Shift held the key is still the letter's, whatever the text.
    if (chord == Qt::AltModifier && Press(ButtonWithAccelerator(event->key())))
        return true;
    // AltGr arrives as the group switch, or as no modifier at all.
    return chord & (Qt::AltModifier | Qt::MetaModifier);
}

bool TKeyboard::Press(QAbstractButton* button) {
    if (button)
        button->click();
    return button != nullptr;
}

QAbstractButton* TKeyboard::ButtonWithAccelerator(int key) const {
    // QKeySequence::mnemonic turns "&Ok" into Alt+O, so a plain O is also given Alt here to
    // compare equal.
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (auto* button : window_->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == wanted)
            return button;
    }
    return nullptr;
}
