// SPDX-License-Identifier: MIT
// The edit field as a screen reader reads it: words, sentences and
// characters around any offset, compared with what Qt's own line edit
// answers wherever that answer comes at all.

#include "edit.h"
#include "edit_accessible.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextBoundaryFinder>
#include <climits>
#include <memory>

namespace {

struct Answer {
    QString text;
    int start;
    int end;
    bool operator==(const Answer&) const = default;
};

QByteArray Shown(const Answer& answer) {
    return QStringLiteral("[%1, %2) \"%3\"")
        .arg(answer.start)
        .arg(answer.end)
        .arg(answer.text)
        .toUtf8();
}

// For QCOMPARE.
char* toString(const Answer& answer) {
    return qstrdup(Shown(answer).constData());
}

enum class Query { Before, At, After };

Answer Ask(QAccessibleTextInterface* text, Query query, int offset,
           QAccessible::TextBoundaryType type) {
    Answer answer{QString(), -7, -7};
    switch (query) {
    case Query::Before:
        answer.text = text->textBeforeOffset(offset, type, &answer.start, &answer.end);
        break;
    case Query::At:
        answer.text = text->textAtOffset(offset, type, &answer.start, &answer.end);
        break;
    case Query::After:
        answer.text = text->textAfterOffset(offset, type, &answer.start, &answer.end);
        break;
    }
    return answer;
}

// Whether an item (a word, a sentence) starts at the text's start. Where
// none does, Qt's walk back from offset 0 goes past the start, and its walk
// forward from there never ends.
bool StartsItem(const QString& text, QAccessible::TextBoundaryType type) {
    QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence,
                               text);
    return finder.boundaryReasons() &
           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

const QAccessible::TextBoundaryType kTypes[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

} // namespace

Q_DECLARE_METATYPE(Answer)

class EditAccessibleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    TEdit* edit = nullptr;
    QLineEdit* reference = nullptr;

