// SPDX-License-Identifier: MIT
#pragma once

#include <QPalette>
#include <QWidget>
#include <utility>
#include <vector>

// A window read from a form description. The description gives the design
// resolution and the text height its geometry was laid out for, the fonts in
// points, and for each button the name of the form's method to run on a
// click; Loaded() turns those into the live window.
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
    void ScaleBy(int multiplier, int divisor);
    void BindClickHandlers();
    // The description's colours hold on a light palette; on a dark one they
    // give way to colours readable there.
    void FollowPalette();

    int pixelsPerInch_ = 96;
    int textHeight_ = 0;
    bool shown_ = false;
    // Each control with the colours its description gave it.
    std::vector<std::pair<QWidget*, QPalette>> describedColours_;
};

// Centres a top-level window, its frame included, on its screen; a window
// larger than the screen keeps its top-left corner, and so its caption bar,
// on the screen. The frame is known only once the window manager has framed
// the window, so the window moves again then. On Wayland the compositor
// places windows, and this does nothing.
void CentreOnScreen(QWidget* window);
