// SPDX-License-Identifier: MIT
// The field replayed against QLineEdit, the platform's own field: seeded
// random sequences of keys and mouse gestures go to a TEdit and a QLineEdit
// alike, and after every step both must hold the same text, caret,
// selection, undo state, clipboard and primary selection (each field's own,
// see Held) and offer the same context menu; the field's caret must stand on a
// cluster boundary, and undoing all then redoing all must give the text back.
//
// ORVELKAN_DIFF_SEQUENCES, ORVELKAN_DIFF_STEPS and ORVELKAN_DIFF_SEED set how
// many sequences of how many steps run from which seed; a failure names its
// seed and steps, and ORVELKAN_DIFF_TRACE prints both fields after each.
//
// Differences that are meant, kept out of the sequences:
// - Left or Right over a selection goes to the selection's end, as on X11 and
//   in GTK; QLineEdit on the offscreen platform follows the Windows habit.
// - Ctrl+Backspace and Ctrl+Delete over a selection delete the selection, as
//   newer Qt does; Qt 6.4 first extends it by a word.
// - Ctrl+Home and Ctrl+End go to the text's start and end, as in GTK's
//   fields; QLineEdit on this platform leaves them.
// - A letter typed before a combining mark leaves the caret after the cluster
//   they make; QLineEdit leaves it inside the cluster.
// - The caret never stands inside a cluster: where QLineEdit's word moves
//   stop between a letter and its mark, or a deletion joins what stood
//   beside it into one cluster, the field stands before the cluster
//   (allowed in the comparison, and QLineEdit set to the field's caret).
//   Where QLineEdit on Qt 6.4 and 6.8 steps into a surrogate pair (beside
//   Devanagari or Thai its steps take the pair's halves apart; not on 6.11),
//   the field steps over the pair; where its character and word moves stop
//   inside a cluster (a letter and a joiner after it), the field goes on to
//   the cluster's end: both allowed likewise. Where its Delete or Backspace
//   there takes half a pair, the field takes the pair, and the sequence ends.
// - After redoing the deletion of a selection, Qt 6.4's QLineEdit reports a
//   selection that starts at -1 (its own fault): it is deselected.
// - A mark typed on a blank or a punctuation mark makes a cluster that Qt's
//   word moves cut in two; the field keeps it whole. Word moves and
//   deletions are left out while a deletion has left such a cluster; marks
//   are typed on letters of their script only (Qt 6.4 and 6.8 find a
//   boundary everywhere in a text with Thai, so a Thai mark on a digit would
//   pass for a character).
// - Qt 6.4's redo runs on into the next step's selection and separator, so
//   after a redo its steps may part from the field's (which redoes a step
//   and leaves the caret after it): an undo or redo that differs after a
//   redo ends the sequence.
// - Double click takes Unicode's word (1,4142 is one), where Qt 6.4 stops at
//   punctuation: tested on its own, and replayed only as the start of three
//   or four presses, which select all.
// - A paragraph that begins right to left stands at the field's right, where
//   Qt 6.4 puts it at the left: clicks are replayed only on texts that fit and
//   begin left to right, where both put each character at the same place.
// - Undo and redo are announced to a screen reader (an end-to-end test
//   listens); the offscreen platform has no screen reader to compare.
// - Text typed, pasted or committed by an input method that would join the
//   cluster after it is left out: the field's caret goes after that cluster
//   (see above), and Qt's word moves cut such clusters in two.
// - An input method's commit away from the caret that replaces nothing
//   starts a step to undo of its own, as every replacement does, and typing
//   after a removal away from the caret starts one; QLineEdit joins them to
//   the typing before or after, even where the two do not touch (its undo
//   keeps each character, the field's each step as a range): left out. An
//   input method's selection ends no step in either, so typing after it
//   parts them likewise: an undo or redo that differs after it ends the
//   sequence, as after a redo.
// - A read-only field tells an input method it takes nothing (ImEnabled
//   false, QLineEdit true), and takes nothing from one, where QLineEdit
//   takes a commit or a selection sent to it: input method events go to
//   editable fields only.
// - A click right of the composing text while the input method keeps it
//   (commits it later, or never) puts QLineEdit's caret where the click lands
//   in the text with the composing text, past the text's end once that is
//   gone, and a commit there pads the text with blanks; the field's caret
//   goes where the click lands on the text as it was shown: left out.
// - An input method is given a stretch of a long text as the surrounding text
//   (QLineEdit gives the whole), holding the caret and the selection: the
//   positions are compared in the text, through ImAbsolutePosition.

#include "edit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QShortcut>
#include <QTest>
#include <QTextLayout>
#include <functional>
#include <map>
#include <memory>

