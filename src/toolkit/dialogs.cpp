// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include "placement.h"
#include "x11.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

namespace {

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028);
}

// Lays a message out in lines no wider than `width`, and in no more than
// `maxLines` of them.
class LineWrapper {
public:
    // However little room there is, the beginning, the ellipsis and the end.
    static constexpr qsizetype kFewestLines = 3;

    LineWrapper(const QFont& font, int width, qsizetype maxLines)
        : font_(font), width_(width), maxLines_(std::max(maxLines, kFewestLines)),
          // A line needs at least a pixel a character: more than this many
          // characters of one line would fill every line allowed, so the rest
          // of a longer line is never laid out, however long it is.
          longestLaidOut_((maxLines_ + 1) * (width_ + 1)) {}

    QString Lines(QStringView message) const {
        bool cut = false;
        QStringList head = Head(message, maxLines_ + 1, cut);
        if (!cut && head.size() <= maxLines_)
            return head.join(QLatin1Char('\n'));
        // The beginning and the end, with an ellipsis between them.
        const qsizetype tailLines = (maxLines_ - 1) / 2;
        head.resize(maxLines_ - 1 - tailLines);
        return (head + QStringList{QString(QChar(0x2026))} + Tail(message, tailLines))
            .join(QLatin1Char('\n'));
    }

private:
    // The first `count` (or more) wrapped lines; `cut` tells whether a long
    // line was laid out only in part.
    QStringList Head(QStringView text, qsizetype count, bool& cut) const {
        QStringList lines;
        qsizetype start = 0;
        while (lines.size() < count) {
            qsizetype end = start;
            while (end < text.size() && !IsLineBreak(text[end]))
                ++end;
            cut = cut || end - start > longestLaidOut_;
            lines += Wrapped(text.mid(start, std::min(end - start, longestLaidOut_)),
                             count - lines.size());
            if (end == text.size())
                break;
            start = end + (text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
                                   text[end + 1] == QLatin1Char('\n')
                               ? 2
                               : 1);
        }
        return lines;
    }

    // The last `count` wrapped lines.
    QStringList Tail(QStringView text, qsizetype count) const {
        QStringList lines;
        qsizetype end = text.size();
        while (lines.size() < count) {
            qsizetype start = end;
            while (start > 0 && !IsLineBreak(text[start - 1]))
                --start;
            lines = TailOfLine(text.mid(start, end - start), count - lines.size()) + lines;
            if (start == 0)
                break;
            end = start - 1;
            if (text[end] == QLatin1Char('\n') && end > 0 && text[end - 1] == QLatin1Char('\r'))
                --end;
        }
        return lines.mid(std::max<qsizetype>(lines.size() - count, 0));
    }

    // At least the last `count` wrapped lines of one line of the message.
    // Only its end is laid out, a stretch grown until it holds more than
    // `count` lines (the first of which may begin inside a line, and is not
    // among the last ones), since laying out all of a long line is slow.
    QStringList TailOfLine(QStringView line, qsizetype count) const {
        const qsizetype longest = std::min(line.size(), longestLaidOut_);
        const qsizetype perLine = width_ / std::max(QFontMetrics(font_).averageCharWidth(), 1) + 1;
        qsizetype kept = std::min(longest, 2 * (count + 1) * perLine);
        for (;;) {
            QStringList pieces = Wrapped(line.right(kept));
            if (kept == longest || pieces.size() > count)
                return pieces;
            kept = std::min(longest, 4 * kept);
        }
    }

    // The first `maxPieces` lines that one line of the message wraps into,
    // broken at blanks, or anywhere in a word wider than the width.
    QStringList Wrapped(QStringView line, qsizetype maxPieces = -1) const {
        const QString text = line.toString();
        QTextLayout layout(text, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList pieces;
        qsizetype laidOut = 0;
        layout.beginLayout();
        while (pieces.size() != maxPieces) {
            QTextLine piece = layout.createLine();
            if (!piece.isValid())
                break;
            piece.setLineWidth(width_);
            pieces << text.mid(piece.textStart(), piece.textLength());
            laidOut = piece.textStart() + piece.textLength();
        }
        layout.endLayout();
        // The blanks at a break belong to neither line.
        const qsizetype broken = pieces.size() - (laidOut >= text.size() ? 1 : 0);
        for (qsizetype i = 0; i < broken; ++i) {
            while (pieces[i].endsWith(QLatin1Char(' ')))
                pieces[i].chop(1);
        }
        return pieces;
    }

    QFont font_;
    int width_;
    qsizetype maxLines_;
    qsizetype longestLaidOut_;
};

// The heights a label set up as `like` takes for texts in `font`. A label
// whose text can be selected lays it out as a document, whose lines are as
// high as the font's ascent and descent, more than the line spacing where the
// font's leading is negative; a plain one steps by the line spacing. A probe
// label takes the same path.
class LabelHeights {
public:
    LabelHeights(const QLabel* like, const QFont& font) {
        probe_.setFont(font);
        probe_.setTextFormat(Qt::PlainText);
        if (like) {
            probe_.setTextInteractionFlags(like->textInteractionFlags());
            probe_.setMargin(like->margin());
            probe_.setIndent(like->indent());
        }
    }

    int Of(const QString& text) {
        probe_.setText(text);
        return probe_.sizeHint().height();
    }

