#include "toolkit/controls.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <limits>

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    // Qt caps a line edit at 32767 characters unless told otherwise.
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::SetText(const QString& text) {
    setText(text);
    setCursorPosition(0);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
}

namespace {

// The button in `window` whose accelerator is `key`, if any.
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
