// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Makes room for every caption of the form, as a font without Arial's
// metrics may need: widens the form and its controls, their positions with
// them, by the least ratio at which every label's, panel's, button's and
// group box's caption fits across, and lets a label shorter than its line grow
// down to it. Fonts, and the other heights, stay as they are; a form whose
// captions fit already is left as it is.
void FitCaptions(QWidget* form);
