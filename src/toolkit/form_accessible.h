// SPDX-License-Identifier: MIT
#pragma once

struct QMetaObject;

// Screen readers announce a plain top-level widget as a filler: from the
// first call on, they are told that a top-level widget of `windowClass`, or
// of a class derived from it, is a window.
void AnnounceAsWindows(const QMetaObject& windowClass);
