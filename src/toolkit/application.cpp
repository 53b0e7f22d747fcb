#include "application.h"

#include "dialogs.h"

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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

} // namespace

TDisplayOpening::TDisplayOpening(const char* programPath) {
    DisplayOpening& opening = Opening();
    const QByteArray path(programPath ? programPath : "");
    opening.program = path.mid(path.lastIndexOf('/') + 1);
    opening.next = qInstallMessageHandler(HoldWhileOpening);
}

void TDisplayOpening::Opened() {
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

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitleFromPath(applicationFilePath())) {
    // Names the program to the window system (its class hint and, on
    // Wayland, its app id); window captions stay exactly as the forms set
    // them, since no display name is set.
    setApplicationName(title_);
    ReadFormatSettings();
}

TApplication* Application() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

QString ApplicationTitleFromPath(const QString& path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    const qsizetype firstLength = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + name.mid(firstLength).toLower();
}

int TApplication::Run() {
    if (mainForm_)
        mainForm_->show();
    return exec();
}

void TApplication::HandleException(const std::exception& error) {
    ShowException(QString::fromUtf8(error.what()));
}

void TApplication::HandleUnknownException() {
    ShowException(QStringLiteral("Unbekannter Fehler"));
}

void TApplication::ShowException(QString message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        message += QLatin1Char('.');
    ShowErrorBox(title_, message);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The outer guard: an error escaping any event handler is reported and
    // the loop goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleUnknownException();
    }
    return true;
}

bool TApplication::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        ReadFormatSettings();
    return QApplication::event(event);
}

void TApplication::ReadFormatSettings() {
    decimalSeparator_ = QLocale::system().decimalPoint();
    if (decimalSeparator_.isEmpty())
        decimalSeparator_ = QStringLiteral(".");
}
