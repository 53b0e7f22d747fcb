// SPDX-License-Identifier: MIT
#pragma once

#include "font_configuration.h"
#include "startup_messages.h"

#include <QApplication>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <memory>
#include <utility>

// The application object: its title, its main form, the message loop and the
// error handler that reports any error escaping the handling of an event.
// Qt's start-up messages are held from before QApplication opens the display
// until it has, and fontconfig starts while it does: hence the first two
// bases. moc would take the first base for the QObject one, so the class goes
// without Q_OBJECT; it adds no signals, slots or properties.
class TApplication : private StartupMessages, private FontConfigurationAhead, public QApplication {
public:
    // Takes the program's name from argv[0] and hands Qt nothing else: the
    // program reads no command line. Where no display can be opened, says so
    // in one line, with how the display is chosen, and exits with status 1.
    TApplication(int& argc, char** argv);

    // Derived once, from the name the program was started by.
    const QString& Title() const noexcept { return title_; }

    // Creates the main form, which the application owns and whose closing
    // ends the program.
    template <class Form> Form& CreateForm() {
        auto form = std::make_unique<Form>();
        Form& created = *form;
        mainForm_ = std::move(form);
        return created;
    }

    // Shows the main form and runs the message loop until termination is
    // requested; returns the exit code.
    int Run();

    // The error handler, called while an exception is being handled: shows
    // its message in the error box, with a full stop appended when the
    // message does not end in one (or in any character that sorts before it).
    // Errors that are not the program's own are told in German: a lack of
    // memory as such, any other as an internal error.
    void HandleException();

    // The user's decimal symbol, read from the locale at start and again
    // whenever the locale changes.
    const QString& DecimalSeparator() const noexcept { return decimalSeparator_; }

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    void ShowException(QString message);
    void ReadFormatSettings();

    QString title_;
    QString decimalSeparator_;
    QTranslator qtTranslator_;
    std::unique_ptr<QWidget> mainForm_;
};

// The running application object, or nullptr before it exists.
TApplication* Application();

// The title a program file gets from its name: the part after the last path
// separator, cut at its first ".", with every character but the first in
// lower case.
QString ApplicationTitleFromPath(const QString& path);

// Runs `action`; an error escaping it goes to the application's error
// handler instead of unwinding into Qt's frames.
template <class Action> void RunGuarded(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (...) {
        Application()->HandleException();
    }
}
