// SPDX-License-Identifier: MIT
#include "forms.h"

#include "captions.h"
#include "contrast.h"
#include "form_palette.h"
#include "placement.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRawFont>
#include <QScreen>
#include <QWindow>

namespace {

// The layout's pixels were designed for a measure in which the form's font
// (Arial, 11 pixels) is 14 high; Qt measures that font, or its metric twin
// Liberation Sans, 12 high.
constexpr int kDesignMeasure = 14;
constexpr int kQtMeasureOfDesignFont = 12;

int MulDiv(int value, int multiplier, int divisor) {
    const long long product = static_cast<long long>(value) * multiplier;
    const long long half = divisor / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / divisor);
}

// Gives a font the widget's description set on the widget itself a new pixel
// size, computed from the old font; inherited fonts follow their parent's.
template <class NewPixelSize> void ResizeOwnFont(QWidget* widget, NewPixelSize newPixelSize) {
    QFont font = widget->font();
    if (!(font.resolveMask() & QFont::SizeResolved))
        return;
    if (const int pixels = newPixelSize(font); pixels > 0) {
        font.setPixelSize(pixels);
        widget->setFont(font);
    }
}

// Fonts are described in points; the window is laid out in whole pixels at
// the design resolution, as the description was drawn.
void PointsToPixels(QWidget* widget, int pixelsPerInch) {
    ResizeOwnFont(widget, [&](const QFont& font) {
        return font.pointSize() > 0 ? MulDiv(font.pointSize(), pixelsPerInch, 72) : 0;
    });
}

void ScaleFont(QWidget* widget, int multiplier, int divisor) {
    ResizeOwnFont(widget, [&](const QFont& font) {
        return font.pixelSize() > 0 ? MulDiv(font.pixelSize(), multiplier, divisor) : 0;
    });
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {}

int TForm::MeasureTextHeight(const QFont& font) {
    return MulDiv(QFontMetrics(font).height(), kDesignMeasure, kQtMeasureOfDesignFont);
}

int TForm::MeasureOwnTextHeight() const {
    // The form's font draws nothing. Where a control's font differs from it
    // in size alone, the face that control draws with is measured at the
    // form's size: a font of its own would have fontconfig weigh every
    // installed face again, before the first frame.
    const QFont& own = font();
    if (own.pixelSize() > 0) {
        for (const auto* child : findChildren<QWidget*>()) {
            QFont sameButSize = child->font();
            sameButSize.setPixelSize(own.pixelSize());
            if (sameButSize != own)
                continue;
            QRawFont face = QRawFont::fromFont(child->font());
            face.setPixelSize(own.pixelSize());
            // Rounded as QFontMetrics rounds them.
            if (face.isValid())
                return MulDiv(qRound(face.ascent()) + qRound(face.descent()), kDesignMeasure,
                              kQtMeasureOfDesignFont);
        }
    }
    return MeasureTextHeight(own);
}

void TForm::Loaded() {
    PointsToPixels(this, pixelsPerInch_);
    for (auto* child : findChildren<QWidget*>())
        PointsToPixels(child, pixelsPerInch_);

    const int measured = MeasureOwnTextHeight();
    if (textHeight_ > 0 && measured != textHeight_)
        ScaleBy(measured, textHeight_);
    // A font without Arial's metrics may need more room than its height gave
    // it.
    FitCaptions(this);

    // A single fixed border: the window cannot be dragged to another size.
    designedSize_ = size();
    setFixedSize(designedSize_);
    // The window manager's answer comes while the form is readied and shown.
    AskForFrameAhead(this);
    BindClickHandlers();

    for (auto* child : findChildren<QWidget*>())
        describedColours_.emplace_back(child, OwnColours(child->palette()));
    FollowPalette();
}

void TForm::FollowPalette() {
    const bool dark = IsDarkPalette(palette());
    for (const auto& [control, described] : describedColours_)
        control->setPalette(dark ? ReadableOnDark(described, palette()) : described);
}

void TForm::FollowWindowState() {
    // Maximised, the window takes the screen, and the controls keep their
    // places and sizes at the top left; restored, it is as designed again.
    if (isMaximized()) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // A Wayland compositor's size for it came while the window was
        // fixed, and Qt held the window to its designed size. The window's
        // own resize would take it for no longer maximised, and miss its
        // restoring.
        if (const QScreen* shownOn = screen(); shownOn && windowHandle())
            windowHandle()->resize(shownOn->availableSize() - (frameGeometry().size() - size()));
    } else if (!isMinimized() && !isFullScreen()) {
        setFixedSize(designedSize_);
    }
}

void TForm::changeEvent(QEvent* event) {
    // The desktop's theme changed, or the application's palette.
    if (event->type() == QEvent::PaletteChange)
        FollowPalette();
    else if (event->type() == QEvent::WindowStateChange)
        FollowWindowState();
    QWidget::changeEvent(event);
}

void TForm::ScaleBy(int multiplier, int divisor) {
    for (auto* child : findChildren<QWidget*>()) {
        const QRect r = child->geometry();
        child->setGeometry(MulDiv(r.x(), multiplier, divisor), MulDiv(r.y(), multiplier, divisor),
                           MulDiv(r.width(), multiplier, divisor),
                           MulDiv(r.height(), multiplier, divisor));
        ScaleFont(child, multiplier, divisor);
    }
    ScaleFont(this, multiplier, divisor);
    resize(MulDiv(width(), multiplier, divisor), MulDiv(height(), multiplier, divisor));
}

void TForm::showEvent(QShowEvent* event) {
    // Centred the first time, whatever the stored position. The focus needs
    // no help: Qt gives it to the first control in focus order when the
    // window is first activated.
    if (!shown_) {
        shown_ = true;
        CentreOnScreen(this);
    }
    QWidget::showEvent(event);
}
