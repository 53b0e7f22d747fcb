#include "application.h"

#include "dialogs.h"

#include <QLocale>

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
