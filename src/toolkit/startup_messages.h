// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Ends the start where QT_SCALE_FACTOR is of no use to Qt, and chooses the
// platform where the user named none (platform_choice.h). Holds Qt's
// messages from its construction until DisplayOpened(), while Qt opens its
// display, and turns Qt's abort when no display can be opened into
// one line that says how the display is chosen, and exit status 1. Made
// before the QApplication, it also keeps the argument count Qt is handed.
class StartupMessages {
public:
    StartupMessages(int argc, char** argv);
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    // The display is open: the held messages go out, and later ones as ever.
    void DisplayOpened();

    // For QApplication, which keeps a reference to it: the program's name
    // alone, or nothing when the program was started without one.
    int& QtArgumentCount() noexcept { return qtArgumentCount_; }

    // The name the program was started by (argv[0]) without its folders;
    // empty when it was started without one, or by folders alone. Every
    // message of the start and the application's title take it from here.
    const QByteArray& ProgramName() const noexcept { return programName_; }
    // Whether it was started by a name at all (argv[0] not empty).
    bool StartedByName() const noexcept { return startedByName_; }

private:
    int qtArgumentCount_;
    QByteArray programName_;
    bool startedByName_;
};
