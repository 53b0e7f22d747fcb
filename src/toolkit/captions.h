// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

class QWidget;

// How wide a control's caption is drawn and how much room the control gives
// it across: a label's or panel's contents, what a button's style leaves
// inside its bevel, a group box's width with the caption's inset kept on the
// right as on the left.
struct CaptionWidth {
    int needed;
    int room;
};

// The caption's width in a label, panel, button or group box; none for
// other controls.
std::optional<CaptionWidth> CaptionWidthOf(const QWidget* control);

// Makes room for every caption of the form: widens the form and its
// controls, their positions with them, by the least ratio at which every
// caption fits across, and lets a label shorter than its line grow down to
// it; fonts, and the rest of the heights, stay as they are. A form whose
// captions fit already is left as it is.
void FitCaptions(QWidget* form);
