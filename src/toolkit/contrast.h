// SPDX-License-Identifier: MIT
#pragma once

// Colours readable on the desktop's palette: the contrast measure of the web
// accessibility guidelines, which Qt does not offer.

#include <QColor>
#include <QPalette>

// The ratio of the lighter colour's relative luminance to the darker's, each
// plus 0.05: from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// A palette is dark when its window is darker than the text on it.
bool IsDarkPalette(const QPalette& palette);

// `colour` made lighter, hue kept, until it reaches `ratio` against the dark
// `background` (at the latest as white).
QColor LightenedToContrast(QColor colour, const QColor& background, double ratio);
