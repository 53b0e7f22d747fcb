// SPDX-License-Identifier: MIT
// The edit field as a user and a screen reader meet it: typing, the caret,
// selection, the clipboard, undo, and texts far longer than it shows.

#include "controls.h"
#include "edit_accessible.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTextLayout>
#include <climits>
#include <functional>
#include <memory>

class EditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it is valid only between init() and cleanup(). A test
    // that deletes the field itself must set this to null.
    TEdit* edit = nullptr;

    // Goes through the clipboard and Ctrl+V, so the field's own key handling and its read-only
    // check take part. Whatever the clipboard held before is lost.
    void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    // Keys by letter: E End, H Home, L/R arrows, l/r with Shift, B
    // Backspace, D Delete, W/w Ctrl+Right and Ctrl+Left, K Ctrl+Backspace, C Ctrl+C.
    void Press(const QString& keys) {
        // One letter is one complete key click, sent in order. The letters' case matters: L moves
        // the caret, l extends the selection.
        for (QChar key : keys) {
            switch (key.unicode()) {
            case 'E':
                QTest::keyClick(edit, Qt::Key_End);
                break;
            case 'H':
                QTest::keyClick(edit, Qt::Key_Home);
                break;
            case 'L':
                QTest::keyClick(edit, Qt::Key_Left);
                break;
            case 'R':
                QTest::keyClick(edit, Qt::Key_Right);
                break;
            case 'l':
                QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
                break;
            case 'r':
                QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
                break;
            case 'B':
                QTest::keyClick(edit, Qt::Key_Backspace);
                break;
            case 'D':
                QTest::keyClick(edit, Qt::Key_Delete);
                break;
            case 'W':
                QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
                break;
            case 'w':
                QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
                break;
            case 'K':
                QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
                break;
            case 'C':
                QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
                break;
            default:
                // QFAIL returns from this helper only. The test is marked as failed, but the
                // calling slot goes on with its next line.
                QFAIL("unknown key");
            }
        }
    }
    // The character before the caret is drawn inside the field, and the
    // caret stands in the field's right half: a text that overflows keeps
    // its end at the right border.
    bool EndShown() const {
        // With the caret at 0 this asks for the rectangle of position -1, which is empty for
        // positions outside the text, so an empty field counts as not shown.
        const int cursor = edit->cursorPosition();
        const QRect last = edit->CharacterRect(cursor - 1);
        // The last character's centre has to be inside, not its whole rectangle, so a glyph that
        // touches the border by a pixel still counts. With the field 62 wide, the caret must stand
        // to the right of 31.
        return CaretShown() && !last.isEmpty() && edit->rect().contains(last.center()) &&
               edit->CharacterRect(cursor).x() > edit->width() / 2;
    }
    // Sends one input method event: preedit is the text still being composed, commit the text that
    // joins the field. The start of the replaced range, from, counts from the caret, so -2 with
    // length 2 replaces the two units before it.
    void Compose(const QString& preedit, const QString& commit = QString(),
                 QList<QInputMethodEvent::Attribute> attributes = {}, int from = 0,
                 int length = 0) {
        // An empty preedit ends the composition, which is why a commit alone needs no second event
        // to clear it.
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty() || length > 0)
            event.setCommitString(commit, from, length);
        // Delivered synchronously, so the event can live on the stack and the caller can check the
        // field at once.
        QApplication::sendEvent(edit, &event);
    }
    // The caret's place lies inside the field, where the user sees it.
    bool CaretShown() const {
        // The caret may stand behind the last character, so CharacterRect() has to give a place
        // for the position equal to the text's length as well.
        const QRect caret = edit->CharacterRect(edit->cursorPosition());
        return !caret.isEmpty() && edit->rect().contains(caret.center());
    }

