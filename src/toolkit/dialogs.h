// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Modal message boxes owned by `owner` (or by none), blocking input to it,
// centred on the screen, with a single OK button that Enter, Space, Escape
// and the close box all answer.
// A line wider than half the screen wraps, inside a word where it has no
// blank; only a text taller than the screen, even wrapped, is shortened, to
// its beginning and its end. Lines may be separated by LF, CR, CR LF or
// U+2028; the box's accessible description holds the whole text. Ctrl+C or
// Ctrl+Insert copies the caption, the whole text and the button as plain
// text, between lines of dashes, each line ending in LF.

// The information box: the caption "Informationen" and the information icon.
void ShowInformationBox(QWidget* owner, const QString& message);

// The error box: the stop icon, `title` as its caption.
void ShowErrorBox(QWidget* owner, const QString& title, const QString& message);
