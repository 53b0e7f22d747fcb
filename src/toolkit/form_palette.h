// SPDX-License-Identifier: MIT
#pragma once

// The colours a form's description gives its controls hold on a light
// palette; on a dark one they give way to colours readable there.

#include <QPalette>

// Only the colours set on the palette itself; the others follow the parent.
QPalette OwnColours(const QPalette& palette);

// A control's colours on a dark `theme`: black and greys give way to the
// theme's own text colours; a colour with a hue (the heading's navy) keeps it
// and is lightened until it reads. The light shade, in which panels and group
// boxes draw half of their frame lines, is raised so that the frames show.
QPalette ReadableOnDark(const QPalette& described, const QPalette& theme);
