// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Centres a top-level window, its frame included, on its screen; a window
// larger than the screen keeps its top-left corner, and so its caption bar,
// on the screen. The frame is known only once the window manager has framed
// the window, so the window moves again then. On Wayland the compositor
// places windows, and this does nothing.
void CentreOnScreen(QWidget* window);
