#include "dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// QMessageBox centres itself on its parent; these boxes belong to the
// screen's centre instead.
class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, text, QMessageBox::Ok, QApplication::activeWindow()) {
        setTextFormat(Qt::PlainText);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        // A plain "OK", as message boxes have everywhere else.
        button(QMessageBox::Ok)->setIcon(QIcon());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QScreen* screen = this->screen())
            setGeometry(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->geometry()));
    }
};

// The width at which a message's lines wrap: half the screen's.
int WrapWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() / 2 : 512;
}

// Shortens a line too wide for `width` in its middle, keeping more of its end,
// where a message says what went wrong.
QString ElideLine(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString head = metrics.elidedText(line, Qt::ElideRight, width / 3);
    const QString tail =
        metrics.elidedText(line, Qt::ElideLeft, width - metrics.horizontalAdvance(head));
    return head + tail.mid(1); // both carry the ellipsis
}

QString Shortened(const QString& message, const QFont& font) {
    // Measuring a megabyte of text would take seconds: cut it down to what
    // could ever fit before the font decides on the exact ellipsis.
    constexpr qsizetype kKept = 512;
    const QFontMetrics metrics(font);
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.size() > 2 * kKept)
            line = line.left(kKept) + QChar(0x2026) + line.right(kKept);
        line = ElideLine(line, metrics, WrapWidth());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void MessageDlg(const QString& message, TMsgDlgType type) {
    struct Look {
        QMessageBox::Icon icon;
        QString title;
    };
    const Look look = [type]() -> Look {
        switch (type) {
        case TMsgDlgType::mtInformation:
            return {QMessageBox::Information, QStringLiteral("Informationen")};
        }
        return {QMessageBox::NoIcon, QString()};
    }();
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TMessageBox(look.icon, look.title, text).exec();
}

void ShowErrorBox(const QString& title, const QString& message) {
    TMessageBox box(QMessageBox::Critical, title, QString());
    box.setText(Shortened(message, box.font()));
    box.exec();
}
