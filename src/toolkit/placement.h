// SPDX-License-Identifier: MIT
#pragma once

class QScreen;
class QWidget;

// The screen a top-level window is centred on: for a box, the one that holds
// the most of its owner's window, where the user works; for a window of its
// own, the primary screen.
QScreen* ScreenToCentreOn(QWidget* window);

// Centres a top-level window, its frame included, on that screen; a window
// larger than the screen keeps its top-left corner, and so its caption bar,
// on the screen. The frame is known only once the window manager has framed
// the window, so the window moves again then. On Wayland the compositor
// places windows, and this does nothing.
void CentreOnScreen(QWidget* window);