    // How many lines of digits fit into `room`.
    qsizetype LinesIn(int room) {
        const int first = Of(QStringLiteral("0"));
        const int step = Of(QStringLiteral("0\n0")) - first;
        return room < first || step <= 0 ? 0 : 1 + (room - first) / step;
    }

private:
    QLabel probe_;
};

class MessageBox : public QMessageBox {
public:
    MessageBox(QWidget* owner, Icon icon, const QString& title, const QString& message)
        : QMessageBox(icon, title, QString(), QMessageBox::Ok, owner), message_(message) {
        setTextFormat(Qt::PlainText);
        setDefaultButton(QMessageBox::Ok);
        // A plain "OK", as message boxes have everywhere else.
        button(QMessageBox::Ok)->setIcon(QIcon());
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Shown anew by the window system (mutter 48 does so once it has
        // framed the box), the box stays as it is: laid out again, it would
        // shrink to its empty size and grow back before the user's eyes.
        if (event->spontaneous()) {
            QMessageBox::showEvent(event);
            return;
        }
        const QScreen* shownOn = ScreenToCentreOn(this);
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (shownOn && label) {
            // A screen reader reads a box's text from its labels, and some
            // (Orca 49 and later) only from those that take no focus: the
            // text can still be selected with the mouse.
            label->setFocusPolicy(Qt::NoFocus);
            // The room is counted from the box without text: a box shown
            // again holds the text already.
            setText(QString());
            setText(LaidOut(label->font(), shownOn->geometry()));
            // A screen reader reads the label, and the description too; Orca
            // reads no label of fewer than three words as a box's text. The
            // description holds the message only where the label is not read
            // or shows it shortened, so that the text is read once.
            const bool labelRead = message_.simplified().split(u' ').size() >= 3;
            setAccessibleDescription(labelRead && ShowsWhole(text()) ? QString() : message_);
        }
        QMessageBox::showEvent(event);
        // Qt gives a window without a title the program's name as its
        // _NET_WM_NAME (WM_NAME it leaves empty).
        if (windowTitle().isEmpty())
            SetX11TextProperty(this, X11Atom("_NET_WM_NAME"), QString());
        if (label)
            FitTo(label);
        CentreOnScreen(this);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Ctrl+C (or Ctrl+Insert) copies the box as plain text, for a report,
        // as message boxes on other systems do.
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(AsPlainText());
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    bool event(QEvent* event) override {
        // QMessageBox sizes itself anew on every layout request, wrapping its
        // text at its own limit of 500 pixels: these boxes keep their fit.
        return event->type() == QEvent::LayoutRequest ? QDialog::event(event)
                                                      : QMessageBox::event(event);
    }

private:
    // The message in lines at most half the screen wide, shortened until the
    // box with its frame (as far as the main form's tells) fits the screen.
    QString LaidOut(const QFont& font, const QRect& screenArea) const {
        const QWidget* owner = parentWidget();
        const QMargins frame = owner ? FrameOf(owner->window()) : QMargins();
        const int frameHeight = frame.top() + frame.bottom();
        LabelHeights heights(findChild<const QLabel*>(QStringLiteral("qt_msgbox_label")), font);
        // Room for the text: the screen less the box's margins and its button,
        // as the box shows them with no text.
        const int room =
            screenArea.height() - (sizeHint().height() + frameHeight - heights.Of(QString()));
        qsizetype maxLines = heights.LinesIn(room);
        for (;;) {
            QString text = LineWrapper(font, screenArea.width() / 2, maxLines).Lines(message_);
            const int height = heights.Of(text);
            if (height <= room || maxLines <= LineWrapper::kFewestLines)
                return text;
            // Characters from a taller fallback font make their lines taller.
            maxLines = std::min(maxLines - 1, maxLines * room / height);
        }
    }

    // Whether the shown text is the whole message, wrapped or not.
    bool ShowsWhole(const QString& shown) const {
        const auto letters = [](QString text) {
            text.removeIf([](QChar c) { return c.isSpace(); });
            return text;
        };
        return letters(shown) == letters(message_);
    }

    // As wide as the longest line, or as Qt made the box for its caption.
    void FitTo(QLabel* label) {
        label->setWordWrap(false);
        layout()->activate();
        const QSize needed = layout()->totalMinimumSize();
        setFixedSize(std::max(width(), needed.width()), needed.height());
    }

    // The caption, the whole message and the button, each between rules.
    QString AsPlainText() const {
        const QString rule = QStringLiteral("---------------------------\n");
        QString message = message_;
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .replace(QChar(0x2028), QLatin1Char('\n'));
        return rule + windowTitle() + QLatin1Char('\n') + rule + message + QLatin1Char('\n') +
               rule + WithoutMnemonic(button(QMessageBox::Ok)->text()) + QLatin1Char('\n') + rule;
    }

    // The button's caption as shown: GTK's platform theme gives it an accelerator ("&OK").
    static QString WithoutMnemonic(const QString& caption) {
        QString shown;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] == QLatin1Char('&') && ++i == caption.size())
                break;
            shown += caption[i];
        }
        return shown;
    }

    QString message_;
};

} // namespace

void ShowInformationBox(QWidget* owner, const QString& message) {
    MessageBox(owner, QMessageBox::Information, QStringLiteral("Informationen"), message).exec();
}

void ShowErrorBox(QWidget* owner, const QString& title, const QString& message) {
    MessageBox(owner, QMessageBox::Critical, title, message).exec();
}
