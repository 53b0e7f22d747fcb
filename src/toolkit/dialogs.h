#pragma once

#include <QString>

// Modal message boxes, centred on the screen, with a single OK button that
// Enter, Space, Escape and the close box all answer.

enum class TMsgDlgType { mtInformation };

// A message box of the given type: its title and icon follow the type; the
// text's lines may be separated by carriage returns.
void MessageDlg(const QString& message, TMsgDlgType type);

// The error box: the stop icon, `title` as its caption. Lines too wide for
// the screen are shortened in the middle, so the box stays usable whatever
// the message holds.
void ShowErrorBox(const QString& title, const QString& message);
