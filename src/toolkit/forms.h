// SPDX-License-Identifier: MIT
#pragma once

#include "keyboard.h"

#include <QPalette>
#include <QWidget>
#include <utility>
#include <vector>

// A window read from a form description. The description gives the design
// resolution and the text height its geometry was laid out for, the fonts in
// points, and for each button the name of the form's method to run on a
// click; Loaded() turns those into the live window. The window centres itself
// when first shown (placement.h), takes the keys its controls must not see
// (keyboard.h) and is announced to screen readers as a window
// (form_accessible.h, installed by the application object); its buttons run
// their commands (form_click_binding.cpp).
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE setPixelsPerInch)
    Q_PROPERTY(int TextHeight READ TextHeight WRITE setTextHeight)
public:
    explicit TForm(QWidget* parent = nullptr);

    int PixelsPerInch() const noexcept { return pixelsPerInch_; }
    void setPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const noexcept { return textHeight_; }
    void setTextHeight(int value) { textHeight_ = value; }

    // The text height of `font`: the height of its lines (every character's,
    // a digit's too), in the measure the stored text heights were taken in.
    static int MeasureTextHeight(const QFont& font);

protected:
    // Call once the description has been read into the widgets: sizes the
    // fonts, scales the window when its font measures other than designed,
    // fixes the window's size and binds the buttons to their methods. Throws
    // std::logic_error when a button names a method the form does not have.
    void Loaded();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // MeasureTextHeight(font()), without a font engine of its own where it
    // can be spared.
    int MeasureOwnTextHeight() const;
    void ScaleBy(int multiplier, int divisor);
    // Connects each button to the method its OnClick names
    // (form_click_binding.cpp).
    void BindClickHandlers();
    // The description's colours hold on a light palette; on a dark one they
    // give way to colours readable there (form_palette.h).
    void FollowPalette();
    // Lets the window grow while it is maximised, and fixes its designed size
    // again once it is restored.
    void FollowWindowState();

    // The keys the window takes before its controls: accelerators, Enter on a
    // button, and chords that must not type.
    TKeyboard keyboard_{this};
    int pixelsPerInch_ = 96;
    int textHeight_ = 0;
    bool shown_ = false;
    QSize designedSize_;
    // Each control with the colours its description gave it.
    std::vector<std::pair<QWidget*, QPalette>> describedColours_;
};
