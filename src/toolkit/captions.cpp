// SPDX-License-Identifier: MIT
#include "captions.h"

#include "controls.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <optional>
#include <vector>

namespace {

// How wide a control's caption is drawn, and how much room the control gives
// it across: a label's or panel's contents, what a button's style leaves
// inside its bevel, a group box's width with the caption's inset kept on the
// right as on the left.
struct CaptionWidth {
    int needed;
    int room;
};

std::optional<CaptionWidth> CaptionWidthOf(const QWidget* control) {
    const QFontMetrics metrics(control->font());
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return CaptionWidth{metrics.horizontalAdvance(label->text()),
                            label->contentsRect().width() - 2 * label->margin()};
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect inside =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return CaptionWidth{metrics.size(Qt::TextShowMnemonic, button->text()).width(),
                            inside.width()};
    }
    if (const auto* group = qobject_cast<const TGroupBox*>(control)) {
        const QRect caption = group->CaptionRect();
        return CaptionWidth{2 * caption.left() + caption.width(), group->width()};
    }
    return std::nullopt;
}

bool EveryCaptionFits(const QList<QWidget*>& controls) {
    for (const QWidget* control : controls) {
        if (const auto caption = CaptionWidthOf(control);
            caption && caption->needed > caption->room)
            return false;
    }
    return true;
}

void WidenToFitCaptions(QWidget* form) {
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    // The ratio needed / room of the caption that needs the most.
    long long multiplier = 1;
    long long divisor = 1;
    for (const QWidget* control : controls) {
        const auto caption = CaptionWidthOf(control);
        if (caption && caption->room > 0 &&
            caption->needed * divisor > multiplier * caption->room) {
            multiplier = caption->needed;
            divisor = caption->room;
        }
    }
    if (multiplier <= divisor)
        return;

    std::vector<QRect> designed;
    for (const QWidget* control : controls)
        designed.push_back(control->geometry());
    const int designedWidth = form->width();
    // Rounding may leave a caption a pixel short: the ratio then grows.
    for (;; ++multiplier) {
        const auto across = [&](int x) {
            return static_cast<int>((x * multiplier + divisor / 2) / divisor);
        };
        for (std::size_t i = 0; i < designed.size(); ++i) {
            const QRect& r = designed[i];
            // Edges are scaled, not widths, so that controls that meet still do.
            controls[i]->setGeometry(across(r.left()), r.top(),
                                     across(r.left() + r.width()) - across(r.left()), r.height());
        }
        form->resize(across(designedWidth), form->height());
        if (EveryCaptionFits(controls))
            return;
    }
}

// Labels draw their text from the top, so the descenders of a font taller
// than the label was laid out for would be cut off at its foot.
void GrowLabelsToTheirLines(QWidget* form) {
    for (auto* label : form->findChildren<QLabel*>()) {
        if (const int line = label->sizeHint().height(); label->height() < line)
            label->resize(label->width(), line);
    }
}

} // namespace

void FitCaptions(QWidget* form) {
    WidenToFitCaptions(form);
    GrowLabelsToTheirLines(form);
}