private slots:
    void init() {
        TEditAccessible::Install();
        window = std::make_unique<QWidget>();
        edit = new TEdit(window.get());
        edit->setGeometry(10, 10, 62, 23);
        window->resize(100, 50);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus(Qt::MouseFocusReason);
    }
    void cleanup() { window.reset(); }

    // As in QLineEdit: a run of typing is one step to undo, a run of
    // Backspace another, and a move ends a run.
    void typingIsOneStepToUndo() {
        QTest::keyClicks(edit, QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        // The two Backspaces come back together, from 1 to 123. The typing before them is a step
        // of its own and stays until the next undo.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        // Redo brings back the caret as well as the text, here behind the third digit.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QCOMPARE(edit->cursorPosition(), 3);
        // Home separates the 0 from the earlier typing. Were they one run, the undo below would
        // empty the field instead of going from 0123 back to 123.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, QStringLiteral("0"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("123"));
    }

    // The caret is drawn at the line's height, which a fallback font makes
    // taller than the field's contents: each time it blinks, the window
    // shows what a whole repaint of the field shows, no trace of the caret.
    void blinkingCaretLeavesNoTrace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taller");
        QTest::newRow("CJK") << QStringLiteral("你好") << true;
        QTest::newRow("Devanagari") << QStringLiteral("नमस्ते") << true;
        QTest::newRow("emoji") << QStringLiteral("1\U0001F600") << true;
        QTest::newRow("digits") << QStringLiteral("12") << false;
    }
    void blinkingCaretLeavesNoTrace() {
        QFETCH(QString, text);
        QFETCH(bool, taller);
        edit->setFont(QFont(QStringLiteral("Arial"), 9)); // the window's fields'
        QTextLayout layout(text, edit->font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1000);
        const qreal height = line.height();
        layout.endLayout();
        if (taller && height <= edit->fontMetrics().height())
            QSKIP("no fallback font here sets this text taller than the field's font");
        QStyleHints* hints = QGuiApplication::styleHints();
        const int flashTime = hints->cursorFlashTime();
        hints->setCursorFlashTime(100);
        const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(flashTime); });
        edit->setText(text);
        // The field as the window's back buffer holds it.
        const auto shown = [this] {
            const QRect field = edit->geometry();
            return window->screen()
                ->grabWindow(window->winId(), field.x(), field.y(), field.width(), field.height())
                .toImage();
        };
        edit->repaint();
        QImage last = shown();
        for (int blink = 0; blink < 4; ++blink) {
            QTRY_VERIFY(shown() != last);
            last = shown();
            edit->repaint();
            QCOMPARE(shown(), last);
        }
    }

    // Setting the text, as clearing does, leaves nothing to undo.
    void settingTheTextForgetsTheOld() {
        // The paste and the typed digit leave steps in the history, so there is something for
        // setText() to drop.
        Paste(QStringLiteral("4711"));
        QTest::keyClicks(edit, QStringLiteral("0"));
        edit->setText(QString());
        QVERIFY(!edit->isUndoAvailable());
        // The shortcut must do nothing on an empty history, rather than bring back 47110.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        edit->setText(QStringLiteral("12"));
        // setText() leaves the caret at the end of the new text, unlike ShowFromStart(), which
        // leaves it at 0.
        QCOMPARE(edit->cursorPosition(), 2);
        QVERIFY(!edit->isUndoAvailable());
    }

    // What an input method composes shows at the caret but joins the text
    // only when it is committed.
    void composingTextShowsUntilCommitted() {
        QTest::keyClicks(edit, QStringLiteral("1"));
        // The picture is the only witness here: while composing, text() stays the same and only
        // the painting may change.
        const QImage before = edit->grab().toImage();
        QInputMethodEvent composing(QStringLiteral("ka"), {});
        QApplication::sendEvent(edit, &composing);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QVERIFY(edit->grab().toImage() != before);

        // Its preedit is empty, so this one event both ends the composition and delivers the
        // character that replaces it.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("か"));
        QApplication::sendEvent(edit, &committed);
        QCOMPARE(edit->text(), QStringLiteral("1か"));
        QCOMPARE(edit->cursorPosition(), 2);
        // A second field of the same size gets the final text directly. Equal pictures prove that
        // neither the composing text nor its formatting is left behind after the commit.
        TEdit typed(window.get());
        typed.setGeometry(edit->geometry());
        typed.setText(QStringLiteral("1か"));
        edit->clearFocus(); // no caret in either picture
        QCOMPARE(edit->grab().toImage(), typed.grab().toImage());
    }

    // Pastes into the middle of a text, so that undo has to take out exactly the inserted stretch
    // and leave the letters on both sides. Ctrl+Y must put it back just as whole.
    void pasteIsOneStepToUndo() {
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Left);
        const QString pasted(300000, QLatin1Char('7'));
        Paste(pasted);
        QCOMPARE(edit->text(), QLatin1Char('a') + pasted + QLatin1Char('b'));
        // The caret ends behind the pasted text and before the b, at 1 + 300000 = 300001.
        QCOMPARE(edit->cursorPosition(), 1 + pasted.size());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(edit->text(), QLatin1Char('a') + pasted + QLatin1Char('b'));
    }

    // Walks through the plain editing keys in one sequence, each step starting from the caret,
    // selection and text the last one left. Steps can't be reordered on their own.
    void caretAndSelectionByKeys() {
        edit->setText(QStringLiteral("12 345"));
        QTest::keyClick(edit, Qt::Key_Home);
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
        // Without Shift, an arrow only closes the selection at its edge. The caret stays at 2, the
        // end of the selected 12, and does not go on to 3.
        QTest::keyClick(edit, Qt::Key_Right);
        QCOMPARE(edit->cursorPosition(), 2);
        QVERIFY(!edit->hasSelectedText());
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral(" 345"));
        // Cutting leaves the caret at 2 with nothing selected, and the text shrinks from 12 345 to
        // 12.
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" 345"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
        // The 12 is still selected after the copy, so the typed digit replaces it rather than
        // being appended.
        QTest::keyClicks(edit, QStringLiteral("9"));
        QCOMPARE(edit->text(), QStringLiteral("9"));
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString());
    }

    // An emoji is one step of the caret and goes with one Backspace.
    void surrogatePairsStayWhole() {
        edit->setText(QStringLiteral("1😀2"));
        // The text is four UTF-16 units long and the emoji takes units 1 and 2. The caret goes 4,
        // 3, 1 and must not stop at 2.
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(edit->cursorPosition(), 1);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Left);
        // From position 3 both units of the pair have to go. Taking one would leave half a
        // character between the digits.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("12"));
    }

    // Clicks at fixed pixels near the left border: x = 4 is nearest to the position before the
    // first digit, and x = 6 lies on the first word, whose selection stops at the blank.
    void mouseClickAndDoubleClick() {
        edit->setText(QStringLiteral("12 34"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(6, edit->height() / 2));
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
    }

    // Sends each kind of edit to a read-only field, then checks that selecting and copying still
    // work.
    void readOnlyCopiesAndKeepsItsText() {
        edit->setReadOnly(true);
        edit->ShowFromStart(QStringLiteral("14"));
        // The caret at 0 gives Delete something to remove, so the unchanged text shows that the
        // key was refused, not that it had nothing to do.
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::keyClicks(edit, QStringLiteral("9"));
        QTest::keyClick(edit, Qt::Key_Delete);
        // This also leaves x on the clipboard, so finding 14 there at the end can only come from
        // the field's own Ctrl+C.
        Paste(QStringLiteral("x"));
        QCOMPARE(edit->text(), QStringLiteral("14"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("14"));
    }

    // A megabyte is held whole, but only a stretch around the caret is laid
    // out, and the caret stays in sight wherever it goes.
    void longTextLaysOutOnlyWhatItShows() {
        const QString pasted = QString(500000, QLatin1Char('1')) + QStringLiteral("שלום مرحبا") +
                               QString(500000, QLatin1Char('2'));
        Paste(pasted);
        QCOMPARE(edit->text(), pasted);
        const auto laidOut = [this] {
            return edit->inputMethodQuery(Qt::ImSurroundingText).toString().size();
        };
        QVERIFY(laidOut() <= TEditControl::kStretch);
        QVERIFY(CaretShown());
        QTest::keyClicks(edit, QStringLiteral("3"));
        QVERIFY(edit->text().endsWith(QStringLiteral("23")));
        QTest::keyClick(edit, Qt::Key_Home);
        QVERIFY(CaretShown());
        QCOMPARE(edit->inputMethodQuery(Qt::ImSurroundingText).toString().front(),
                 QLatin1Char('1'));
        edit->setCursorPosition(500003);
        QVERIFY(CaretShown());
        QVERIFY(laidOut() <= TEditControl::kStretch);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText().size(), pasted.size() + 1 - 500003);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), pasted.left(500003));
        QVERIFY(CaretShown());
    }

    // What a screen reader reads and changes: the whole text, the caret and
    // the selection, and edits unless the field is read-only.
    void accessibleText() {
        edit->setText(QStringLiteral("3 cm"));
        // The second number is where the caret goes, which is why the screen reader is told
        // position 1 below.
        edit->setSelection(0, 1);
        // The interface belongs to Qt's accessibility cache and must not be deleted here. It reads
        // the field live: the same pointer reports the read-only state set further down.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().editable);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 4);
        // An end of -1 stands for the end of the text.
        QCOMPARE(text->text(0, -1), QStringLiteral("3 cm"));
        QCOMPARE(text->cursorPosition(), 1);
        // Starting from -1 shows up a selection() that leaves its results unset.
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE((std::pair{start, end}), (std::pair{0, 1}));
        QVERIFY(!text->characterRect(0).isEmpty());
        accessible->editableTextInterface()->insertText(1, QStringLiteral("0"));
        QCOMPARE(edit->text(), QStringLiteral("30 cm"));
        edit->setReadOnly(true);
        QVERIFY(accessible->state().readOnly);
        // Edits through this interface come in past the keyboard, so they need the read-only check
        // too.
        accessible->editableTextInterface()->deleteText(0, 2);
        QCOMPARE(edit->text(), QStringLiteral("30 cm"));
    }

    // Deleting or overtyping at the end of a text that overflows keeps the
    // text's end at the border, where the user looks.
    void shortenedTextStaysShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        // Removing the last word leaves the blank before it, so the character checked at the
        // border is that blank, and its rectangle must not be empty.
        QTest::newRow("Ctrl+Backspace") << QStringLiteral("1234567890 1234567890")
                                        << QStringLiteral("K") << QStringLiteral("1234567890 ");
        // Five Shift+Left select the last five of 21 characters, and one Backspace leaves 16.
        QTest::newRow("a selected tail deleted")
            << QStringLiteral("1234567890 1234567890") << QStringLiteral("lllllB")
            << QStringLiteral("1234567890 12345");
        QTest::newRow("Backspace at the end of a long text")
            << QString(3000, QLatin1Char('4')) << QStringLiteral("B")
            << QString(2999, QLatin1Char('4'));
    }
    void shortenedTextStaysShown() {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        // Long rows go in as one paste in place of thousands of key clicks. The caret ends behind
        // the text either way.
        if (typed.size() > 100)
            Paste(typed);
        else
            QTest::keyClicks(edit, typed);
        Press(keys);
        QCOMPARE(edit->text(), text);
        QVERIFY(EndShown());
    }
    // Replaces 32 characters by 15, with the caret at the end both times. A view still scrolled
    // for the longer text would leave the shorter one's end outside the right half.
    void shorterTextSetStaysShown() {
        edit->setText(QStringLiteral("1234567890 1234567890 1234567890"));
        edit->setText(QStringLiteral("1234567890 1234"));
        QVERIFY(EndShown());
    }

    // The caret never stands inside a character or a cluster, whatever the
    // keys, so nothing copied or deleted is half a character.
    void keysKeepCharactersWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("copied");
        QTest::newRow("emoji after Arabic-Indic digits selected")
            << QStringLiteral("Preis ١٢ \U0001F600") << QStringLiteral("ElC")
            << QStringLiteral("Preis ١٢ \U0001F600") << QStringLiteral("\U0001F600")
            << QStringLiteral("\U0001F600");
        QTest::newRow("emoji after Arabic-Indic digits deleted")
            << QStringLiteral("Preis ١٢ 😀") << QStringLiteral("ELD") << QStringLiteral("Preis ١٢ ")
            << QString() << QString();
        QTest::newRow("accent stays on its letter")
            << QStringLiteral("١e\u0301") << QStringLiteral("ELB") << QStringLiteral("e\u0301")
            << QString() << QString();
        QTest::newRow("family joined by ZWJ")
            << QStringLiteral("a👨\u200d👩\u200d👧") << QStringLiteral("ElC")
            << QStringLiteral("a👨\u200d👩\u200d👧") << QStringLiteral("👨\u200d👩\u200d👧")
            << QStringLiteral("👨\u200d👩\u200d👧");
    }
    void keysKeepCharactersWhole() {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QString, selected);
        QFETCH(QString, copied);
        QGuiApplication::clipboard()->clear();
        edit->setText(text);
        Press(keys);
        QCOMPARE(edit->text(), after);
        QCOMPARE(edit->selectedText(), selected);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // Arrows move logically: the one pointing to the text's end goes
    // forward, through every position, whatever scripts the text mixes.
    void arrowsReachEveryPosition_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("positions");
        // Latin comes first, so the paragraph runs left to right and Left means backwards even
        // inside the Hebrew word. The ninth key checks that the caret stays at 0.
        QTest::newRow("Latin then Hebrew, leftwards")
            << QStringLiteral("abc שלום") << QStringLiteral("LLLLLLLLL")
            << QList<int>{7, 6, 5, 4, 3, 2, 1, 0, 0};
        // In a right-to-left paragraph the text's end is on the left, so Right goes back from 5 to
        // 0 and then stays.
        QTest::newRow("Arabic, rightwards goes back")
            << QStringLiteral("مرحبا") << QStringLiteral("RRRRRR") << QList<int>{4, 3, 2, 1, 0, 0};
        QTest::newRow("Arabic, leftwards at the end stays")
            << QStringLiteral("مرحبا") << QStringLiteral("L") << QList<int>{5};
        // The caret starts at 9, behind the second word. Ctrl+Right goes to that word's start at
        // 5, then to the first word's at 0.
        QTest::newRow("Hebrew words by Ctrl+Right, backwards")
            << QStringLiteral("שלום עולם") << QStringLiteral("WW") << QList<int>{5, 0};
        // Clusters that the layout's own moves would split.
        QTest::newRow("CR LF is one cluster")
            << QStringLiteral("\r\n") << QStringLiteral("LR") << QList<int>{0, 2};
        // Three jamo form one syllable, so after the five Arabic letters the caret goes from 3
        // straight to 0.
        QTest::newRow("Hangul syllable of jamo before Arabic")
            << QStringLiteral("\u1100\u1161\u11a8مرحبا") << QStringLiteral("LLLLLLL")
            << QList<int>{7, 6, 5, 4, 3, 0, 0};
        // Emoji have no direction of their own, so the Arabic makes the paragraph right to left.
        // Left at the end, 13, stays. Right goes back letter by letter to 8, then over the whole
        // family to 0.
        QTest::newRow("family before Arabic, rightwards goes back")
            << QStringLiteral("👨\u200d👩\u200d👧مرحبا") << QStringLiteral("LRRRRRRL")
            << QList<int>{13, 12, 11, 10, 9, 8, 0, 8};
        // A flag is two regional indicators of two units each, so the caret may stand only at 0, 4
        // and 8.
        QTest::newRow("two flags")
            << QStringLiteral("🇩🇪🇫🇷") << QStringLiteral("LLLRR") << QList<int>{4, 0, 0, 4, 8};
        // Seven emoji end at 21 and begin at 7. The four units before them are one Devanagari
        // cluster, so the step after 7 leads to 3.
        QTest::newRow("emoji after Devanagari, selecting leftwards")
            << QStringLiteral("zनमस्ते😀😀😀😀😀😀😀") << QStringLiteral("llllllllll")
            << QList<int>{19, 17, 15, 13, 11, 9, 7, 3, 2, 1};
        // The last Thai letter carries a vowel sign, so the first step goes from 7 to 5. The two
        // letters before the Thai are pairs, with stops at 4, 2 and 0.
        QTest::newRow("letters outside the BMP before Thai")
            << QStringLiteral("\U0001D400\U0001D401\u0e2a\u0e27\u0e31") << QStringLiteral("LLLLLRR")
            << QList<int>{5, 4, 2, 0, 0, 2, 4};
    }
    void arrowsReachEveryPosition() {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QList<int>, positions);
        edit->setText(text);
        QList<int> reached;
        // The position is noted after every single key, so a skipped, repeated or misplaced stop
        // shows in the list even when the last position is right.
        for (QChar key : keys) {
            Press(key);
            reached << edit->cursorPosition();
        }
        QCOMPARE(reached, positions);
    }

    // A paragraph that begins right to left stands at the field's right.
    void rightToLeftTextStandsAtTheRight() {
        edit->setText(QStringLiteral("שלום"));
        const QRect first = edit->CharacterRect(0);
        // Of 62 pixels, the first letter's right edge must lie beyond 46, and for the Latin text
        // below the first letter must begin before 15.
        QVERIFY(first.right() > edit->width() * 3 / 4);
        // Position 4 is the end of the four letters, so text that runs leftwards has it to the
        // left of the first.
        QVERIFY(edit->CharacterRect(4).x() < first.x());
        edit->setText(QStringLiteral("abc"));
        QVERIFY(edit->CharacterRect(0).x() < edit->width() / 4);
    }

    // A third press, and a fourth, inside the double-click interval select all.
    void tripleClickSelectsAll() {
        edit->setText(QStringLiteral("12 34 56"));
        const QPoint at(8, edit->height() / 2);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, at);
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
        for (int press = 3; press <= 4; ++press) {
            QTest::mousePress(edit, Qt::LeftButton, {}, at);
            QTest::mouseRelease(edit, Qt::LeftButton, {}, at);
            QCOMPARE(edit->selectedText(), QStringLiteral("12 34 56"));
        }
    }

    // The middle button places the caret and drops the selection, in a
    // read-only field too, as in QLineEdit.
    void middleClickPlacesTheCaret() {
        edit->setText(QStringLiteral("12 34 56"));
        edit->setReadOnly(true);
        edit->selectAll();
        QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(4, edit->height() / 2));
        QVERIFY(!edit->hasSelectedText());
        QCOMPARE(edit->cursorPosition(), 0);
    }

    // Backspace that joins a conjunct leaves the caret at the start of the
    // cluster it now stands in, so that typing goes before untouched text.
    void backspaceInDevanagariKeepsTheCaretBeforeWhatItJoins() {
        edit->setText(QStringLiteral("क्षत्रिय"));
        edit->setCursorPosition(3);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("क्त्रिय"));
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::keyClicks(edit, QStringLiteral("x"));
        QCOMPARE(edit->text(), QStringLiteral("xक्त्रिय"));
    }

    // Double click takes Unicode's word: a number with its separators is one.
    void doubleClickSelectsAWholeNumber() {
        edit->setText(QStringLiteral("1,4142135623731"));
        // setText() leaves the caret at the end. Moving it to 0 brings the number's beginning
        // under the click, and the selection must still run to its last digit.
        edit->setCursorPosition(0);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(20, edit->height() / 2));
        QCOMPARE(edit->selectedText(), QStringLiteral("1,4142135623731"));
    }

    // Offers the same drag to an editable and to a read-only field, by events sent straight to the
    // field.
    void droppedTextIsInsertedInInputFieldsOnly() {
        edit->setText(QStringLiteral("12"));
        const auto drop = [this] {
            QMimeData data;
            data.setText(QStringLiteral("34"));
            // A full width to the right of the centre, x = 92 in a field of 62, so the nearest
            // position is the end of the text and 34 lands behind 12.
            const QPoint at = edit->rect().center() + QPoint(edit->width(), 0);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(edit, &enter);
            // The drop is sent even when the drag was refused, so a read-only field has to turn
            // down the drop itself and not rely on the refusal before it.
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(edit, &dropped);
            return enter.isAccepted();
        };
        QVERIFY(drop());
        QCOMPARE(edit->text(), QStringLiteral("1234"));
        edit->setReadOnly(true);
        QVERIFY(!drop());
        QCOMPARE(edit->text(), QStringLiteral("1234"));
    }

    // The shape must change with setReadOnly() itself, without a mouse move or a repaint in
    // between.
    void pointerIsTheArrowOverReadOnlyFields() {
        QCOMPARE(edit->cursor().shape(), Qt::IBeamCursor);
        edit->setReadOnly(true);
        QCOMPARE(edit->cursor().shape(), Qt::ArrowCursor);
    }

    // A disabled field and a read-only one both refuse input methods, but only the second answers
    // as read-only.
    void inputMethodsAreToldWhatTheFieldTakes() {
        QVERIFY(edit->inputMethodQuery(Qt::ImEnabled).toBool());
        QVERIFY(!edit->inputMethodQuery(Qt::ImReadOnly).toBool());
        edit->setEnabled(false);
        QVERIFY(!edit->inputMethodQuery(Qt::ImEnabled).toBool());
        // Enabled again first, so that the refusal checked next comes from the read-only state
        // alone.
        edit->setEnabled(true);
        edit->setReadOnly(true);
        QVERIFY(!edit->inputMethodQuery(Qt::ImEnabled).toBool());
        QVERIFY(edit->inputMethodQuery(Qt::ImReadOnly).toBool());
    }

    void inputMethodQueries() {
        edit->setText(QStringLiteral("12 34"));
        // Both numbers are positions, anchor and caret, not a start and a length as in QLineEdit:
        // the caret stands at 3, with three characters before it and two behind.
        edit->setSelection(1, 3);
        QCOMPARE(edit->inputMethodQuery(Qt::ImTextBeforeCursor).toString(), QStringLiteral("12 "));
        QCOMPARE(edit->inputMethodQuery(Qt::ImTextAfterCursor).toString(), QStringLiteral("34"));
        QCOMPARE(edit->inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 3);
        QCOMPARE(edit->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 1);
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect anchor = edit->inputMethodQuery(Qt::ImAnchorRectangle).toRect();
        // Caret-sized, as QLineEdit's caret is.
        QCOMPARE(caret.width(), edit->style()->pixelMetric(QStyle::PM_TextCursorWidth));
        QCOMPARE(caret.height(), edit->fontMetrics().height());
        // The anchor at 1 lies before the caret at 3, and in left-to-right text that means further
        // left.
        QVERIFY(anchor.x() < caret.x());
    }

    // A click away from the composing text or a caret move while composing
    // asks the input method to commit, as QLineEdit does: the field types
    // none of it itself, and what the input method commits after (fcitx5
    // does) lands once, at the new caret.
    void composingTextIsLeftToTheInputMethodByAClickOrAMove_data() {
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("committedAfter");
        QTest::newRow("click") << true << QString();
        QTest::newRow("click, committed after") << true << QStringLiteral("か");
        QTest::newRow("Home") << false << QString();
        QTest::newRow("Home, committed after") << false << QStringLiteral("か");
    }
    void composingTextIsLeftToTheInputMethodByAClickOrAMove() {
        QFETCH(bool, click);
        QFETCH(QString, committedAfter);
        QTest::keyClicks(edit, QStringLiteral("12"));
        Compose(QStringLiteral("ka"));
        if (click)
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        else
            QTest::keyClick(edit, Qt::Key_Home);
        QVERIFY(!edit->Control().Composing());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(edit->cursorPosition(), 0);
        if (committedAfter.isEmpty())
            return;
        Compose(QString(), committedAfter);
        QCOMPARE(edit->text(), committedAfter + QStringLiteral("12"));
        QCOMPARE(edit->cursorPosition(), 1);
    }

    // A click on the composing text, either end included, is the input
    // method's: the field keeps composing and the caret stays; what the
    // input method commits then lands at the caret, the caret after it.
    void clickOnTheComposingTextIsTheInputMethods_data() {
        QTest::addColumn<QString>("before"); // the composing text left of the click
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("its start") << QString() << Qt::LeftButton;
        QTest::newRow("inside") << QStringLiteral("k") << Qt::LeftButton;
        QTest::newRow("its end") << QStringLiteral("ka") << Qt::LeftButton;
        QTest::newRow("inside, middle button") << QStringLiteral("k") << Qt::MiddleButton;
    }
    void clickOnTheComposingTextIsTheInputMethods() {
        QFETCH(QString, before);
        QFETCH(Qt::MouseButton, button);
        QGuiApplication::clipboard()->setText(QStringLiteral("x"), QClipboard::Selection);
        QTest::keyClicks(edit, QStringLiteral("12"));
        edit->setCursorPosition(1);
        Compose(QStringLiteral("ka"));
        const int x = edit->CharacterRect(1).x() + edit->fontMetrics().horizontalAdvance(before);
        QTest::mouseClick(edit, button, {}, QPoint(x, edit->height() / 2));
        QVERIFY(edit->Control().Composing());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(edit->cursorPosition(), 1);
        Compose(QString(), QStringLiteral("か"));
        QCOMPARE(edit->text(), QStringLiteral("1か2"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    // Undo and redo while composing drop the composing text, as QLineEdit
    // does: undoing all and redoing all gives back the text there was.
    void undoAndRedoDropTheComposingText_data() {
        QTest::addColumn<bool>("undoFirst");
        QTest::newRow("undo") << true;
        QTest::newRow("redo") << false;
    }
    void undoAndRedoDropTheComposingText() {
        QFETCH(bool, undoFirst);
        QTest::keyClicks(edit, QStringLiteral("12"));
        if (!undoFirst)
            edit->undo();
        Compose(QStringLiteral("ka"));
        if (undoFirst) {
            edit->undo();
            QCOMPARE(edit->text(), QString());
        }
        edit->redo();
        QVERIFY(!edit->Control().Composing());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QVERIFY(!edit->isRedoAvailable());
    }

    // A click right of the composing text lands where the user saw it: on
    // the text after the caret, though the composing text, which the input
    // method keeps, is no longer shown before it.
    void clickAfterTheComposingTextLandsWhereItWasShown() {
        QTest::keyClicks(edit, QStringLiteral("123"));
        edit->setCursorPosition(1);
        Compose(QStringLiteral("ka"));
        const QFontMetrics metrics = edit->fontMetrics();
        const int x = edit->CharacterRect(1).x() + metrics.horizontalAdvance(QStringLiteral("ka2"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
        QVERIFY(!edit->Control().Composing());
        QCOMPARE(edit->cursorPosition(), 2);
        Compose(QString(), QStringLiteral("か"));
        QCOMPARE(edit->text(), QStringLiteral("12か3"));
        QCOMPARE(edit->cursorPosition(), 3);
    }

    // Select All while composing asks the input method to commit first, then
    // selects the whole text; what the input method commits after replaces it.
    void selectAllWhileComposingAsksTheInputMethodToCommit_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+A") << true;
        QTest::newRow("selectAll()") << false;
    }
    void selectAllWhileComposingAsksTheInputMethodToCommit() {
        QFETCH(bool, byKey);
        QTest::keyClicks(edit, QStringLiteral("12"));
        Compose(QStringLiteral("\U0001F600ka"));
        if (byKey)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        else
            edit->selectAll();
        QVERIFY(!edit->Control().Composing());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(edit->selectionStart(), 0);
        QCOMPARE(edit->selectionEnd(), 2);
    }

    // The selected text goes as soon as composing begins, not at the commit. The composed
    // character then takes its place at 0, before the blank.
    void composingReplacesTheSelection() {
        edit->setText(QStringLiteral("12 34"));
        edit->setSelection(0, 2);
        Compose(QStringLiteral("ka"));
        QCOMPARE(edit->text(), QStringLiteral(" 34"));
        Compose(QString(), QStringLiteral("か"));
        QCOMPARE(edit->text(), QStringLiteral("か 34"));
        QCOMPARE(edit->cursorPosition(), 1);
    }

    // A commit may replace text around the caret, and an input method may
    // place the caret and the selection.
    void inputMethodReplacesAndSelects() {
        edit->setText(QStringLiteral("12 ka"));
        // The caret stands at 5, so the range from 3 to 5, the ka, is replaced by one character
        // and the caret ends at 4.
        Compose(QString(), QStringLiteral("か"), {}, -2, 2);
        QCOMPARE(edit->text(), QStringLiteral("12 か"));
        QCOMPARE(edit->cursorPosition(), 4);
        // A selection attribute gives a start and a length, counted from the text's beginning: the
        // anchor goes to 0 and the caret to 2.
        Compose(QString(), QString(), {{QInputMethodEvent::Selection, 0, 2, {}}});
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
        QCOMPARE(edit->cursorPosition(), 2);
        // Numbers out of range stay inside the text.
        Compose(QString(), QStringLiteral("x"), {{QInputMethodEvent::Selection, INT_MAX, 5, {}}},
                INT_MIN, INT_MAX);
        // INT_MAX plus 5, or the caret plus INT_MIN, does not behave as a plain int sum, so the
        // limits must be applied without overflowing.
        QVERIFY(edit->cursorPosition() <= edit->text().size());
    }

    // Undo after an input method's replacements takes one at a time, and
    // selects what each replaced, as QLineEdit does.
    void inputMethodReplacementsAreUndoneOneByOne() {
        edit->setText(QStringLiteral("abcdef"));
        Compose(QString(), QStringLiteral("X"), {}, -3, 0);
        Compose(QString(), QString(), {}, 0, 2);
        QCOMPARE(edit->text(), QStringLiteral("abcXf"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("abcXdef"));
        QCOMPARE(edit->selectedText(), QStringLiteral("de"));
        QCOMPARE(edit->cursorPosition(), 4);

        edit->setText(QStringLiteral("abcdef"));
        Compose(QString(), QStringLiteral("X"), {}, -4, 1);
        QCOMPARE(edit->cursorPosition(), 3);
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("abcdef"));
        QCOMPARE(edit->selectedText(), QStringLiteral("c"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    // An input method that places the caret ends no run of typing, as in
    // QLineEdit: what is typed then is undone with the run.
    void inputMethodSelectionEndsNoRunOfTyping() {
        edit->setText(QString());
        QTest::keyClicks(edit, QStringLiteral("ab"));
        Compose(QString(), QString(), {{QInputMethodEvent::Selection, 1, 0, {}}});
        QTest::keyClicks(edit, QStringLiteral("c"));
        QCOMPARE(edit->text(), QStringLiteral("acb"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
    }

    // A selection longer than the stretch laid out: the surrounding text an
    // input method is given holds all of it, caret and anchor where they
    // stand, and the input method's selection is read in that text.
    void inputMethodIsToldTheWholeOfALongSelection() {
        const QString sevens(3000, u'7');
        edit->setText(sevens);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        const QString surrounding = edit->inputMethodQuery(Qt::ImSurroundingText).toString();
        const int cursor = edit->inputMethodQuery(Qt::ImCursorPosition).toInt();
        const int anchor = edit->inputMethodQuery(Qt::ImAnchorPosition).toInt();
        QCOMPARE(surrounding.mid(std::min(cursor, anchor), std::abs(cursor - anchor)),
                 edit->inputMethodQuery(Qt::ImCurrentSelection).toString());
        QCOMPARE(edit->inputMethodQuery(Qt::ImAbsolutePosition).toInt() - cursor + anchor, 0);
        Compose(QString(), QString(), {{QInputMethodEvent::Selection, anchor + 10, 5, {}}});
        QCOMPARE(edit->selectionStart(), 10);
        QCOMPARE(edit->selectionEnd(), 15);
    }

    // An input method's selection that starts or ends inside a character
    // is moved to the character's start, beside Thai too.
    void inputMethodSelectionKeepsCharactersWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        const QString thai = QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35");
        // Six Thai units and two pairs make ten. Position 9 is inside the second pair and goes
        // back to 8, while the end, 10, already lies on a boundary.
        QTest::newRow("pair after Thai")
            << thai << QStringLiteral("\U0001D400\U0001D401") << 9 << 1 << 8 << 10;
        // A negative length puts the caret before the anchor. Anchor 2 lies between the e and its
        // accent and goes back to 1, where the caret is, so nothing is selected.
        QTest::newRow("accent after its letter")
            << QStringLiteral("1") << QStringLiteral("e\u0301x") << 2 << -1 << 1 << 1;
    }
    void inputMethodSelectionKeepsCharactersWhole() {
        QFETCH(QString, text);
        QFETCH(QString, commit);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        edit->setText(text);
        Compose(QString(), commit, {{QInputMethodEvent::Selection, start, length, {}}});
        QCOMPARE(edit->text(), text + commit);
        QCOMPARE(edit->cursorPosition(), cursor);
        // Where anchor and caret meet, both ends of the selection must report the caret's
        // position, not -1 as QLineEdit does.
        QCOMPARE(edit->selectionStart(), std::min(anchor, cursor));
        QCOMPARE(edit->selectionEnd(), std::max(anchor, cursor));
    }

    // A delete that deletes nothing is no step to undo, and keeps the redo.
    void deletingNothingKeepsTheHistory_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Ctrl+Backspace at the start") << QStringLiteral("HK");
        // Press() has no letter for Ctrl+Delete. This row only moves to the end, and the test
        // recognises it by its keys and sends the shortcut itself.
        QTest::newRow("Ctrl+Delete at the end") << QStringLiteral("E");
        QTest::newRow("Backspace at the start") << QStringLiteral("HB");
        QTest::newRow("Delete at the end") << QStringLiteral("ED");
    }
    void deletingNothingKeepsTheHistory() {
        QFETCH(QString, keys);
        // Two separate insertions are two steps, so one undo takes back only the 3 and leaves it
        // to be redone.
        edit->insert(QStringLiteral("12 "));
        edit->insert(QStringLiteral("3"));
        edit->undo();
        QCOMPARE(edit->text(), QStringLiteral("12 "));
        Press(keys);
        if (keys == QStringLiteral("E"))
            QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("12 "));
        // A recorded step, even an empty one, would have cleared what could be redone.
        QVERIFY(edit->isRedoAvailable());
        edit->redo();
        QCOMPARE(edit->text(), QStringLiteral("12 3"));
    }

    // Far into a long text, where the laid-out stretch moves: the caret
    // moves by one character a step, never jumps.
    void longTextViewNeverJumps() {
        Paste(QString(6000, QLatin1Char('8')));
        // The width of one digit, plus a pixel for rounding to whole coordinates.
        const int step = edit->fontMetrics().horizontalAdvance(QLatin1Char('8')) + 1;
        int x = edit->CharacterRect(edit->cursorPosition()).x();
        // Goes from 6000 back to 3500, far enough that the laid-out stretch has to be taken anew
        // on the way. The loop's count names the key at which a jump happened.
        for (int i = 0; i < 2500; ++i) {
            QTest::keyClick(edit, Qt::Key_Left);
            const int now = edit->CharacterRect(edit->cursorPosition()).x();
            QVERIFY2(std::abs(now - x) <= step, qPrintable(QString::number(i)));
            x = now;
        }
        // Typing from 3500 carries the caret forward to 4100 while the text itself grows, so the
        // stretch moves in the other direction as well.
        for (int i = 0; i < 600; ++i) {
            QTest::keyClicks(edit, QStringLiteral("9"));
            const int now = edit->CharacterRect(edit->cursorPosition()).x();
            QVERIFY2(std::abs(now - x) <= step, qPrintable(QString::number(i)));
            x = now;
        }
    }

    // Each word of 5000 digits is longer than the 4096 units the field lays out at most, so word
    // boundaries have to be sought in the whole text.
    void wordMovesTakeWholeWordsOfAnyLength() {
        const QString word(5000, QLatin1Char('5'));
        Paste(word + u' ' + word);
        QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(edit->cursorPosition(), 5001);
        // From 5001 the word before the caret goes together with the blank behind it, which leaves
        // exactly the second word.
        QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(edit->text(), word);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(20, edit->height() / 2));
        QCOMPARE(edit->selectedText(), word);
    }

    // Positions from the layout count the composing text, which is not the
    // field's: a double click or a pointer query while composing stays in the text.
    void composingNeverLeadsOutOfTheText() {
        edit->setText(QStringLiteral("12"));
        Compose(QStringLiteral("abcdefgh"));
        // The layout holds ten units here, two of text and eight being composed, yet each answer
        // must be between 0 and 2. The extreme values also check that the conversion does not
        // overflow.
        for (int x : {INT_MIN, -5, 0, 20, 40, edit->width(), INT_MAX}) {
            const int position = edit->PositionAt(QPoint(x, edit->height() / 2));
            QVERIFY(position >= 0 && position <= edit->text().size());
        }
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, edit->height() / 2));
        QVERIFY(edit->selectionEnd() <= edit->text().size());
        // Positions outside the text have no place, and the answer is an empty rectangle.
        // EndShown() counts on this when the caret is at 0.
        for (int position : {INT_MIN, -1, INT_MAX})
            QVERIFY(edit->CharacterRect(position).isEmpty());
    }

    // An emoji exactly a stretch before the end of a long text: the last
    // character typed is laid out, and the input method's caret lies inside
    // the text it is given.
    void lastTypedCharacterShownAfterAnEmojiAStretchBack() {
        Paste(QString(3000, QLatin1Char('1')) + QStringLiteral("😀") +
              QString(TEditControl::kStretch - 2, QLatin1Char('2')));
        QTest::keyClicks(edit, QStringLiteral("3"));
        const QString surrounding = edit->inputMethodQuery(Qt::ImSurroundingText).toString();
        const int cursor = edit->inputMethodQuery(Qt::ImCursorPosition).toInt();
        QVERIFY(cursor <= surrounding.size());
        QVERIFY(surrounding.endsWith(QLatin1Char('3')));
        QVERIFY(EndShown());
    }

    // The context menu is the field's child: deleting the field while it is
    // open deletes it once.
    void fieldDeletedWhileItsMenuIsOpen() {
        edit->setText(QStringLiteral("12"));
        QContextMenuEvent event(QContextMenuEvent::Keyboard, edit->rect().center(),
                                edit->mapToGlobal(edit->rect().center()));
        // Returns with the menu still open, which the test needs in order to delete the field
        // meanwhile.
        QApplication::sendEvent(edit, &event);
        // The QPointer turns null when the menu is destroyed, so the check after the deletion
        // reads no dangling pointer.
        QPointer<QMenu> menu = edit->findChild<QMenu*>();
        QVERIFY(menu && menu->isVisible());
        delete edit;
        // The deleted field has taken itself off the window's list of children, so cleanup() does
        // not delete it again.
        edit = nullptr;
        QVERIFY(!menu);
    }

    // Kopieren in the context menu copies what is selected: the menu taking
    // the focus leaves the selection.
    void contextMenuCopies() {
        edit->setText(QStringLiteral("12 34"));
        edit->setSelection(0, 2);
        // Empties the clipboard so that the 12 found at the end must come from the menu's action.
        QGuiApplication::clipboard()->clear();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        QMenu* menu = edit->findChild<QMenu*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction* copy = nullptr;
        for (QAction* action : menu->actions()) {
            // Only the beginning is compared, as a menu text may go on with its shortcut.
            if (action->text().startsWith(QLatin1String("&Copy")))
                copy = action;
        }
        QVERIFY(copy && copy->isEnabled());
        copy->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
    }

    // A field left by the keyboard drops its selection, as QLineEdit does; a
    // field left for another window keeps it, to be there on the way back.
    void leavingTheFieldDropsTheSelection_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Tab") << Qt::Key_Tab << false;
        QTest::newRow("Shift+Tab") << Qt::Key_Backtab << false;
        QTest::newRow("another window") << Qt::Key_unknown << true;
    }
    void leavingTheFieldDropsTheSelection() {
        QFETCH(Qt::Key, key);
        QFETCH(bool, kept);
        TEdit next(window.get());
        next.setGeometry(10, 35, 62, 10);
        next.show();
        QWidget other;
        edit->setText(QStringLiteral("12 34"));
        edit->setSelection(0, 2);
        if (key == Qt::Key_unknown) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            QTest::keyClick(edit, key);
            QVERIFY(next.hasFocus());
        }
        QCOMPARE(edit->selectedText(), kept ? QStringLiteral("12") : QString());
    }

    // Line breaks and control characters pasted show as blanks, not glyphs.
    void pastedLineBreakShowsAsABlank() {
        Paste(QStringLiteral("1\n2\t3\r4"));
        // The breaks stay in the text as pasted. Only their drawing changes, so copying gives them
        // back.
        QCOMPARE(edit->text(), QStringLiteral("1\n2\t3\r4"));
        TEdit blanks(window.get());
        blanks.setGeometry(edit->geometry());
        // The line feed and the carriage return are replaced by blanks, while the tab stays the
        // same in both fields. Both carets are at the end, so both views are scrolled alike.
        blanks.setText(QStringLiteral("1 2\t3 4"));
        // The second field never had the focus, so a caret in the first would make the pictures
        // differ.
        edit->clearFocus();
        QCOMPARE(edit->grab().toImage(), blanks.grab().toImage());
    }
};

// Supplies main() with a QApplication, which widgets need. The generated moc code is included
// below because the class is declared in a source file, not in a header.
QTEST_MAIN(EditTest)

#include "edit_test.moc"
