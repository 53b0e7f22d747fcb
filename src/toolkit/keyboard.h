// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <Qt>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keys a form's window takes before its controls see them:
// - a button's accelerator (Alt and its underlined letter, with Shift or
//   not) presses it at once, before the next key is read, wherever the focus
//   is; Qt would press it a tenth of a second later, after keys typed in
//   between;
// - on a focused button, Enter and the plain letter of any button's
//   accelerator press that button, since a button takes no typed characters;
// - any other chord with Alt, Super (Meta) or Hyper does nothing: above all,
//   it types nothing. AltGr is none of them: it chooses a key's character,
//   and types. Super and Hyper are seen on whichever modifier bit the
//   keyboard map puts them.
// A form holds one for its window from its construction on; it filters the
// application's events, since keys go to the focused control.
class TKeyboard : public QObject {
public:
    explicit TKeyboard(QWidget* window);

    // The modifiers that make a key a chord: without Shift, which picks a
    // letter's case, and without the keypad's mark; Super and Hyper as Meta,
    // on whichever bit they are. The one place that works the chord out.
    static Qt::KeyboardModifiers ChordModifiers(const QKeyEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool KeyPress(QWidget* receiver, const QKeyEvent* event) const;
    // The enabled, visible button of the window whose accelerator is `key`.
    QAbstractButton* ButtonWithAccelerator(int key) const;
    // Clicks `button`, if any; returns whether it did.
    static bool Press(QAbstractButton* button);

    QWidget* window_;
};
