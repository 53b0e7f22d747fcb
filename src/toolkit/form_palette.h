// SPDX-License-Identifier: MIT
#pragma once

// The colours a form's description gives its controls hold on a light
// palette; on a dark one they give way to colours readable there
// (TForm::FollowPalette).

#include <QPalette>

// Only the colours set on the palette itself; the others follow the parent.
QPalette OwnColours(const QPalette& palette);
