// SPDX-License-Identifier: MIT
#include "application.h"

#include "bus_guard.h"
#include "dialogs.h"
#include "edit_accessible.h"
#include "exception.h"
#include "form_accessible.h"
#include "platform_choice.h"
#include "x11.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <new>

TApplication::TApplication(int& argc, char** argv)
    : StartupMessages(argc, argv), QApplication(QtArgumentCount(), argv) {
    DisplayOpened();
    FontConfigurationAhead::Wait();
    // Started without a name, the program takes its file's.
    title_ = ApplicationTitleFromPath(StartedByName() ? QString::fromLocal8Bit(ProgramName())
                                                      : applicationFilePath());
    // Names the program to the window system (its class hint and, on
    // Wayland, its app id); window captions stay exactly as the forms set
    // them, since no display name is set.
    setApplicationName(title_);
    // Qt's own texts (a field's context menu, say) in the user's language.
    if (qtTranslator_.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator_);
    ReadFormatSettings();
    // Every accessible view of the toolkit is installed here, before the first
    // window, and so is the guard in front of Qt's bridge that serves them.
    InstallFormAccessible();
    TEditAccessible::Install();
    GuardAccessibilityBus();
}

TApplication* Application() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

QString ApplicationTitleFromPath(const QString& path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    // Lowering leaves a lone low surrogate alone, so a first character beyond
    // the Basic Multilingual Plane is kept whole too.
    return name.left(1) + name.mid(1).toLower();
}

int TApplication::Run() {
    if (mainForm_) {
        // The taskbar entry shows the application's title, the caption the
        // form's own.
        mainForm_->setWindowIconText(title_);
        // Qt sets it only as _NET_WM_ICON_NAME; ICCCM taskbars read WM_ICON_NAME.
        SetX11TextProperty(mainForm_.get(), XCB_ATOM_WM_ICON_NAME, title_);
        // Set before the window maps, as EWMH asks: the window manager ties the
        // window to the launcher's startup sequence (and, on GNOME's session, to
        // its activation token) by it.
        if (!StartupId().isEmpty())
            SetX11TextProperty(mainForm_.get(), X11Atom("_NET_STARTUP_ID"),
                               QString::fromUtf8(StartupId()));
        mainForm_->show();
    }
    return exec();
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& error) {
        ShowException(QString::fromStdString(error.Message()));
    } catch (const std::bad_alloc&) {
        ShowException(QStringLiteral("Nicht genügend Arbeitsspeicher"));
    } catch (const std::exception& error) {
        // Not the program's own: its text is the library's, in English, and
        // is kept for a report.
        ShowException(QStringLiteral("Interner Fehler (%1)").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        ShowException(QStringLiteral("Unbekannter Fehler"));
    }
}

void TApplication::ShowException(QString message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        message += QLatin1Char('.');
    ShowErrorBox(mainForm_.get(), title_, message);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The outer guard: an error escaping any event handler is reported and
    // the loop goes on.
    bool result = true;
    RunGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

bool TApplication::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        ReadFormatSettings();
    return QApplication::event(event);
}

void TApplication::ReadFormatSettings() {
    // A locale Qt cannot read gives the C locale, and with it ".".
    decimalSeparator_ = QLocale::system().decimalPoint();
}