namespace {

struct Text {
    const char* name;
    QString text;
    bool readOnly;
};

const QString kLong = QStringLiteral("1234567890 ").repeated(230) + QStringLiteral("Ende");

const std::vector<Text> kTexts = {
    {"empty", QString(), false},
    {"left to right", QStringLiteral("12 345 abc,def"), false},
    {"Hebrew", QStringLiteral("שלום עולם"), false},
    {"Arabic", QStringLiteral("مرحبا بالعالم ١٢٣"), false},
    {"mixed", QStringLiteral("abc שלום 123 مرحبا x"), false},
    {"emoji", QStringLiteral("1😀2 🎉 👨\u200d👩\u200d👧 🇩🇪"), false},
    {"combining marks", QStringLiteral("e\u0301a\u0308 ١e\u0301 n\u0303"), false},
    {"joined emoji", QStringLiteral("\U0001F469\u200d1\U0001F600 \U0001F469\u200d\U0001F600"),
     false},
    {"Devanagari", QStringLiteral("नमस्ते दुनिया क्षत्रिय"), false},
    {"Devanagari beside Thai", QStringLiteral("क्षत्रिय สวัสดีครับ 12"), false},
    {"Bengali and Tamil", QStringLiteral("ক্ষমা বাংলা க்ஷ தமிழ்"), false},
    {"long", kLong, false},
    {"read-only", QStringLiteral("12,5 cm² שלום"), true},
    {"read-only long", kLong, true},
};

// What a user types: digits, letters of three scripts, blanks, an emoji, a mark.
const QStringList kTyped = {
    QStringLiteral("1"),      QStringLiteral("7"),      QStringLiteral("a"),
    QStringLiteral("Z"),      QStringLiteral(" "),      QStringLiteral(","),
    QStringLiteral("ש"),      QStringLiteral("م"),      QStringLiteral("\U0001F600"),
    QStringLiteral("\u0301"), QStringLiteral("é"),      QStringLiteral("क"),
    QStringLiteral("ष"),      QStringLiteral("\u094d"), QStringLiteral("ส"),
    QStringLiteral("\u0e31")};
// What an input method commits in place of text around the caret.
const QStringList kCommitted = {QString(), QStringLiteral("X"), QStringLiteral("क्ष"),
                                QStringLiteral("\U0001F600"), QStringLiteral("ab")};
const QStringList kClipboard = {QStringLiteral("42"),         QStringLiteral("x y"),
                                QStringLiteral("שלום"),       QStringLiteral("1\n2"),
                                QStringLiteral("\U0001F600"), QString()};

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const std::vector<Key> kKeys = {
    {Qt::Key_Left, {}},
    {Qt::Key_Right, {}},
    {Qt::Key_Left, Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ShiftModifier},
    {Qt::Key_Home, {}},
    {Qt::Key_End, {}},
    {Qt::Key_Home, Qt::ShiftModifier},
    {Qt::Key_End, Qt::ShiftModifier},
    {Qt::Key_Left, Qt::ControlModifier},
    {Qt::Key_Right, Qt::ControlModifier},
    {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_Backspace, {}},
    {Qt::Key_Delete, {}},
    {Qt::Key_Backspace, Qt::ControlModifier},
    {Qt::Key_Delete, Qt::ControlModifier},
    {Qt::Key_A, Qt::ControlModifier},
    {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},
    {Qt::Key_V, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier},
    {Qt::Key_Y, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
};

// What each field shows a user, and what it would undo.
struct State {
    QString text;
    int cursor;
    int selectionStart;
    int selectionEnd;
    bool undo;
    bool redo;
    QString clipboard;
    QString primary;
    bool operator==(const State&) const = default;
};

QString Describe(const State& s) {
    return QStringLiteral("text \"%1\" caret %2 selection %3..%4 undo %5 redo %6 clipboard \"%7\" "
                          "primary \"%8\"")
        .arg(s.text.size() > 60 ? s.text.left(20) + QStringLiteral("…") + s.text.right(20) : s.text)
        .arg(s.cursor)
        .arg(s.selectionStart)
        .arg(s.selectionEnd)
        .arg(s.undo)
        .arg(s.redo)
        .arg(s.clipboard, s.primary);
}

// Each field's own clipboard and primary selection, as its last step left
// them. The platform has one of each, which the two fields take turns at
// (EditDiffTest::Apply): what one left can then never hide what the other did.
struct Held {
    QString clipboard;
    QString primary;
};

Held& HeldBy(const QWidget* field) {
    static std::map<const QWidget*, Held> held;
    return held[field];
}

template <class Field> State Read(const Field& field) {
    const bool selected = field.hasSelectedText();
    return {field.text(),
            field.cursorPosition(),
            selected ? int(field.selectionStart()) : field.cursorPosition(),
            selected ? int(field.selectionStart() + field.selectedText().size())
                     : field.cursorPosition(),
            field.isUndoAvailable(),
            field.isRedoAvailable(),
            HeldBy(&field).clipboard,
            HeldBy(&field).primary};
}

// Beside Thai or Devanagari, Qt's layout up to 6.8 finds boundaries inside surrogate pairs.
bool SplitsPair(const QString& text, int position) {
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate() &&
           text.at(position - 1).isHighSurrogate();
}

// Where a caret may stand: where Qt's text layout lets it, as in QLineEdit
// (QTextBoundaryFinder, beside Thai or Devanagari, finds a boundary at every
// position), never inside a surrogate pair.
bool OnBoundary(const QString& text, int position) {
    if (position == 0 || position == text.size())
        return true;
    return !SplitsPair(text, position) && QTextLayout(text).isValidCursorPosition(position);
}

bool InsideACluster(const State& s) {
    return !OnBoundary(s.text, s.cursor) || !OnBoundary(s.text, s.selectionStart) ||
           !OnBoundary(s.text, s.selectionEnd);
}

// A state with its caret and selection moved to the starts of their clusters.
State Snapped(State s) {
    const QTextLayout layout(s.text);
    for (int* position : {&s.cursor, &s.selectionStart, &s.selectionEnd}) {
        if (!OnBoundary(s.text, *position))
            *position = layout.previousCursorPosition(*position);
        if (SplitsPair(s.text, *position))
            --*position;
    }
    return s;
}

// Whether `oracle` stands inside surrogate pairs only where `mine` stands
// beside them, as the same state otherwise.
bool BesideThePairs(const State& oracle, const State& mine) {
    if (oracle.text != mine.text)
        return false;
    State moved = oracle;
    for (auto [position, to] : {std::pair{&moved.cursor, mine.cursor},
                                std::pair{&moved.selectionStart, mine.selectionStart},
                                std::pair{&moved.selectionEnd, mine.selectionEnd}}) {
        if (SplitsPair(oracle.text, *position) && std::abs(*position - to) == 1)
            *position = to;
    }
    return moved == mine;
}

// Whether `mine` stands at an end of each cluster that `oracle` stands
// inside, as the same state otherwise.
bool AtTheClustersEnds(const State& oracle, const State& mine) {
    if (oracle.text != mine.text)
        return false;
    const QTextLayout layout(oracle.text);
    State moved = oracle;
    for (auto [position, to] : {std::pair{&moved.cursor, mine.cursor},
                                std::pair{&moved.selectionStart, mine.selectionStart},
                                std::pair{&moved.selectionEnd, mine.selectionEnd}}) {
        if (OnBoundary(oracle.text, *position))
            continue;
        const int start = layout.previousCursorPosition(*position);
        const int end = layout.nextCursorPosition(*position);
        if (to == start || to == end)
            *position = to;
    }
    return moved == mine;
}

bool HasLoneSurrogate(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Whether a mark stands on a blank or a punctuation mark, where a deletion
// left it.
bool HasMarkOnNoLetter(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isMark() &&
            (i == 0 || !(text.at(i - 1).isLetterOrNumber() || text.at(i - 1).isMark())))
            return true;
    }
    return false;
}

// Whether a mark typed at `position` stands on a letter of its script (a
// Latin one for a mark of every script).
bool OnItsLetter(const QString& text, int position, QChar mark) {
    if (position == 0 || !text.at(position - 1).isLetterOrNumber())
        return false;
    const QChar::Script script =
        mark.script() == QChar::Script_Inherited ? QChar::Script_Latin : mark.script();
    return text.at(position - 1).script() == script;
}

// Whether `inserted` put in place of `length` units at `position` would join
// the cluster after it.
bool JoinsWhatFollows(const QString& text, int position, int length, const QString& inserted) {
    if (inserted.isEmpty())
        return false;
    QString after = text;
    after.replace(position, length, inserted);
    // A mark or a joiner after it joins it whatever the layout says
    // (beside Thai, Qt's layout up to 6.8 finds a boundary everywhere).
    const int end = position + int(inserted.size());
    return !OnBoundary(after, end) ||
           (end < after.size() && (after.at(end).isMark() || after.at(end) == u'\u200d'));
}

int Anchor(const State& s) {
    return s.cursor == s.selectionStart ? s.selectionEnd : s.selectionStart;
}

// Where the surrounding text a field gives an input method starts in its text.
int SurroundingStart(const QWidget* field) {
    const QVariant absolute = field->inputMethodQuery(Qt::ImAbsolutePosition);
    const int cursor = field->inputMethodQuery(Qt::ImCursorPosition).toInt();
    return absolute.isValid() ? absolute.toInt() - cursor : 0;
}

// What an input method is told of the text around the caret must be the
// field's text, caret and selection; empty when it is.
template <class Field> QString SurroundingFault(const Field& field) {
    const State s = Read(field);
    const QString surrounding = field.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = field.inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = field.inputMethodQuery(Qt::ImAnchorPosition).toInt();
    const int start = SurroundingStart(&field);
    if (start < 0 || s.text.mid(start, surrounding.size()) != surrounding)
        return QStringLiteral("the surrounding text from %1 is not the text's").arg(start);
    if (start + cursor != s.cursor || start + anchor != Anchor(s))
        return QStringLiteral("caret %1 and anchor %2 from %3").arg(cursor).arg(anchor).arg(start);
    if (surrounding.mid(std::min(cursor, anchor), std::abs(cursor - anchor)) !=
        field.inputMethodQuery(Qt::ImCurrentSelection).toString())
        return QStringLiteral("the selection in the surrounding text is not the selection");
    if (field.inputMethodQuery(Qt::ImTextBeforeCursor).toString() != surrounding.left(cursor) ||
        field.inputMethodQuery(Qt::ImTextAfterCursor).toString() != surrounding.mid(cursor))
        return QStringLiteral("the text before or after the caret is not the surrounding text's");
    return QString();
}

// What a field's context menu offers, with the clipboard the field left
// (Paste asks it): each item, and whether it can be chosen.
QString Offered(QWidget* field) {
    QGuiApplication::clipboard()->setText(HeldBy(field).clipboard);
    auto* line = qobject_cast<QLineEdit*>(field);
    const std::unique_ptr<QMenu> menu(
        line ? line->createStandardContextMenu()
             : static_cast<TEdit*>(field)->createStandardContextMenu());
    QStringList items;
    for (const QAction* item : menu->actions()) {
        items << (item->isSeparator() ? QStringLiteral("|")
                  : item->isEnabled() ? item->text()
                                      : QStringLiteral("(%1)").arg(item->text()));
    }
    return items.join(u' ');
}

// A number the run is given in the environment (ORVELKAN_DIFF_...), or the fallback.
int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// A step as the run reports it: its seed, the steps so far and both fields' states; printed
// at once where the run is traced.
QString Traced(int seed, const QStringList& log, const State& mine, const State& oracle,
               bool trace) {
    const QString where =
        QStringLiteral("seed %1: %2\n  TEdit:     %3\n  QLineEdit: %4")
            .arg(seed)
            .arg(log.join(QStringLiteral(", ")), Describe(mine), Describe(oracle));
    if (trace)
        qInfo("%s", qPrintable(where));
    return where;
}

} // namespace

class EditDiffTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> ourWindow;
    std::unique_ptr<QWidget> theirWindow;
    TEdit* ours = nullptr;
    QLineEdit* theirs = nullptr;

    // One step, given to each field with the clipboard and the primary
    // selection it left, which are taken back as the step leaves them.
    void Apply(const std::function<void(QWidget*)>& step) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The offscreen platform has no primary selection; X11 has.
        const bool primary = clipboard->supportsSelection();
        for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)}) {
            Held& held = HeldBy(field);
            clipboard->setText(held.clipboard);
            if (primary)
                clipboard->setText(held.primary, QClipboard::Selection);
            step(field);
            held = {clipboard->text(),
                    primary ? clipboard->text(QClipboard::Selection) : QString()};
        }
    }

private slots:
    void initTestCase() {
        // Each field in a window of its own, so that neither takes the other's focus.
        const QFont font(QStringLiteral("Liberation Sans"), 9);
        for (auto* window : {&ourWindow, &theirWindow}) {
            *window = std::make_unique<QWidget>();
            (*window)->resize(200, 40);
            (*window)->setFont(font);
        }
        ours = new TEdit(ourWindow.get());
        theirs = new QLineEdit(theirWindow.get());
        theirs->setMaxLength(1 << 20);
        for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)}) {
            field->setGeometry(10, 10, 150, 23);
            field->window()->show();
            field->setFocus();
        }
        QVERIFY(QTest::qWaitForWindowExposed(ourWindow.get()));
        QVERIFY(QTest::qWaitForWindowExposed(theirWindow.get()));
    }
    void cleanupTestCase() {
        ourWindow.reset();
        theirWindow.reset();
    }

    void replayedAgainstQLineEdit() {
        const int sequences = Setting("ORVELKAN_DIFF_SEQUENCES", 120);
        const int steps = Setting("ORVELKAN_DIFF_STEPS", 40);
        const int firstSeed = Setting("ORVELKAN_DIFF_SEED", 1);
        const bool trace = qEnvironmentVariableIsSet("ORVELKAN_DIFF_TRACE");
        int clean = 0;
        int intended = 0;
        for (int seed = firstSeed; seed < firstSeed + sequences; ++seed) {
            QRandomGenerator random{quint32(seed)};
            const Text& text = kTexts[random.bounded(int(kTexts.size()))];
            const QString copied = kClipboard[random.bounded(kClipboard.size())];
            for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)})
                HeldBy(field) = {copied, QString()};
            for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)})
                field->setProperty("readOnly", text.readOnly);
            ours->setText(text.text);
            theirs->setText(text.text);
            QStringList log{QString::fromLatin1(text.name)};
            bool redoSeen = false;
            bool parted = false;
            for (int step = 0; step < steps; ++step) {
                const State now = Read(*ours);
                QString shown = ours->text();
                for (QChar& c : shown) {
                    if (c.unicode() < 0x20)
                        c = u' ';
                }
                const bool fits =
                    shown.size() < 40 && ours->Control().Direction() == Qt::LeftToRight &&
                    QFontMetrics(ours->font()).horizontalAdvance(shown) < ours->width() - 20;
                const int kind = random.bounded(12);
                const int selected = now.selectionEnd - now.selectionStart;
                bool history = false;
                bool moved = false;
                if (kind < 3) {
                    // Typing, never before what the typed text would join, and
                    // marks on letters of their script only.
                    const QString typed = kTyped[random.bounded(kTyped.size())];
                    if (JoinsWhatFollows(now.text, now.selectionStart, selected, typed) ||
                        (typed.front().isMark() &&
                         !OnItsLetter(now.text, now.selectionStart, typed.front())))
                        continue;
                    log << QStringLiteral("type \"%1\"").arg(typed);
                    Apply([&](QWidget* field) {
                        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, typed,
                                            Qt::NoModifier);
                    });
                } else if (kind >= 10 && text.readOnly) {
                    continue;
                } else if (kind == 10) {
                    // An input method's commit in place of text around the caret,
                    // taken after the selection it replaces, from whole clusters.
                    const QString commit = kCommitted[random.bounded(kCommitted.size())];
                    const int start = random.bounded(9) - 5;
                    const int length = random.bounded(4);
                    QString text = now.text;
                    int caret = now.cursor;
                    if (selected > 0 && (!commit.isEmpty() || length > 0)) {
                        text.remove(now.selectionStart, selected);
                        caret = now.selectionStart;
                    }
                    const int from = caret + start;
                    if (commit.isEmpty() ? length == 0 || start > 0 || start + length < 0
                                         : length == 0 && start != 0)
                        continue;
                    if (from < 0 || from + length > text.size() || !OnBoundary(text, from) ||
                        !OnBoundary(text, from + length) ||
                        JoinsWhatFollows(text, from, length, commit))
                        continue;
                    log << QStringLiteral("commit \"%1\" for (%2, %3)")
                               .arg(commit)
                               .arg(start)
                               .arg(length);
                    Apply([&](QWidget* field) {
                        QInputMethodEvent event;
                        event.setCommitString(commit, start, length);
                        QApplication::sendEvent(field, &event);
                    });
                } else if (kind == 11) {
                    // An input method's selection, in the surrounding text it was given.
                    const int anchor = random.bounded(int(now.text.size()) + 1);
                    const int cursor = random.bounded(int(now.text.size()) + 1);
                    if (!OnBoundary(now.text, anchor) || !OnBoundary(now.text, cursor))
                        continue;
                    log << QStringLiteral("select %1..%2 by the input method")
                               .arg(anchor)
                               .arg(cursor);
                    redoSeen = true; // parts the histories, see above
                    Apply([&](QWidget* field) {
                        const int start = SurroundingStart(field);
                        QInputMethodEvent event(QString(),
                                                {{QInputMethodEvent::Selection, anchor - start,
                                                  cursor - anchor, QVariant()}});
                        QApplication::sendEvent(field, &event);
                    });
                } else if (kind < 9 || !fits) {
                    const Key key = kKeys[random.bounded(int(kKeys.size()))];
                    const bool control = key.modifiers & Qt::ControlModifier;
                    const bool plainArrow = (key.key == Qt::Key_Left || key.key == Qt::Key_Right) &&
                                            key.modifiers == Qt::NoModifier;
                    const bool wordDelete =
                        control && (key.key == Qt::Key_Backspace || key.key == Qt::Key_Delete);
                    const bool word = control && (wordDelete || key.key == Qt::Key_Left ||
                                                  key.key == Qt::Key_Right);
                    if ((selected > 0 && (plainArrow || wordDelete)) ||
                        (word && HasMarkOnNoLetter(now.text)))
                        continue;
                    if (key.key == Qt::Key_V && !(key.modifiers & Qt::ShiftModifier) &&
                        JoinsWhatFollows(now.text, now.selectionStart, selected,
                                         HeldBy(ours).clipboard))
                        continue;
                    log << QKeySequence(QKeyCombination(key.modifiers, key.key)).toString();
                    Apply([&](QWidget* field) { QTest::keyClick(field, key.key, key.modifiers); });
                    const bool redo = key.key == Qt::Key_Y ||
                                      (key.key == Qt::Key_Z && key.modifiers & Qt::ShiftModifier);
                    history = key.key == Qt::Key_Z || redo;
                    moved = key.key == Qt::Key_Left || key.key == Qt::Key_Right;
                    redoSeen = redoSeen || redo;
                } else if (random.bounded(4) == 0) {
                    // Three or four presses in a row at one place (two select a
                    // word, which differs, see above), or a middle click.
                    const int x = 10 + random.bounded(ours->width() - 20);
                    const int presses = random.bounded(3) == 0 ? 1 : 3 + random.bounded(2);
                    log << (presses == 1 ? QStringLiteral("middle click %1").arg(x)
                                         : QStringLiteral("%1 presses %2").arg(presses).arg(x));
                    Apply([&](QWidget* field) {
                        const QPoint at(x, field->height() / 2);
                        if (presses == 1) {
                            QTest::mouseClick(field, Qt::MiddleButton, {}, at);
                            return;
                        }
                        QTest::mouseDClick(field, Qt::LeftButton, {}, at);
                        for (int press = 2; press < presses; ++press)
                            QTest::mouseClick(field, Qt::LeftButton, {}, at);
                    });
                } else {
                    // A click or a drag, with Shift sometimes.
                    const int from = 10 + random.bounded(ours->width() - 20);
                    const int to =
                        random.bounded(2) ? from : 10 + random.bounded(ours->width() - 20);
                    const Qt::KeyboardModifiers shift =
                        random.bounded(4) ? Qt::NoModifier : Qt::ShiftModifier;
                    log << QStringLiteral("mouse %1→%2%3")
                               .arg(from)
                               .arg(to)
                               .arg(shift ? QStringLiteral(" shift") : QString());
                    Apply([&](QWidget* field) {
                        const int y = field->height() / 2;
                        QTest::mousePress(field, Qt::LeftButton, shift, QPoint(from, y));
                        if (to != from)
                            QTest::mouseMove(field, QPoint(to, y));
                        QTest::mouseRelease(field, Qt::LeftButton, shift, QPoint(to, y));
                    });
                }
                // Qt 6.4's redo of a deleted selection leaves it a selection from -1.
                if (theirs->hasSelectedText() && theirs->selectionStart() < 0) {
                    theirs->deselect();
                    ++intended;
                }
                const State mine = Read(*ours);
                State oracle = Read(*theirs);
                if (mine != oracle && InsideACluster(oracle) &&
                    (Snapped(oracle) == Snapped(mine) || BesideThePairs(oracle, mine) ||
                     (moved && AtTheClustersEnds(oracle, mine)))) {
                    const int anchor = ours->cursorPosition() == mine.selectionStart
                                           ? mine.selectionEnd
                                           : mine.selectionStart;
                    theirs->setSelection(anchor, ours->cursorPosition() - anchor);
                    oracle = Read(*theirs);
                    ++intended;
                }
                const QString where = Traced(seed, log, mine, oracle, trace);
                if ((redoSeen && history && mine != oracle) ||
                    (HasLoneSurrogate(oracle.text) && !HasLoneSurrogate(mine.text))) {
                    ++intended; // the histories or the texts part here: the sequence ends
                    parted = true;
                    break;
                }
                QVERIFY2(mine == oracle, qPrintable(where));
                const QString myMenu = Offered(ours), theirMenu = Offered(theirs);
                QVERIFY2(myMenu == theirMenu,
                         qPrintable(where + QStringLiteral("\n  TEdit's menu:     ") + myMenu +
                                    QStringLiteral("\n  QLineEdit's menu: ") + theirMenu));
                for (const QString& fault : {SurroundingFault(*ours), SurroundingFault(*theirs)})
                    QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral(", ") + where));
                QVERIFY2(OnBoundary(mine.text, ours->cursorPosition()) &&
                             OnBoundary(mine.text, mine.selectionStart) &&
                             OnBoundary(mine.text, mine.selectionEnd),
                         qPrintable(QStringLiteral("caret inside a cluster, ") + where));
                ++clean;
            }
            // Undo all, then redo as many steps: the text comes back, in both.
            const QString last = ours->text();
            int undone = 0;
            int theirsUndone = 0;
            for (; ours->isUndoAvailable(); ++undone)
                ours->undo();
            for (; theirs->isUndoAvailable(); ++theirsUndone)
                theirs->undo();
            const QString where = QStringLiteral("seed %1: %2, then undo all and redo all")
                                      .arg(seed)
                                      .arg(log.join(QStringLiteral(", ")));
            QVERIFY2(parted || ours->text() == theirs->text(), qPrintable(where));
            for (int i = 0; i < undone; ++i)
                ours->redo();
            for (int i = 0; i < theirsUndone; ++i)
                theirs->redo();
            QVERIFY2(ours->text() == last,
                     qPrintable(where + QStringLiteral(": TEdit ") + ours->text()));
            QVERIFY2(parted || theirs->text() == last,
                     qPrintable(where + QStringLiteral(": QLineEdit ") + theirs->text()));
        }
        qInfo("%d steps ran clean, %d with an intended difference", clean, intended);
    }

    // A click, a middle click, a double click or a key while composing, in
    // the order a real input method sends its part: the composing text
    // shown, the gesture, then the input method's commit of what it showed,
    // or nothing (fcitx5 keeps composing after a click inside its text and
    // commits later, if at all). The input method's commit is its own to
    // send: a field that also commits what it showed types it twice.
    void clickWhileComposingAgainstQLineEdit() {
        const int sequences = Setting("ORVELKAN_DIFF_SEQUENCES", 120);
        const int firstSeed = Setting("ORVELKAN_DIFF_SEED", 1);
        const bool trace = qEnvironmentVariableIsSet("ORVELKAN_DIFF_TRACE");
        const QStringList texts = {QString(), QStringLiteral("3"), QStringLiteral("34"),
                                   QStringLiteral("12 345"), QStringLiteral("ab cd")};
        const QStringList composed = {QStringLiteral("ka"), QStringLiteral("にほんご"),
                                      QStringLiteral("가"), QStringLiteral("क्ष"),
                                      QStringLiteral("\U0001F600x")};
        int clean = 0;
        for (int seed = firstSeed; seed < firstSeed + sequences; ++seed) {
            QRandomGenerator random{quint32(seed)};
            for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)})
                field->setProperty("readOnly", false);
            const QString text = texts[random.bounded(texts.size())];
            ours->setText(text);
            theirs->setText(text);
            QGuiApplication::clipboard()->setText(kClipboard[random.bounded(2)]);
            QStringList log{QStringLiteral("\"%1\"").arg(text)};
            for (int step = 0; step < 8; ++step) {
                int caret = random.bounded(int(ours->text().size()) + 1);
                while (!OnBoundary(ours->text(), caret))
                    --caret;
                const QString preedit = composed[random.bounded(composed.size())];
                log << QStringLiteral("caret %1, compose \"%2\"").arg(caret).arg(preedit);
                Apply([&](QWidget* field) {
                    if (auto* line = qobject_cast<QLineEdit*>(field))
                        line->setCursorPosition(caret);
                    else
                        static_cast<TEdit*>(field)->setCursorPosition(caret);
                    QInputMethodEvent event(
                        preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()}});
                    QApplication::sendEvent(field, &event);
                });
                // On the composing text's ends, inside it, or anywhere.
                const int start = ours->CharacterRect(ours->cursorPosition()).x();
                const QFontMetrics metrics(ours->font());
                const int xs[] = {start, start + metrics.horizontalAdvance(preedit.left(1)),
                                  start + metrics.horizontalAdvance(preedit),
                                  10 + random.bounded(ours->width() - 20)};
                const int x = xs[random.bounded(4)];
                const int gesture = random.bounded(6);
                const QString gestures[] = {
                    QStringLiteral("click"),        QStringLiteral("middle click"),
                    QStringLiteral("double click"), QStringLiteral("Ctrl+V"),
                    QStringLiteral("Home"),         QStringLiteral("click")};
                const bool commits = random.bounded(2);
                // QLineEdit's caret past the text's end, and a word of its own
                // off the composing text, see above: left out; clicks only
                // where both show the same, on what fits.
                const bool fits =
                    metrics.horizontalAdvance(ours->text() + preedit) < ours->width() - 20;
                const bool mouse = gesture != 3 && gesture != 4;
                if ((mouse && !fits) || ((gesture <= 1 || gesture == 5) && x > xs[2]) ||
                    (gesture == 2 && (x < xs[0] || x > xs[2]))) {
                    Apply([](QWidget* field) {
                        QInputMethodEvent event;
                        QApplication::sendEvent(field, &event);
                    });
                    log.removeLast();
                    continue;
                }
                log << QStringLiteral("%1 %2%3")
                           .arg(gestures[gesture])
                           .arg(gesture == 3 || gesture == 4 ? QString() : QString::number(x))
                           .arg(commits ? QStringLiteral(", the input method commits") : QString());
                Apply([&](QWidget* field) {
                    const QPoint at(x, field->height() / 2);
                    switch (gesture) {
                    case 1:
                        QTest::mouseClick(field, Qt::MiddleButton, {}, at);
                        break;
                    case 2:
                        QTest::mouseDClick(field, Qt::LeftButton, {}, at);
                        break;
                    case 3:
                        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                        break;
                    case 4:
                        QTest::keyClick(field, Qt::Key_Home);
                        break;
                    default:
                        QTest::mouseClick(field, Qt::LeftButton, {}, at);
                    }
                    if (commits) {
                        QInputMethodEvent event;
                        event.setCommitString(preedit);
                        QApplication::sendEvent(field, &event);
                    }
                });
                const State mine = Read(*ours);
                const State oracle = Read(*theirs);
                const QString where = Traced(seed, log, mine, oracle, trace);
                QVERIFY2(mine == oracle, qPrintable(where));
                ++clean;
                // What is still composed goes, in both, before the next step.
                Apply([](QWidget* field) {
                    QInputMethodEvent event;
                    QApplication::sendEvent(field, &event);
                });
            }
        }
        qInfo("%d steps ran clean", clean);
    }

    // A shortcut of the window fires for the keys QLineEdit leaves to it, and
    // never for those it keeps while it has the focus, editable or read-only.
    void leavesTheWindowTheShortcutsQLineEditLeaves() {
        std::vector<Key> chords = kKeys;
        const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, control = Qt::ControlModifier;
        for (const Qt::Key key :
             {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_Insert,
              Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_Escape, Qt::Key_Return, Qt::Key_F2,
              Qt::Key_A, Qt::Key_7, Qt::Key_Space, Qt::Key_K, Qt::Key_U}) {
            for (const Qt::KeyboardModifiers modifiers :
                 {none, shift, control, control | shift, Qt::KeyboardModifiers(Qt::AltModifier),
                  Qt::KeyboardModifiers(Qt::KeypadModifier)})
                chords.push_back({key, modifiers});
        }
        for (const bool readOnly : {false, true}) {
            for (const Key& chord : chords) {
                int fired[2] = {0, 0};
                int i = 0;
                for (QWidget* field :
                     {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)}) {
                    field->setProperty("readOnly", readOnly);
                    field->setProperty("text", QStringLiteral("ab cd"));
                    field->window()->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(field->window()));
                    field->setFocus();
                    QShortcut shortcut(QKeySequence(QKeyCombination(chord.modifiers, chord.key)),
                                       field->window());
                    connect(&shortcut, &QShortcut::activated, [&fired, i] { ++fired[i]; });
                    QTest::keyClick(field, chord.key, chord.modifiers);
                    ++i;
                }
                QVERIFY2(
                    fired[0] == fired[1],
                    qPrintable(QStringLiteral("%1%2: the window's shortcut fires %3 times "
                                              "beside TEdit, %4 beside QLineEdit")
                                   .arg(QKeySequence(QKeyCombination(chord.modifiers, chord.key))
                                            .toString(),
                                        readOnly ? QStringLiteral(", read-only") : QString())
                                   .arg(fired[0])
                                   .arg(fired[1])));
            }
        }
    }

    // The field looks as QLineEdit does, at every scale it is run at: the
    // text in the same pixels, scrolled by whole pixels, and the caret where
    // QLineEdit puts it.
    void looksLikeQLineEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("short") << QStringLiteral("12,5 cm²") << true;
        QTest::newRow("long, at its end") << QStringLiteral("1234567890 ").repeated(8) << true;
        QTest::newRow("long, from its start") << QStringLiteral("1234567890 ").repeated(8) << false;
        QTest::newRow("emoji and accents") << QStringLiteral("1😀 é ñ 7") << true;
    }
    void looksLikeQLineEdit() {
        QFETCH(QString, text);
        QFETCH(bool, atEnd);
        for (QWidget* field : {static_cast<QWidget*>(ours), static_cast<QWidget*>(theirs)})
            field->setProperty("readOnly", false);
        ours->setText(text);
        theirs->setText(text);
        if (!atEnd) {
            ours->setCursorPosition(0);
            theirs->setCursorPosition(0);
        }
        ours->clearFocus();
        theirs->clearFocus();
        // QLineEdit scrolls as it paints.
        const QImage mine = ours->grab().toImage();
        const QImage oracle = theirs->grab().toImage();
        // QLineEdit's answer spans 5 pixels left of its caret.
        const QRect caret = ours->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect theirCaret = theirs->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QCOMPARE(caret.x(), theirCaret.x() + 5);
        if (mine != oracle) {
            mine.save(QStringLiteral("looks-TEdit.png"));
            oracle.save(QStringLiteral("looks-QLineEdit.png"));
        }
        QVERIFY(mine == oracle);
        // With the focus, the caret too: as wide, at the same place.
        const auto focused = [](QWidget* field) {
            field->window()->activateWindow();
            // Activation comes back from the platform a turn of the event loop later.
            if (!QTest::qWaitForWindowActive(field->window()))
                return QImage();
            field->setFocus(Qt::OtherFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->deselect();
            else
                static_cast<TEdit*>(field)->deselect();
            return field->grab().toImage();
        };
        const QImage myCaret = focused(ours);
        QVERIFY(!myCaret.isNull());
        const QImage theirFocused = focused(theirs);
        QVERIFY(!theirFocused.isNull());
        QVERIFY(myCaret != mine);
        if (myCaret != theirFocused) {
            myCaret.save(QStringLiteral("looks-caret-TEdit.png"));
            theirFocused.save(QStringLiteral("looks-caret-QLineEdit.png"));
        }
        QVERIFY(myCaret == theirFocused);
    }
};

QTEST_MAIN(EditDiffTest)

#include "edit_diff_test.moc"
