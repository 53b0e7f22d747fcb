// SPDX-License-Identifier: MIT
#pragma once

class QByteArray;

// Ends the program with one line on standard error and exit status 1 where
// QT_SCALE_FACTOR holds a value that Qt cannot use: Qt ignores what it cannot
// read as a number, and crashes at the first paint or shows a window that
// takes no key with one that is not above 0 or not finite. To be called
// before the application object exists; the line begins with `programName`.
void ExitOnUnusableScaleFactor(const QByteArray& programName);
