#include "forms.h"

#include "application.h"
#include "controls.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QScreen>
#include <QStyle>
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

    // A single fixed border: the window cannot be dragged to another size.
    setFixedSize(size());
    BindClickHandlers();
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
    if (!shown_) {
        shown_ = true;
        // Centred on the screen the first time, whatever the stored position.
        if (const QScreen* screen = this->screen())
            setGeometry(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->geometry()));
        // The first control in focus order starts with the focus.
        if (!focusWidget()) {
            for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    }
    QWidget::showEvent(event);
}
