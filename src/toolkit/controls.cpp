// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QPainter>
#include <qdrawutil.h>

// Sets up the look of the controls; the group box alone paints itself, measuring its caption from
// the current font and title each time.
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
    // The 4 extra pixels leave 2 on each side of the centred text.
    return {kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 4, metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Puts the line at mid-caption: y = 8 for a font 16 pixels high.
    const int frameTop = QFontMetrics(font()).height() / 2;
    qDrawShadeRect(&painter, QRect(0, frameTop, width(), height() - frameTop), palette(), true, 1);
    // The caption breaks the frame line.
    const QRect caption = CaptionRect();
    // Must come after the frame, whose line it erases, and before the text.
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {}
