// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <qdrawutil.h>

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

QRect TGroupBox::CaptionRect() const {
    constexpr int kCaptionLeft = 8;
    const QFontMetrics metrics(font());
    return {kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 4, metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int frameTop = QFontMetrics(font()).height() / 2;
    qDrawShadeRect(&painter, QRect(0, frameTop, width(), height() - frameTop), palette(), true, 1);
    // The caption breaks the frame line.
    const QRect caption = CaptionRect();
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
}

namespace {

// The enabled, visible button in `window` whose accelerator is `key`, if any.
QAbstractButton* ButtonWithAccelerator(QWidget* window, int key) {
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == wanted)
            return button;
    }
    return nullptr;
}

} // namespace

bool TButton::event(QEvent* event) {
    // Qt runs a button's accelerator through animateClick(), which acts a
    // tenth of a second later, after keys typed in between.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        click();
        return true;
    }
    return QPushButton::event(event);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        if (auto* button = ButtonWithAccelerator(window(), event->key())) {
            button->click();
            return;
        }
    }
    QPushButton::keyPressEvent(event);
}

bool HandleAltChord(QWidget* receiver, const QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers != Qt::AltModifier)
        return false;
    // With Shift held the key is still the letter's, whatever the text.
    if (auto* button = ButtonWithAccelerator(receiver->window(), event->key())) {
        button->click();
        return true;
    }
    return !event->text().isEmpty();
}
