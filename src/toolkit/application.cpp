// SPDX-License-Identifier: MIT
#include "application.h"

#include "controls.h"
#include "dialogs.h"
#include "environment_check.h"
#include "exception.h"
#include "x11.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

struct DisplayOpening {
    std::mutex mutex;
    bool open = false;
    QByteArray program;
    std::vector<HeldMessage> held;
    QtMessageHandler next = nullptr;
};

DisplayOpening& Opening() {
    static DisplayOpening opening;
    return opening;
}

void HoldWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    DisplayOpening& opening = Opening();
    std::unique_lock lock(opening.mutex);
    if (opening.open) {
        lock.unlock();
        opening.next(type, context, text);
    } else if (type == QtFatalMsg) {
        // The only fatal error while Qt starts: no platform plugin could
        // open a display. Qt would abort and leave a core.
        std::fprintf(stderr,
                     "%s: Keine Anzeige ließ sich öffnen. Die Anzeige wählen DISPLAY (X11), "
                     "WAYLAND_DISPLAY (Wayland) und QT_QPA_PLATFORM (xcb, wayland); hier: "
                     "DISPLAY=%s WAYLAND_DISPLAY=%s QT_QPA_PLATFORM=%s\n",
                     opening.program.constData(), qgetenv("DISPLAY").constData(),
                     qgetenv("WAYLAND_DISPLAY").constData(),
                     qgetenv("QT_QPA_PLATFORM").constData());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    } else {
        opening.held.push_back({type, context.category, text});
    }
}

// Holds Qt's messages while it opens its display, and turns its abort when no
// display can be opened into one line that says how the display is chosen,
// and exit status 1.
void HoldMessagesWhileOpening(const char* programPath) {
    DisplayOpening& opening = Opening();
    const QByteArray path(programPath ? programPath : "");
    opening.program = path.mid(path.lastIndexOf('/') + 1);
    opening.open = false;
    if (!opening.next) // once: a second handler of ours would hand messages to itself
        opening.next = qInstallMessageHandler(HoldWhileOpening);
}

// The display is open: the held messages go out, and later ones as ever.
void DisplayOpened() {
    DisplayOpening& opening = Opening();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(opening.mutex);
        opening.open = true;
        held.swap(opening.held);
    }
    for (const HeldMessage& message : held)
        opening.next(message.type,
                     QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                     message.text);
}

// Called as QApplication is handed its arguments, before it opens the display:
// holds its messages until it has, and gives it the program's name alone.
// QApplication keeps a reference to the argument count: one for the name, none
// when the program was started without one.
int& StartingQt(int argc, char** argv) {
    ExitOnUnusableScaleFactor(argc > 0 ? argv[0] : nullptr);
    HoldMessagesWhileOpening(argc > 0 ? argv[0] : nullptr);
    static int count;
    count = argc > 0 ? 1 : 0;
    return count;
}

// Qt sets the icon name, which names the taskbar entry, only as
// _NET_WM_ICON_NAME; ICCCM taskbars read WM_ICON_NAME.
void SetIconNameForX11(QWidget* window, const QString& iconName) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    const bool latin1 =
        std::all_of(iconName.begin(), iconName.end(), [](QChar c) { return c.unicode() < 0x100; });
    const QByteArray bytes = latin1 ? iconName.toLatin1() : iconName.toUtf8();
    const xcb_atom_t type = latin1 ? xcb_atom_t(XCB_ATOM_STRING) : X11Atom("UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window->winId(), XCB_ATOM_WM_ICON_NAME,
                        type, 8, bytes.size(), bytes.constData());
}

QString StartedAs(int argc, char** argv) {
    return argc > 0 && argv[0] ? QString::fromLocal8Bit(argv[0]) : QString();
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(StartingQt(argc, argv), argv) {
    DisplayOpened();
#ifdef __GLIBC__
    // Texts of megabytes come and go (a paste, its error box). Once glibc has
    // freed one it raises its threshold for mapping blocks of their own to that
    // size and keeps later ones in its heap, which it seldom gives back: with
    // the threshold fixed, a cleared field's memory goes back to the system.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    const QString startedAs = StartedAs(argc, argv);
    title_ = ApplicationTitleFromPath(startedAs.isEmpty() ? applicationFilePath() : startedAs);
    // Names the program to the window system (its class hint and, on
    // Wayland, its app id); window captions stay exactly as the forms set
    // them, since no display name is set.
    setApplicationName(title_);
    // Qt's own texts (a field's context menu, say) in the user's language.
    if (qtTranslator_.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator_);
    ReadFormatSettings();
}

TApplication* Application() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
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
        SetIconNameForX11(mainForm_.get(), title_);
        mainForm_->show();
    }
    return exec();
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& error) {
        ShowException(QString::fromStdString(error.Message()));
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unbekannter Fehler"));
    }
}

void TApplication::ShowException(QString message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        message += QLatin1Char('.');
    ShowErrorBox(title_, message);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType() &&
        HandleAltChord(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(event)))
        return true;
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
