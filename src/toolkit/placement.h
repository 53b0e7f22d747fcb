// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

class QScreen;
class QWidget;

// The screen a top-level window is centred on: for a box, the one that holds
// the most of its owner's window, where the user works; for a window of its
// own, the primary screen.
QScreen* ScreenToCentreOn(QWidget* window);

// Centres a top-level window, its frame included, on that screen before it is
// first mapped, so that it appears where it stays; a window larger than the
// screen keeps its top-left corner, and so its caption bar, on the screen. On
// X11 the window manager is asked for the frame it will add; where it cannot
// tell it beforehand, or told untruly before (mutter 44 and later), the frame
// of the last window framed stands in, and the first window moves once it is
// framed. On Wayland the
// compositor places windows, and this does nothing.
void CentreOnScreen(QWidget* window);

// Asks the window manager, on X11, for the frame it will give the window, so
// that its answer is there by the time the window is first shown and
// centred: the main window's start goes on meanwhile.
void AskForFrameAhead(QWidget* window);

// The frame around a shown top-level window, as the window manager announces
// it on X11: Qt counts it anew only when the window moves, and misses a frame
// added after that (mutter 48's).
QMargins FrameOf(QWidget* window);
