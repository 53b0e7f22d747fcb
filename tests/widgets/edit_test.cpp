// SPDX-License-Identifier: MIT
// The edit field as a user and a screen reader meet it: typing, the caret,
// selection, the clipboard, undo, and texts far longer than it shows.

#include "controls.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <memory>

class EditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    TEdit* edit = nullptr;

    void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    // The caret's place lies inside the field, where the user sees it.
    bool CaretShown() const {
        const QRect caret = edit->CharacterRect(edit->cursorPosition());
        return !caret.isEmpty() && edit->rect().contains(caret.center());
    }

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        edit = new TEdit(window.get());
        edit->setGeometry(10, 10, 62, 23);
        window->resize(100, 50);
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus(Qt::MouseFocusReason);
    }
    void cleanup() { window.reset(); }

    void typingIsOneStepToUndo() {
        QTest::keyClicks(edit, QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QCOMPARE(edit->cursorPosition(), 3);
    }

    // Setting the text, as clearing does, leaves nothing to undo.
    void settingTheTextForgetsTheOld() {
        Paste(QStringLiteral("4711"));
        QTest::keyClicks(edit, QStringLiteral("0"));
        edit->setText(QString());
        QVERIFY(!edit->isUndoAvailable());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        edit->setText(QStringLiteral("12"));
        QCOMPARE(edit->cursorPosition(), 2);
        QVERIFY(!edit->isUndoAvailable());
    }

    // What an input method composes shows at the caret but joins the text
    // only when it is committed.
    void composingTextShowsUntilCommitted() {
        QTest::keyClicks(edit, QStringLiteral("1"));
        const QImage before = edit->grab().toImage();
        QInputMethodEvent composing(QStringLiteral("ka"), {});
        QApplication::sendEvent(edit, &composing);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QVERIFY(edit->grab().toImage() != before);

        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("か"));
        QApplication::sendEvent(edit, &committed);
        QCOMPARE(edit->text(), QStringLiteral("1か"));
        QCOMPARE(edit->cursorPosition(), 2);
        TEdit typed(window.get());
        typed.setGeometry(edit->geometry());
        typed.setText(QStringLiteral("1か"));
        edit->clearFocus(); // no caret in either picture
        QCOMPARE(edit->grab().toImage(), typed.grab().toImage());
    }

    void pasteIsOneStepToUndo() {
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Left);
        const QString pasted(300000, QLatin1Char('7'));
        Paste(pasted);
        QCOMPARE(edit->text(), QLatin1Char('a') + pasted + QLatin1Char('b'));
        QCOMPARE(edit->cursorPosition(), 1 + pasted.size());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(edit->text(), QLatin1Char('a') + pasted + QLatin1Char('b'));
    }

    void caretAndSelectionByKeys() {
        edit->setText(QStringLiteral("12 345"));
        QTest::keyClick(edit, Qt::Key_Home);
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Right);
        QCOMPARE(edit->cursorPosition(), 2);
        QVERIFY(!edit->hasSelectedText());
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral(" 345"));
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" 345"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
        QTest::keyClicks(edit, QStringLiteral("9"));
        QCOMPARE(edit->text(), QStringLiteral("9"));
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString());
    }

    // An emoji is one step of the caret and goes with one Backspace.
    void surrogatePairsStayWhole() {
        edit->setText(QStringLiteral("1😀2"));
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(edit->cursorPosition(), 1);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("12"));
    }

    void mouseClickAndDoubleClick() {
        edit->setText(QStringLiteral("12 34"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(6, edit->height() / 2));
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
    }

    void readOnlyCopiesAndKeepsItsText() {
        edit->setReadOnly(true);
        edit->ShowFromStart(QStringLiteral("14"));
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::keyClicks(edit, QStringLiteral("9"));
        QTest::keyClick(edit, Qt::Key_Delete);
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
        QVERIFY(laidOut() <= 4096);
        QVERIFY(CaretShown());
        QTest::keyClicks(edit, QStringLiteral("3"));
        QVERIFY(edit->text().endsWith(QStringLiteral("23")));
        QTest::keyClick(edit, Qt::Key_Home);
        QVERIFY(CaretShown());
        QCOMPARE(edit->inputMethodQuery(Qt::ImSurroundingText).toString().front(),
                 QLatin1Char('1'));
        edit->setCursorPosition(500003);
        QVERIFY(CaretShown());
        QVERIFY(laidOut() <= 4096);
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
        edit->setSelection(0, 1);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().editable);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 4);
        QCOMPARE(text->text(0, -1), QStringLiteral("3 cm"));
        QCOMPARE(text->cursorPosition(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE((std::pair{start, end}), (std::pair{0, 1}));
        QVERIFY(!text->characterRect(0).isEmpty());
        accessible->editableTextInterface()->insertText(1, QStringLiteral("0"));
        QCOMPARE(edit->text(), QStringLiteral("30 cm"));
        edit->setReadOnly(true);
        QVERIFY(accessible->state().readOnly);
        accessible->editableTextInterface()->deleteText(0, 2);
        QCOMPARE(edit->text(), QStringLiteral("30 cm"));
    }
};

QTEST_MAIN(EditTest)

#include "edit_test.moc"