    QAccessibleTextInterface* Text(QWidget* widget) const {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->textInterface() : nullptr;
    }

private slots:
    void init() {
        TEditAccessible::Install();
        window = std::make_unique<QWidget>();
        edit = new TEdit(window.get());
        edit->setGeometry(10, 10, 200, 23);
        reference = new QLineEdit(window.get());
        reference->setGeometry(10, 40, 200, 23);
        window->resize(220, 70);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    // Every boundary type at every offset from before the start to past the
    // end, the caret (-2) and the end (-1) among them, as Qt's line edit
    // answers, but where Qt's answer never comes (words and sentences at the
    // end, and at the start before a blank), where it starts an empty item at
    // -1 (before the first item), and
    // for lines in a text with line breaks, which the field shows as one line.
    void itemsAroundOffsetsAsQtsLineEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("words") << QStringLiteral("ab cd") << 5;
        QTest::newRow("caret inside a word") << QStringLiteral("ab cd") << 1;
        QTest::newRow("blanks and punctuation") << QStringLiteral("  Hi.  Yo! x ") << 4;
        QTest::newRow("sentences") << QStringLiteral("Eins. Zwei? Drei!") << 17;
        QTest::newRow("combining mark, emoji, flag")
            << QStringLiteral("e\u0301 \U0001F600x \U0001F1E9\U0001F1EA.") << 1;
        QTest::newRow("right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc") << 2;
        QTest::newRow("lone surrogates")
            << (QStringLiteral("a") + QChar(0xD800) + u'b' + QChar(0xDC00) + u' ' + QChar(0xD83D))
            << 2;
        QTest::newRow("decimal number") << QStringLiteral("12,5 cm") << 2;
    }
    void itemsAroundOffsetsAsQtsLineEdit() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        edit->setText(text);
        edit->setCursorPosition(caret);
        reference->setText(text);
        reference->setCursorPosition(caret);
        QAccessibleTextInterface* ours = Text(edit);
        QAccessibleTextInterface* qts = Text(reference);
        QVERIFY(ours && qts);
        const int length = int(text.size());
        const Answer none{QString(), -1, -1};
        for (QAccessible::TextBoundaryType type : kTypes) {
            for (int offset = -3; offset <= length + 1; ++offset) {
                const int resolved = offset == -1 ? length : offset == -2 ? caret : offset;
                for (Query query : {Query::Before, Query::At, Query::After}) {
                    const QByteArray where = QStringLiteral("type %1, offset %2, query %3")
                                                 .arg(type)
                                                 .arg(offset)
                                                 .arg(int(query))
                                                 .toUtf8();
                    const Answer found = Ask(ours, query, offset, type);
                    const bool qtNeverAnswers =
                        query == Query::At && length > 0 &&
                        (resolved == length || (resolved == 0 && !StartsItem(text, type))) &&
                        (type == QAccessible::WordBoundary ||
                         type == QAccessible::SentenceBoundary);
                    if (qtNeverAnswers) {
                        // Nothing starts at the end; the leading blanks are an item.
                        const bool answered = resolved == length
                                                  ? found == none
                                                  : found.start == 0 && found.end > 0 &&
                                                        found.text == text.left(found.end);
                        QVERIFY2(answered, (where + ": got " + Shown(found)).constData());
                        continue;
                    }
                    Answer expected = Ask(qts, query, offset, type);
                    if (expected.start == -1 && expected.end == 0)
                        expected = none;
                    if (!(found == expected))
                        QFAIL((where + ": got " + Shown(found) + ", Qt's line edit " +
                               Shown(expected))
                                  .constData());
                }
            }
        }
    }

    // The field is one line: line breaks and paragraph separators do not
    // split its line or its paragraph, whatever offset is asked.
    void lineIsTheWholeText() {
        const QString text = QStringLiteral("a\nb\u2029c");
        edit->setText(text);
        QAccessibleTextInterface* ours = Text(edit);
        for (QAccessible::TextBoundaryType type :
             {QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
            for (int offset : {-2, -1, 0, 1, 2, 3, 4, 5}) {
                QCOMPARE(Ask(ours, Query::At, offset, type), (Answer{text, 0, 5}));
                QCOMPARE(Ask(ours, Query::Before, offset, type), (Answer{QString(), -1, -1}));
                QCOMPARE(Ask(ours, Query::After, offset, type), (Answer{QString(), -1, -1}));
            }
        }
    }

    // What a screen reader asks as the user moves by words to the end and
    // back, in a text of 120,000 units: each word, and nothing at the end. A
    // word is found whole as far as 65,536 units on either side of the
    // offset; one that reaches further has no answer, so that a query costs
    // little however long the text, and never names a part of a word.
    void wordsAtTheCaretAsItMoves() {
        edit->setText(QStringLiteral("ab cd ").repeated(20000));
        QAccessibleTextInterface* ours = Text(edit);
        const int length = ours->characterCount();
        QCOMPARE(Ask(ours, Query::At, length, QAccessible::WordBoundary),
                 (Answer{QString(), -1, -1}));
        QCOMPARE(Ask(ours, Query::Before, length, QAccessible::WordBoundary),
                 (Answer{QStringLiteral("cd"), length - 3, length - 1}));
        QCOMPARE(Ask(ours, Query::At, -1, QAccessible::SentenceBoundary),
                 (Answer{QString(), -1, -1}));
        QCOMPARE(Ask(ours, Query::At, 60000, QAccessible::WordBoundary),
                 (Answer{QStringLiteral("ab"), 60000, 60002}));
        QCOMPARE(Ask(ours, Query::After, 60000, QAccessible::WordBoundary),
                 (Answer{QStringLiteral(" "), 60002, 60003}));

        edit->setText(QString(100000, u'x'));
        QCOMPARE(Ask(ours, Query::At, 50000, QAccessible::WordBoundary),
                 (Answer{edit->text(), 0, 100000}));
        edit->setText(QString(300000, u'x'));
        QCOMPARE(Ask(ours, Query::At, 150000, QAccessible::WordBoundary),
                 (Answer{QString(), -1, -1}));
    }

    // Sentences far longer than the first excerpt looked at: each found
    // whole, as Qt's line edit finds it, and none before or after where
    // there is none.
    void longSentencesAreFoundWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("offsets");
        QTest::newRow("5,000 units, no full stop")
            << QString(5000, u'7') << QList<int>{0, 2500, 4999};
        QTest::newRow("a short sentence after a long one")
            << QString(5000, u'x') + QStringLiteral(". Zwei drei.") << QList<int>{10, 4999, 5003};
        QTest::newRow("a short sentence before a long one")
            << QStringLiteral("Eins. ") + QString(20000, u'x') << QList<int>{2, 6, 12000, 20005};
    }
    void longSentencesAreFoundWhole() {
        QFETCH(QString, text);
        QFETCH(QList<int>, offsets);
        edit->setText(text);
        reference->setText(text);
        for (const int offset : offsets) {
            for (Query query : {Query::Before, Query::At, Query::After}) {
                const Answer found = Ask(Text(edit), query, offset, QAccessible::SentenceBoundary);
                Answer expected =
                    Ask(Text(reference), query, offset, QAccessible::SentenceBoundary);
                if (expected.start == -1 && expected.end == 0)
                    expected = Answer{QString(), -1, -1};
                QVERIFY2(found == expected,
                         (QByteArray::number(offset) + ", query " + QByteArray::number(int(query)) +
                          ": got " + Shown(found) + ", Qt's line edit " + Shown(expected))
                             .constData());
            }
        }
    }

    // Numbers far outside the text are read as its nearest end, at once, and
    // positions inside a character as its start. The text is long enough for
    // the field to lay out only its end, where an offset of INT_MIN once
    // overflowed on its way to the laid-out stretch.
    void numbersOutsideTheTextAreItsEnds() {
        const QString text = QString(3000, u'a') + QStringLiteral("\U0001F600b");
        const int length = int(text.size());
        edit->setText(text);
        QAccessibleTextInterface* ours = Text(edit);
        QCOMPARE(ours->characterRect(INT_MIN), ours->characterRect(0));
        QCOMPARE(ours->characterRect(INT_MAX), ours->characterRect(length));
        QVERIFY(!ours->characterRect(INT_MAX).isEmpty());
        for (const QPoint point : {QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX),
                                   QPoint(INT_MIN, INT_MAX), QPoint(INT_MAX, 0)}) {
            const int offset = ours->offsetAtPoint(point);
            QVERIFY2(offset >= 0 && offset <= length, QByteArray::number(offset).constData());
        }
        QCOMPARE(ours->text(INT_MIN, INT_MAX), text);
        int start = -7, end = -7;
        ours->attributes(INT_MIN, &start, &end);
        QCOMPARE((std::pair{start, end}), (std::pair{0, length}));

        ours->setSelection(0, INT_MIN, INT_MAX);
        QCOMPARE((std::pair{edit->selectionStart(), edit->selectionEnd()}), (std::pair{0, length}));
        ours->setSelection(0, 3001, INT_MIN);
        QCOMPARE((std::pair{edit->selectionStart(), edit->selectionEnd()}), (std::pair{0, 3000}));
        ours->removeSelection(INT_MAX);
        ours->setCursorPosition(INT_MIN);
        QCOMPARE(ours->cursorPosition(), 0);
        ours->setCursorPosition(3001);
        QCOMPARE(ours->cursorPosition(), 3000);
        // Qt 6.4's boundary finder sees a boundary everywhere in a text with
        // Thai in it, inside a surrogate pair too.
        edit->setText(QStringLiteral("\U0001F600\U0001F600\u0E2A\u0E27\u0E31 x"));
        ours->setCursorPosition(1);
        QCOMPARE(ours->cursorPosition(), 0);
        ours->setSelection(0, 3, 1);
        QCOMPARE((std::pair{edit->selectionStart(), edit->selectionEnd()}), (std::pair{0, 2}));
        QCOMPARE(Ask(ours, Query::At, 1, QAccessible::CharBoundary).start, 0);
        edit->setText(text);
        ours->scrollToSubstring(INT_MIN, INT_MAX);
        QCOMPARE(ours->cursorPosition(), length);
        ours->selection(INT_MIN, &start, &end);
        QCOMPARE((std::pair{start, end}), (std::pair{0, 0}));
    }

    // What an input method composes is not the field's text: no offset given
    // out counts it.
    void composingTextIsNoOffset() {
        edit->setText(QStringLiteral("ab"));
        edit->setFocus();
        QInputMethodEvent composing(QStringLiteral("xxxxxxxx"), {});
        QApplication::sendEvent(edit, &composing);
        QAccessibleTextInterface* ours = Text(edit);
        const QPoint farRight = edit->mapToGlobal(QPoint(edit->width() - 3, edit->height() / 2));
        QCOMPARE(ours->offsetAtPoint(farRight), 2);
        QCOMPARE(ours->characterCount(), 2);
    }

    // Each character's box holds the points that give its offset, from its
    // left edge to its right, and the boxes tile the text: none overlaps the
    // next, no pixel lies between them.
    void characterBoxesTileAndHoldTheirOffsets_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("digits and a decimal comma") << QStringLiteral("12,5 cm²");
        QTest::newRow("wide and narrow letters") << QStringLiteral("Wil mW.i");
        QTest::newRow("combining mark and emoji") << QStringLiteral("e\u0301x\U0001F600y");
    }
    void characterBoxesTileAndHoldTheirOffsets() {
        QFETCH(QString, text);
        edit->setText(text);
        edit->setCursorPosition(0);
        QAccessibleTextInterface* ours = Text(edit);
        int previousRight = INT_MIN;
        for (int offset = 0; offset < text.size(); offset = edit->Control().NextCharacter(offset)) {
            const QRect box = ours->characterRect(offset);
            QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("offset %1").arg(offset)));
            if (previousRight != INT_MIN)
                QCOMPARE(box.left(), previousRight + 1);
            previousRight = box.right();
            for (const int x : {box.left(), box.center().x(), box.right()})
                QCOMPARE(ours->offsetAtPoint(QPoint(x, box.center().y())), offset);
        }
    }

    // Edits with any numbers change only the text between the nearest ends.
    void editsAtNumbersOutsideTheText_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole text")
            << INT_MIN << INT_MAX << QStringLiteral("z") << QStringLiteral("z");
        QTest::newRow("append") << INT_MAX << INT_MAX << QStringLiteral("y")
                                << QStringLiteral("ab cdy");
        QTest::newRow("prepend") << INT_MIN << INT_MIN << QStringLiteral("x")
                                 << QStringLiteral("xab cd");
        QTest::newRow("ends swapped") << INT_MAX << INT_MIN << QString() << QStringLiteral("ab cd");
        QTest::newRow("start past the end")
            << 7 << 2 << QStringLiteral("-") << QStringLiteral("ab- cd");
        QTest::newRow("end past the end") << 3 << 99 << QString() << QStringLiteral("ab ");
    }
    void editsAtNumbersOutsideTheText() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        edit->setText(QStringLiteral("ab cd"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        accessible->editableTextInterface()->replaceText(start, end, text);
        QCOMPARE(edit->text(), expected);
        QVERIFY(edit->cursorPosition() >= 0 && edit->cursorPosition() <= expected.size());
    }
};

QTEST_MAIN(EditAccessibleTest)

#include "edit_accessible_test.moc"
