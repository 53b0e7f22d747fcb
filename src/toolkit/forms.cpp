// SPDX-License-Identifier: MIT
#include "forms.h"

#include "application.h"
#include "captions.h"
#include "contrast.h"
#include "controls.h"
#include "x11.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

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

// Screen readers announce a plain top-level widget as a filler; a form is a
// window.
QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form->isWindow() ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

// What text, frames and the heading must reach against their background.
constexpr double kTextContrast = 4.5;
constexpr double kFrameContrast = 3.0;

constexpr QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Inactive,
                                                 QPalette::Disabled};

// Only the colours set on the palette itself; the others follow the parent.
QPalette OwnColours(const QPalette& palette) {
    QPalette own;
    for (const auto group : kColorGroups)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            if (palette.isBrushSet(group, QPalette::ColorRole(role)))
                own.setBrush(group, QPalette::ColorRole(role),
                             palette.brush(group, QPalette::ColorRole(role)));
    return own;
}

// The face a text colour is drawn on.
QPalette::ColorRole BackgroundOf(QPalette::ColorRole textRole) {
    switch (textRole) {
    case QPalette::Text:
        return QPalette::Base;
    case QPalette::ButtonText:
        return QPalette::Button;
    default:
        return QPalette::Window;
    }
}

// A control's colours on a dark `theme`: black and greys give way to the
// theme's own text colours; a colour with a hue (the heading's navy) keeps it
// and is lightened until it reads. The light shade, in which panels and group
// boxes draw half of their frame lines, is raised so that the frames show.
QPalette ReadableOnDark(const QPalette& described, const QPalette& theme) {
    QPalette readable;
    for (const auto group : kColorGroups) {
        for (int index = 0; index < QPalette::NColorRoles; ++index) {
            const auto role = QPalette::ColorRole(index);
            const QColor colour = described.color(group, role);
            if (!described.isBrushSet(group, role) || colour.hslSaturation() == 0)
                continue;
            readable.setColor(
                group, role,
                LightenedToContrast(colour, theme.color(group, BackgroundOf(role)), kTextContrast));
        }
        readable.setColor(group, QPalette::Light,
                          LightenedToContrast(theme.color(group, QPalette::Light),
                                              theme.color(group, QPalette::Window),
                                              kFrameContrast));
    }
    return readable;
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
    static const bool accessibleAsWindow = (QAccessible::installFactory(FormAccessible), true);
    Q_UNUSED(accessibleAsWindow);
}

int TForm::MeasureTextHeight(const QFont& font) {
    return MulDiv(QFontMetrics(font).height(), kDesignMeasure, kQtMeasureOfDesignFont);
}

void TForm::Loaded() {
    PointsToPixels(this, pixelsPerInch_);
    for (auto* child : findChildren<QWidget*>())
        PointsToPixels(child, pixelsPerInch_);

    const int measured = MeasureTextHeight(font());
    if (textHeight_ > 0 && measured != textHeight_)
        ScaleBy(measured, textHeight_);
    // A font without Arial's metrics may need more room than its height gave
    // it.
    FitCaptions(this);

    // A single fixed border: the window cannot be dragged to another size.
    setFixedSize(size());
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

void TForm::changeEvent(QEvent* event) {
    // The desktop's theme changed, or the application's palette.
    if (event->type() == QEvent::PaletteChange)
        FollowPalette();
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

void TForm::BindClickHandlers() {
    for (auto* button : findChildren<TButton*>()) {
        if (button->OnClick().isEmpty())
            continue;
        const QByteArray signature = button->OnClick().toLatin1() + "(QObject*)";
        const int index = metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            throw std::logic_error("form " + objectName().toStdString() + ": button " +
                                   button->objectName().toStdString() + " is bound to " +
                                   signature.toStdString() + ", which the form does not have");
        const QMetaMethod method = metaObject()->method(index);
        connect(button, &QAbstractButton::clicked, this, [this, method, button] {
            // The command's errors end here, at the edge of the program's own
            // code, and go to the application's error box.
            RunGuarded([&] { method.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, button)); });
        });
    }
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

namespace {

// The place for the top-left corner of a frame of `frameSize` that centres it
// on the window's screen, or the screen's corner when the frame is larger.
QPoint CentredFramePosition(const QWidget* window, const QSize& frameSize) {
    const QRect screenArea = window->screen()->geometry();
    const QRect centred =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameSize, screenArea);
    return {std::max(centred.left(), screenArea.left()), std::max(centred.top(), screenArea.top())};
}

// The frame the X11 window manager has put around the window, as it announces
// it in _NET_FRAME_EXTENTS; none before it has framed the window.
std::optional<QMargins> AnnouncedFrame(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return std::nullopt;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window->winId(), X11Atom("_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> frame;
    if (property && xcb_get_property_value_length(property) == 4 * sizeof(uint32_t)) {
        const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(property));
        frame = QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
    std::free(property);
    return frame;
}

// Places the window's client area so that its announced frame is centred.
// Qt's own idea of the frame lags behind while the window manager frames the
// window (a frame 1 pixel square, or none at the frame's place), and a move by
// it then lands off the centre, even off the screen.
bool CentreInAnnouncedFrame(QWidget* window) {
    const std::optional<QMargins> frame = AnnouncedFrame(window);
    if (!frame)
        return false;
    const QPoint frameTopLeft = CentredFramePosition(window, window->size().grownBy(*frame));
    window->setGeometry(QRect(frameTopLeft + QPoint(frame->left(), frame->top()), window->size()));
    return true;
}

// Centres the window once more when the window manager has framed it; Qt
// tells of the frame by no event of its own, so each event to the window
// until then is a chance to look.
class CentreWhenFramed : public QObject {
public:
    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            deleteLater();
        } else if (event->type() != QEvent::Paint && CentreInAnnouncedFrame(window_)) {
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void CentreOnScreen(QWidget* window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !window->screen())
        return;
    if (!CentreInAnnouncedFrame(window)) {
        window->move(CentredFramePosition(window, window->frameGeometry().size()));
        new CentreWhenFramed(window);
    }
}
