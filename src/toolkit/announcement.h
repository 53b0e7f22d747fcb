// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Has a screen reader say `text` once, politely (after what it is saying),
// as news from `from`'s window; nothing shows on the screen.
void Announce(QWidget* from, const QString& text);
