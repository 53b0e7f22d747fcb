// SPDX-License-Identifier: MIT
// The field's control, without a window: where the caret may stand, where
// words begin and end, the paragraph's direction, undo, and the laid-out
// stretch of a long text.

#include "edit_control.h"

#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <climits>

namespace {

// Every position the caret reaches going forward over the text, from 0.
QList<int> Steps(const TEditControl& control) {
    QList<int> steps{0};
    while (steps.back() < control.Length())
        steps << control.NextCharacter(steps.back());
    return steps;
}

QList<int> Graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QList<int> boundaries;
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries << int(at);
    return boundaries;
}

} // namespace

Q_DECLARE_METATYPE(TEditControl::Kind)

class EditControlTest : public QObject {
    Q_OBJECT

private slots:
    // The caret steps over whole characters and clusters, forward and back,
    // and a position given inside one is moved to its start.
    void caretNeverInsideACluster_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("emoji after Arabic-Indic digits") << QStringLiteral("Preis ١٢ 😀");
        QTest::newRow("combining accent after a digit") << QStringLiteral("١e\u0301");
        QTest::newRow("family joined by ZWJ") << QStringLiteral("a👨\u200d👩\u200d👧b");
        QTest::newRow("flags") << QStringLiteral("🇩🇪🇫🇷");
        QTest::newRow("Hebrew with points") << QStringLiteral("שָׁלוֹם");
        QTest::newRow("Devanagari") << QStringLiteral("नमस्ते");
        QTest::newRow("many marks") << QStringLiteral("x") + QString(200, QChar(0x301)) + u'y';
    }
    void caretNeverInsideACluster() {
        QFETCH(QString, text);
        TEditControl control;
        control.SetText(text);
        const QList<int> boundaries = Graphemes(text);
        QCOMPARE(Steps(control), boundaries);
        QList<int> back{control.Length()};
        while (back.back() > 0)
            back << control.PreviousCharacter(back.back());
        std::reverse(back.begin(), back.end());
        QCOMPARE(back, boundaries);
        for (int position = -1; position <= control.Length() + 1; ++position) {
            control.MoveCursor(position, false);
            QVERIFY2(boundaries.contains(control.cursor()), qPrintable(QString::number(position)));
        }
    }

    // Beside Thai, Qt's grapheme boundaries fall inside surrogate pairs: the
    // caret still never splits one, whichever way it goes.
    void caretNeverSplitsAPairBesideThai_data() {
        QTest::addColumn<QString>("text");
        const QString thai = QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35");
        QTest::newRow("flags before Thai") << QStringLiteral("🇩🇪🇫🇷") + thai.repeated(20);
        QTest::newRow("Thai before an emoji") << thai + QStringLiteral("😀😀") + thai;
        QTest::newRow("letters outside the BMP after Thai")
            << thai + QStringLiteral("\U0001D400\U0001D401");
    }
    void caretNeverSplitsAPairBesideThai() {
        QFETCH(QString, text);
        TEditControl control;
        control.SetText(text);
        const auto splits = [&](int at) {
            return at > 0 && at < text.size() && text.at(at).isLowSurrogate();
        };
        for (const int step : Steps(control))
            QVERIFY2(!splits(step), qPrintable(QString::number(step)));
        for (int at = control.Length(); at > 0;) {
            at = control.PreviousCharacter(at);
            QVERIFY2(!splits(at), qPrintable(QString::number(at)));
        }
        for (int position = 0; position <= control.Length(); ++position) {
            control.MoveCursor(position, false);
            QVERIFY2(!splits(control.cursor()), qPrintable(QString::number(position)));
        }
    }

    // Typed before a lone low surrogate, a lone high one makes a pair with
    // it: the caret goes after the pair, and goes there again on redo.
    void caretAfterAPairThatAnEditJoins() {
        TEditControl control;
        control.SetText(QStringLiteral("a") + QChar(0xDE00) + QChar(0xD83D), 1);
        const QString typed = QStringLiteral("😀") + QChar(0xD83D);
        control.Replace(1, 0, typed, TEditControl::Kind::Typing);
        QCOMPARE(control.cursor(), 5);
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.cursor(), 1);
        QVERIFY(control.Redo(&undone));
        QCOMPARE(control.text(), QStringLiteral("a😀😀") + QChar(0xD83D));
        QCOMPARE(control.cursor(), 5);
    }

    // Undo and redo put the caret at a character's start, where what they
    // restore joins what stands beside it into one cluster or one pair.
    void undoAndRedoKeepTheCaretOutOfACharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("letter before a joiner")
            << QStringLiteral("\u200d\u200c\ufeff") << 0 << 0 << 0 << QStringLiteral("a");
        QTest::newRow("high surrogate before a lone low one")
            << QStringLiteral("x") + QChar(0xDE00) << 1 << 1 << 0 << QString(QChar(0xD83D));
        QTest::newRow("accent inserted inside a pair")
            << QStringLiteral("a\U0001F600b") << 1 << 2 << 0 << QStringLiteral("\u0301");
    }
    void undoAndRedoKeepTheCaretOutOfACharacter() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(QString, inserted);
        TEditControl control;
        control.SetText(text, cursor);
        control.Replace(position, length, inserted);
        const auto atStart = [&] {
            return Graphemes(control.text()).contains(control.cursor()) &&
                   Graphemes(control.text()).contains(control.anchor());
        };
        QVERIFY(atStart());
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.text(), text);
        QVERIFY2(atStart(), qPrintable(QString::number(control.cursor())));
        QVERIFY(control.Redo(&undone));
        QVERIFY2(atStart(), qPrintable(QString::number(control.cursor())));
    }

    // Typing a base letter before a mark: the caret goes after the cluster
    // they now make, never between them.
    // Where a removal joins what stood on either side into one cluster, the
    // caret goes to the start of that cluster, never after text that was not
    // touched; after an input method's removal it keeps its place in the
    // text. Redoing the removal puts it there again.
    void removalLeavesTheCaretAtTheStartOfTheClusterItJoins_data() {
        using Kind = TEditControl::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("Devanagari conjunct, Backspace")
            << QStringLiteral("क्षत्रिय") << 3 << 2 << 1 << Kind::Backspacing << 0;
        QTest::newRow("Devanagari in a sentence")
            << QStringLiteral("नमस्ते दुनिया क्षत्रिय") << 17 << 16 << 1 << Kind::Backspacing << 14;
        QTest::newRow("emoji and a joiner") << QStringLiteral("\U0001F469\u200d1\U0001F600") << 4
                                            << 3 << 1 << Kind::Backspacing << 0;
        QTest::newRow("letter and its accent, Delete")
            << QStringLiteral("ax\u0301") << 1 << 1 << 1 << Kind::Deleting << 0;
        QTest::newRow("nothing joined")
            << QStringLiteral("abc") << 2 << 1 << 1 << Kind::Backspacing << 1;
        QTest::newRow("input method's removal before the caret")
            << QStringLiteral("abcdef") << 6 << 4 << 1 << Kind::Replacing << 5;
        QTest::newRow("input method's removal after the caret")
            << QStringLiteral("abcdef") << 2 << 3 << 2 << Kind::Replacing << 2;
        QTest::newRow("input method's removal around the caret")
            << QStringLiteral("abcdef") << 3 << 2 << 3 << Kind::Replacing << 2;
    }
    void removalLeavesTheCaretAtTheStartOfTheClusterItJoins() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(TEditControl::Kind, kind);
        QFETCH(int, expected);
        TEditControl control;
        control.SetText(text, cursor);
        QVERIFY(control.Replace(position, length, QString(), kind));
        QCOMPARE(control.cursor(), expected);
        QCOMPARE(control.anchor(), expected);
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QVERIFY(control.Redo(&undone));
        QCOMPARE(control.cursor(),
                 kind == TEditControl::Kind::Replacing ? control.ClusterStart(position) : expected);
    }

    // An input method's replacement is a step of its own, whose undo selects
    // what it replaced, as in QLineEdit; typing after it joins it.
    void inputMethodReplacementIsAStepOfItsOwn() {
        using Kind = TEditControl::Kind;
        TEditControl control;
        control.SetText(QStringLiteral("abcdef"));
        control.Replace(3, 0, QStringLiteral("X"), Kind::Replacing);
        QCOMPARE(control.cursor(), 4);
        control.Replace(4, 2, QString(), Kind::Replacing);
        QCOMPARE(control.text(), QStringLiteral("abcXf"));
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.text(), QStringLiteral("abcXdef"));
        QCOMPARE(control.selectedText(), QStringLiteral("de"));
        QCOMPARE(control.cursor(), 4);
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.text(), QStringLiteral("abcdef"));
        QCOMPARE(control.cursor(), 3);
        QVERIFY(!control.isUndoAvailable());

        control.SetText(QStringLiteral("abcdef"));
        control.Replace(2, 1, QStringLiteral("X"), Kind::Replacing);
        control.Replace(3, 0, QStringLiteral("y"), Kind::Typing);
        QCOMPARE(control.text(), QStringLiteral("abXydef"));
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.text(), QStringLiteral("abcdef"));
        QCOMPARE(control.selectedText(), QStringLiteral("c"));
        QCOMPARE(control.cursor(), 2);
        QVERIFY(!control.isUndoAvailable());
    }

    void typingBeforeAMarkLeavesTheCaretAfterIt() {
        TEditControl control;
        control.SetText(QStringLiteral("\u0301"), 0);
        control.Replace(0, 0, QStringLiteral("e"), TEditControl::Kind::Typing);
        QCOMPARE(control.cursor(), 2);
    }

    void directionFromTheFirstStrongCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("empty") << QString() << Qt::LeftToRight;
        QTest::newRow("digits only") << QStringLiteral("123") << Qt::LeftToRight;
        QTest::newRow("Latin then Hebrew") << QStringLiteral("abc שלום") << Qt::LeftToRight;
        QTest::newRow("Arabic") << QStringLiteral("مرحبا") << Qt::RightToLeft;
        QTest::newRow("digits then Hebrew") << QStringLiteral("12 שלום abc") << Qt::RightToLeft;
        QTest::newRow("Arabic-Indic digits then Latin") << QStringLiteral("١é") << Qt::LeftToRight;
        // Past the blocks of digits and blanks passed over whole.
        QTest::newRow("many digits then Hebrew")
            << QStringLiteral("1234567890 1234567 שלום abc") << Qt::RightToLeft;
        QTest::newRow("punctuation then Latin")
            << QStringLiteral("12345678@[`{~ 9abc") << Qt::LeftToRight;
        QTest::newRow("digits then an Arabic emoji-sized pair")
            << QStringLiteral("1234😀567 مرحبا") << Qt::RightToLeft;
    }
    void directionFromTheFirstStrongCharacter() {
        QFETCH(QString, text);
        QFETCH(Qt::LayoutDirection, direction);
        TEditControl control;
        control.SetText(text);
        QCOMPARE(control.Direction(), direction);
        // Built up by edits, the text has the same direction.
        TEditControl typed;
        for (QChar c : text)
            typed.Replace(typed.cursor(), 0, QString(c), TEditControl::Kind::Typing);
        QCOMPARE(typed.Direction(), direction);
    }

    void directionFollowsEditsBeforeTheFirstStrongCharacter() {
        TEditControl control;
        control.SetText(QStringLiteral("12 abc"));
        control.Replace(0, 0, QStringLiteral("שלום "));
        QCOMPARE(control.Direction(), Qt::RightToLeft);
        control.Replace(0, 5, QString());
        QCOMPARE(control.Direction(), Qt::LeftToRight);
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QCOMPARE(control.Direction(), Qt::RightToLeft);
    }

    // Double click's word: Unicode's, so a number with its separators is one.
    void wordAt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("word");
        QTest::newRow("decimal comma")
            << QStringLiteral("1,4142135623731") << 5 << QStringLiteral("1,4142135623731");
        QTest::newRow("at the end") << QStringLiteral("12 34") << 5 << QStringLiteral("34");
        QTest::newRow("first word") << QStringLiteral("12 34") << 1 << QStringLiteral("12");
        QTest::newRow("Hebrew") << QStringLiteral("abc שלום") << 5 << QStringLiteral("שלום");
        QTest::newRow("a word longer than any excerpt")
            << QString(5000, QLatin1Char('7')) + QStringLiteral(" 8") << 4000
            << QString(5000, QLatin1Char('7'));
    }
    void wordAt() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, word);
        TEditControl control;
        control.SetText(text);
        const auto [start, end] = control.WordAt(position);
        QCOMPARE(text.mid(start, end - start), word);
    }

    // Word moves find the end of a word of any length, far past the first excerpt.
    void wordMovesOverLongWords() {
        TEditControl control;
        const QString word(10000, QLatin1Char('5'));
        control.SetText(word + u' ' + word, 0);
        QCOMPARE(control.NextWord(0), 10001);
        QCOMPARE(control.PreviousWord(control.Length()), 10001);
        QCOMPARE(control.PreviousWord(10001), 0);
    }

    // A delete that deletes nothing is no step to undo and keeps what can be redone.
    void noOpChangesLeaveTheHistory() {
        TEditControl control;
        control.SetText(QStringLiteral("ab"));
        control.Replace(2, 0, QStringLiteral("c"));
        TEditControl::Restored undone;
        QVERIFY(control.Undo(&undone));
        QVERIFY(!control.Replace(0, 0, QString()));
        QVERIFY(!control.Replace(INT_MAX, INT_MAX, QString()));
        QVERIFY(control.isRedoAvailable());
        QVERIFY(control.Redo(&undone));
        QCOMPARE(control.text(), QStringLiteral("abc"));
    }

    // Out-of-range numbers from outside are clamped, never trusted.
    void positionsAreClamped() {
        TEditControl control;
        control.SetText(QStringLiteral("1😀"));
        control.SetSelection(INT_MIN, INT_MAX);
        QCOMPARE((std::pair{control.anchor(), control.cursor()}), (std::pair{0, 3}));
        // The emoji half of which was asked for goes whole.
        control.Replace(INT_MIN, 2, QStringLiteral("x"));
        QCOMPARE(control.text(), QStringLiteral("x"));
        control.Layout();
        for (int position : {INT_MIN, -1, 0, 100, INT_MAX}) {
            const int back = control.FromLayout(position);
            QVERIFY(back >= 0 && back <= control.Length());
        }
    }

    // Positions from the layout while composing count the composing text,
    // which is not the field's: they map back into the text.
    void layoutPositionsMapBackToTheText() {
        TEditControl control;
        control.SetText(QStringLiteral("12"));
        control.SetPreedit(QStringLiteral("abcdef"), 6, {});
        const QTextLayout& layout = control.Layout();
        QCOMPARE(layout.text().size() + layout.preeditAreaText().size(), 8);
        for (int position = 0; position <= 8; ++position)
            QVERIFY(control.FromLayout(position) <= 2);
        QCOMPARE(control.FromLayout(8), 2);
        QCOMPARE(control.CaretInLayout(), 8);
    }

    // An emoji exactly a stretch before the end: the stretch still holds the
    // last character and the caret.
    void stretchHoldsTheCaretWhereASurrogatePairStandsAtItsStart() {
        TEditControl control;
        const QString text = QString(3000, QLatin1Char('1')) + QStringLiteral("\U0001F600") +
                             QString(TEditControl::kStretch - 1, QLatin1Char('2'));
        control.SetText(text);
        QVERIFY(text.at(control.Length() - TEditControl::kStretch).isLowSurrogate());
        control.Layout();
        QVERIFY(control.StretchText().endsWith(QLatin1Char('2')));
        QCOMPARE(control.StretchStart() + control.StretchText().size(), control.Length());
        QVERIFY(control.cursor() - control.StretchStart() <= control.StretchText().size());
        QVERIFY(!control.StretchText().front().isLowSurrogate());
    }

    // A megabyte composed: a stretch of it around its caret is laid out, no
    // surrogate pair split at its ends, and all of it is kept to commit.
    void longComposingTextLaysOutOnlyAStretch_data() {
        QTest::addColumn<int>("cursor");
        QTest::newRow("caret at its end") << INT_MAX;
        QTest::newRow("caret at its start") << 0;
        QTest::newRow("caret inside it") << 300'001;
    }
    void longComposingTextLaysOutOnlyAStretch() {
        QFETCH(int, cursor);
        TEditControl control;
        control.SetText(QStringLiteral("12"));
        const QString composed = QStringLiteral("😀a").repeated(350'000);
        control.SetPreedit(composed, cursor, {{0, int(composed.size()), QTextCharFormat()}});
        const QTextLayout& layout = control.Layout();
        const QString shown = layout.preeditAreaText();
        // A surrogate pair at either end is shown whole.
        QVERIFY(shown.size() <= TEditControl::kStretch + 2);
        QVERIFY(!shown.front().isLowSurrogate() && !shown.back().isHighSurrogate());
        QVERIFY(composed.contains(shown));
        QCOMPARE(control.Preedit(), composed);
        const int caret = control.CaretInLayout() - layout.preeditAreaPosition();
        QVERIFY(caret >= 0 && caret <= shown.size());
        QCOMPARE(shown.left(caret), composed.left(control.PreeditCursor()).right(caret));
        QCOMPARE(control.FromLayout(layout.text().size() + shown.size()), control.Length());
    }

    // Ten megabytes: the stretch stays small, an edit at the end costs no scan.
    void longTextLaysOutOnlyAStretch() {
        TEditControl control;
        control.SetText(QString(10'000'000, QLatin1Char('1')));
        QVERIFY(control.Layout().text().size() <= TEditControl::kStretch);
        control.Replace(control.cursor(), 0, QStringLiteral("x"), TEditControl::Kind::Typing);
        QVERIFY(control.Layout().text().endsWith(QLatin1Char('x')));
        QCOMPARE(control.Direction(), Qt::LeftToRight);
    }
};

QTEST_MAIN(EditControlTest)

#include "edit_control_test.moc"
