// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// A plain window: the description's design resolution and text height are
// the program's to apply, and match this display as they stand.
class TForm : public QWidget {
public:
    void setPixelsPerInch(int) {}
    void setTextHeight(int) {}
};
