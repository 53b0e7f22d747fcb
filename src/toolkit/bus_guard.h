// SPDX-License-Identifier: MIT
#pragma once

// Puts a guard between the accessibility bus and Qt's AT-SPI bridge, from the
// moment the bridge serves the bus on; the application object calls it once,
// at its start. The guard answers itself the calls that Qt's bridge answers
// wrongly or never (the edits of a read-only field; a range's extents, which
// the bridge computes in a loop over every offset it is sent) and hands every
// other call to the bridge. It holds every text to one rule for offsets: -1
// is the text's end, and an offset that names no text gets the empty answer
// and changes nothing, in every call. On X11 it also gives and takes every coordinate
// in the screen's pixels, where Qt's bridge uses Qt's scaled ones (see
// ScreenPixels in bus_guard.cpp). Each of those faults is still in Qt 6.8.2 and
// 6.11.2 as in 6.4.2: with the guard off, e2e.screen_reader waits for ever on
// GetRangeExtents(INT_MIN, INT_MAX) and finds the edits of read-only fields
// answered as done, on each of them. It also gives a one-line field the state
// SINGLE_LINE, which the bridge gives no object.
//
// What the guard relies on in Qt's bridge, each checked on Qt 6.4.2, 6.8.2 and
// 6.11.2; when one changes, e2e.screen_reader fails (its edits of read-only
// fields are then answered as done):
// - the bridge talks on the D-Bus connection it names "a11y";
// - it serves every accessible object as one virtual object registered with
//   SubPath at /org/a11y/atspi/accessible, so that the guard can take its
//   place there and hand it the calls;
// - it registers that object after it has turned accessibility on
//   (QAccessible::setActive()), in the same turn of the event loop, so the
//   guard takes its place a turn later;
// - an object's path ends in its interface's unique id (QAccessible::Id), in
//   decimal.
void GuardAccessibilityBus();
