// SPDX-License-Identifier: MIT
// Drives one edit field in a window through a sequence of steps decoded from the input: keys with
// their modifiers, typed odd texts, mouse presses, moves and double clicks anywhere, an input
// method's composing and committed text with attributes and ranges out of range, setText, the
// read-only switch, the clipboard, the context menu's items, every call of the screen reader's
// text interfaces with bad offsets and every input-method query. After each step it checks what
// always holds: caret and selection inside the text, at the start of a character (never inside
// a surrogate pair or a grapheme cluster); every offset the field gives out inside the text; the
// input method's caret inside the surrounding text it is given; and, now and then, undoing every
// step and redoing them all gives the text back. A violation aborts, for libFuzzer to report.
//
// ORVELKAN_FUZZ_KNOWN_FAULTS names faults already found and recorded in fuzz/edit-regressions/
// (comma-separated: see kKnownFaults); the steps that reach them are left out, so that a run
// looks past them for new ones.

#include "edit.h"
#include "edit_accessible.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>
#include <fuzzer/FuzzedDataProvider.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ORVELKAN_CHECKS_LEAKS 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Faults of the field this target found after the field's rewrite, by the name a run may be told
// to look past while one is open; all are fixed now, their inputs in fuzz/edit-regressions/.
struct KnownFault {
    const char* name;
    bool skipped = false;
};
std::array<KnownFault, 4> kKnownFaults{{
    // Undo or redo puts the caret after the text it restores, inside a character: in the grapheme
    // cluster that text makes with what follows (a letter before a zero-width joiner), or inside
    // a surrogate pair.
    {"undo-redo-caret-inside-character"},
    // Left or Right, with Shift or not, stops inside a surrogate pair in some texts (with Thai,
    // whose every position Qt 6.4's boundary finder calls a boundary, or Devanagari and emoji).
    {"visual-move-splits-pair"},
    // Select All while an input method composes commits the composing text, then selects only as
    // far as the text reached before: the selection's end falls inside what was committed.
    {"select-all-while-composing"},
    // An input method's Selection attribute sets the selection where it says, inside a surrogate
    // pair too.
    {"input-method-selection-inside-character"},
}};

// What the last step did to the field, to tell which known fault a caret inside a character
// comes from.
enum class StepKind { VisualMove, UndoRedo, SelectAll, InputMethod, Other };
StepKind lastStep = StepKind::Other;

bool Skipped(const char* name) {
    for (const KnownFault& fault : kKnownFaults) {
        if (std::strcmp(fault.name, name) == 0)
            return fault.skipped;
    }
    std::abort();
}

unsigned long long steps = 0;
// The longest step, printed at exit beside the count of steps; libFuzzer's -timeout ends a run
// whose input hangs.
qint64 longestStepMs = 0;
// ORVELKAN_FUZZ_TRACE set: each step is printed, to read a reproducer as the steps it takes.
bool tracing = false;

QByteArray Shown(const QString& text) {
    QByteArray shown;
    for (qsizetype i = 0; i < text.size() && i < 40; ++i) {
        const char16_t c = text.at(i).unicode();
        shown += c >= 0x20 && c < 0x7f ? QByteArray(1, char(c))
                                       : "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
    }
    if (text.size() > 40)
        shown += "... (" + QByteArray::number(text.size()) + " units)";
    return '"' + shown + '"';
}

void Trace(const char* what, const QByteArray& detail = {}) {
    if (tracing)
        std::fprintf(stderr, "step %llu: %s %s\n", steps, what, detail.constData());
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken after %llu steps: %s\n", steps, what);
        std::abort();
    }
}

const QString& OddText(std::size_t index) {
    static const std::array<QString, 36> texts{
        QString(),
        QStringLiteral("a"),
        QStringLiteral("ab cd"),
        QStringLiteral("12,5"),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QString(QChar(0)),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QString(QChar(0xD83D)),                                       // a high surrogate alone
        QString(QChar(0xDE00)),                                       // a low surrogate alone
        QString(QChar(0xDE00)) + QChar(0xD83D),                       // the pair reversed
        QStringLiteral("\U0001F600"),                                 // an emoji
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), // a family, with joiners
        QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),   // two flags
        QStringLiteral("e\u0301"),
        QStringLiteral("\u0301"),
        QStringLiteral("a\u0301\u0308\u0323\u0330\u0345"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),       // Hebrew
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), // Arabic
        QStringLiteral("abc \u05E9\u05DC\u05D5\u05DD 123"),
        QStringLiteral("\u202Eabc\u202C"),
        QStringLiteral("\u200D\u200C\uFEFF"),
        QStringLiteral("\r\n"),
        QStringLiteral("\n"),
        QStringLiteral("\u2028\u2029"),
        QStringLiteral("\uFFFC\uFFFF"),
        QStringLiteral("\u0915\u094D\u0937\u093F"),             // Devanagari
        QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"), // Thai
        QStringLiteral("\u1100\u1161\u11A8"),                   // Hangul jamo
        QStringLiteral("Hi. Yo! x"),
        QStringLiteral("-2147483648"),
        QString(600, u'x'),
        QStringLiteral("\U0001F600") + QString(2047, u'a'),
        QString(2047, u'a') + QStringLiteral("\U0001F600"),
        QStringLiteral("a b  c\u00A0d"),
        QStringLiteral("\U0001D400\U0001D401"), // letters outside the BMP
    };
    return texts[index % texts.size()];
}

QString TakeText(FuzzedDataProvider& data) {
    QString text = OddText(data.ConsumeIntegral<std::uint8_t>());
    // Now and then two texts in a row, and rarely a long run of one, up to about a megabyte.
    const std::uint8_t more = data.ConsumeIntegral<std::uint8_t>();
    if (more >= 128)
        text += OddText(more);
    if (more == 255 && !text.isEmpty())
        text = text.repeated(1 + data.ConsumeIntegralInRange(0, (1 << 20) / int(text.size())));
    return text;
}

int TakeOffset(FuzzedDataProvider& data, int length) {
    switch (data.ConsumeIntegralInRange(0, 9)) {
    case 0:
        return INT_MIN;
    case 1:
        return INT_MAX;
    case 2:
        return -2;
    case 3:
        return -1;
    case 4:
        return length;
    case 5:
        return length + 1;
    default:
        return data.ConsumeIntegralInRange(0, std::max(0, length));
    }
}

QPoint TakePoint(FuzzedDataProvider& data, const QWidget* widget) {
    return QPoint(data.ConsumeIntegralInRange(-200, widget->width() + 200),
                  data.ConsumeIntegralInRange(-50, widget->height() + 50));
}

Qt::KeyboardModifiers TakeModifiers(FuzzedDataProvider& data) {
    static const Qt::KeyboardModifiers kinds[] = {
        Qt::NoModifier,      Qt::ShiftModifier,
        Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier,
        Qt::AltModifier,     Qt::KeypadModifier};
    return kinds[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kinds) - 1)];
}

void PressKey(FuzzedDataProvider& data, TEdit* edit) {
    static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right,  Qt::Key_Up,        Qt::Key_Down,
                                   Qt::Key_Home, Qt::Key_End,    Qt::Key_Backspace, Qt::Key_Delete,
                                   Qt::Key_A,    Qt::Key_C,      Qt::Key_X,         Qt::Key_V,
                                   Qt::Key_Z,    Qt::Key_Y,      Qt::Key_Insert,    Qt::Key_Space,
                                   Qt::Key_Tab,  Qt::Key_Return, Qt::Key_Escape,    Qt::Key_K,
                                   Qt::Key_1,    Qt::Key_Comma,  Qt::Key_PageUp,    Qt::Key_F16};
    const Qt::Key key = keys[data.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
    const Qt::KeyboardModifiers modifiers = TakeModifiers(data);
    Trace("key", QKeySequence(int(modifiers) | key).toString().toUtf8());
    const bool undoRedo =
        (key == Qt::Key_Z || key == Qt::Key_Y) && (modifiers & Qt::ControlModifier);
    const bool visual = (key == Qt::Key_Left || key == Qt::Key_Right) &&
                        !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    const bool selectAll = key == Qt::Key_A && (modifiers & Qt::ControlModifier);
    lastStep = undoRedo    ? StepKind::UndoRedo
               : visual    ? StepKind::VisualMove
               : selectAll ? StepKind::SelectAll
                           : StepKind::Other;
    QTest::keyClick(edit, key, modifiers);
}

void TypeText(FuzzedDataProvider& data, TEdit* edit) {
    const QString text = TakeText(data);
    Trace("type", Shown(text));
    QKeyEvent press(QEvent::KeyPress, 0, TakeModifiers(data), text);
    QApplication::sendEvent(edit, &press);
}

void InputMethod(FuzzedDataProvider& data, TEdit* edit) {
    const QString preedit = data.ConsumeBool() ? TakeText(data) : QString();
    QList<QInputMethodEvent::Attribute> attributes;
    const int count = data.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        static const QInputMethodEvent::AttributeType types[] = {
            QInputMethodEvent::TextFormat, QInputMethodEvent::Cursor, QInputMethodEvent::Language,
            QInputMethodEvent::Ruby, QInputMethodEvent::Selection};
        const auto type = types[data.ConsumeIntegralInRange<std::size_t>(0, std::size(types) - 1)];
        const int start = TakeOffset(data, int(preedit.size()));
        const int length = TakeOffset(data, int(preedit.size()));
        QVariant value;
        if (type == QInputMethodEvent::TextFormat) {
            QTextCharFormat format;
            format.setFontUnderline(true);
            value = format;
        } else if (type == QInputMethodEvent::Cursor) {
            value = data.ConsumeIntegralInRange(0, 1);
        }
        attributes.append(QInputMethodEvent::Attribute(type, start, length, value));
        Trace("  attribute", QByteArray::number(type) + ' ' + QByteArray::number(start) + ' ' +
                                 QByteArray::number(length));
    }
    QInputMethodEvent event(preedit, attributes);
    if (data.ConsumeBool()) {
        const int length = int(edit->text().size());
        const QString commit = TakeText(data);
        const int from = TakeOffset(data, length), replaced = TakeOffset(data, length);
        event.setCommitString(commit, from, replaced);
        Trace("  commit",
              Shown(commit) + ' ' + QByteArray::number(from) + ' ' + QByteArray::number(replaced));
    }
    Trace("input method, composing", Shown(preedit));
    lastStep = StepKind::InputMethod;
    QApplication::sendEvent(edit, &event);
}

void Mouse(FuzzedDataProvider& data, TEdit* edit) {
    const Qt::MouseButton button = data.ConsumeBool() ? Qt::LeftButton : Qt::MiddleButton;
    const Qt::KeyboardModifiers modifiers = TakeModifiers(data);
    const QPoint point = TakePoint(data, edit);
    const int kind = data.ConsumeIntegralInRange(0, 4);
    static const char* const kinds[] = {"press", "move", "release", "double click", "double click"};
    Trace(button == Qt::LeftButton ? "left mouse" : "middle mouse",
          QByteArray(kinds[kind]) + " at " + QByteArray::number(point.x()) + ',' +
              QByteArray::number(point.y()));
    switch (kind) {
    case 0:
        QTest::mousePress(edit, button, modifiers, point);
        break;
    case 1:
        QTest::mouseMove(edit, point);
        break;
    case 2:
        QTest::mouseRelease(edit, button, modifiers, point);
        break;
    case 3:
    case 4:
        QTest::mouseDClick(edit, button, modifiers, point);
        if (data.ConsumeBool()) // a third click
            QTest::mouseClick(edit, button, modifiers, point);
        break;
    }
}

// A returned range is none at all, or lies inside the text, and its text is the text there.
void RequireRange(const QString& text, const QString& answer, int start, int end) {
    if (start == -1 && end == -1) {
        Require(answer.isEmpty(), "no item, but a text");
        return;
    }
    Require(0 <= start && start <= end && end <= text.size(), "a range outside the text");
    Require(answer == text.mid(start, end - start), "a range that is not its text");
}

void ScreenReader(FuzzedDataProvider& data, TEdit* edit) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    Require(accessible && accessible->textInterface() && accessible->editableTextInterface(),
            "the field has a text interface");
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    const int length = int(edit->text().size());
    const int a = TakeOffset(data, length), b = TakeOffset(data, length);
    int start = -7, end = -7;
    const int call = data.ConsumeIntegralInRange(0, 14);
    Trace("screen reader call", QByteArray::number(call) + " with " + QByteArray::number(a) + ", " +
                                    QByteArray::number(b));
    switch (call) {
    case 0: {
        static const QAccessible::TextBoundaryType types[] = {
            QAccessible::CharBoundary,     QAccessible::WordBoundary,
            QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
            QAccessible::LineBoundary,     QAccessible::NoBoundary};
        for (QAccessible::TextBoundaryType type : types) {
            RequireRange(edit->text(), text->textAtOffset(a, type, &start, &end), start, end);
            RequireRange(edit->text(), text->textBeforeOffset(a, type, &start, &end), start, end);
            RequireRange(edit->text(), text->textAfterOffset(a, type, &start, &end), start, end);
        }
        break;
    }
    case 1:
        text->characterRect(a);
        break;
    case 2: {
        const int offset = text->offsetAtPoint(edit->mapToGlobal(TakePoint(data, edit)));
        Require(offset >= -1 && offset <= length, "offsetAtPoint outside the text");
        break;
    }
    case 3: {
        const QString part = text->text(a, b);
        if (0 <= a && a <= b && b <= length)
            Require(part == edit->text().mid(a, b - a), "text(start, end) is not the text there");
        Require(part.size() <= length, "text(start, end) longer than the text");
        break;
    }
    case 4:
        text->setSelection(data.ConsumeIntegralInRange(-1, 1), a, b);
        break;
    case 5:
        text->addSelection(a, b);
        break;
    case 6:
        text->removeSelection(data.ConsumeIntegralInRange(-1, 1));
        break;
    case 7:
        text->setCursorPosition(a);
        break;
    case 8:
        text->scrollToSubstring(a, b);
        break;
    case 9:
        text->attributes(a, &start, &end);
        Require(0 <= start && start <= end && end <= length, "attributes outside the text");
        break;
    case 10:
        editable->deleteText(a, b);
        break;
    case 11:
        editable->insertText(a, TakeText(data));
        break;
    case 12:
        editable->replaceText(a, b, TakeText(data));
        break;
    case 13:
        accessible->setText(QAccessible::Value, TakeText(data));
        break;
    case 14:
        text->selection(data.ConsumeIntegralInRange(-1, 1), &start, &end);
        Require(0 <= start && start <= end && end <= length, "a selection outside the text");
        Require(text->selectionCount() == (edit->hasSelectedText() ? 1 : 0), "selectionCount");
        break;
    }
}

void InputMethodQueries(TEdit* edit) {
    static const Qt::InputMethodQuery queries[] = {Qt::ImEnabled,
                                                   Qt::ImCursorRectangle,
                                                   Qt::ImFont,
                                                   Qt::ImCursorPosition,
                                                   Qt::ImSurroundingText,
                                                   Qt::ImCurrentSelection,
                                                   Qt::ImMaximumTextLength,
                                                   Qt::ImAnchorPosition,
                                                   Qt::ImHints,
                                                   Qt::ImPreferredLanguage,
                                                   Qt::ImAbsolutePosition,
                                                   Qt::ImTextBeforeCursor,
                                                   Qt::ImTextAfterCursor,
                                                   Qt::ImEnterKeyType,
                                                   Qt::ImAnchorRectangle,
                                                   Qt::ImInputItemClipRectangle,
                                                   Qt::ImReadOnly};
    for (Qt::InputMethodQuery query : queries)
        edit->inputMethodQuery(query);
    QInputMethodQueryEvent event(Qt::ImQueryAll);
    QApplication::sendEvent(edit, &event);
    const int surrounding = int(edit->inputMethodQuery(Qt::ImSurroundingText).toString().size());
    const int caret = edit->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = edit->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    Require(0 <= caret && caret <= surrounding, "the input method's caret outside its text");
    Require(0 <= anchor && anchor <= surrounding, "the input method's anchor outside its text");
}

void ContextMenu(FuzzedDataProvider& data, TEdit* edit) {
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    const QList<QAction*> items = menu->actions();
    if (!items.isEmpty()) {
        QAction* item = items[data.ConsumeIntegralInRange<qsizetype>(0, items.size() - 1)];
        Trace("context menu", item->text().toUtf8());
        if (item->text().contains(QLatin1String("Undo")) ||
            item->text().contains(QLatin1String("Redo")))
            lastStep = StepKind::UndoRedo;
        else if (item->text().contains(QLatin1String("Select All")))
            lastStep = StepKind::SelectAll;
        if (item->isEnabled())
            item->trigger();
    }
}

// Undoing every step and redoing them all gives the text back: from the latest text, with
// every step undone before redone first, and the composing text committed.
void UndoAllRedoAll(TEdit* edit) {
    Trace("redo all, undo all, redo all");
    // Once even with nothing to redo: redoing, as every edit, first commits what an input method
    // composes, which is then part of the text to get back.
    do
        edit->redo();
    while (edit->isRedoAvailable());
    const QString latest = edit->text();
    int undone = 0;
    while (edit->isUndoAvailable()) {
        edit->undo();
        ++undone;
    }
    while (edit->isRedoAvailable()) {
        edit->redo();
        --undone;
    }
    Require(undone == 0, "as many redone as undone");
    if (edit->text() != latest)
        Trace("  gives", Shown(edit->text()) + " for " + Shown(latest));
    Require(edit->text() == latest, "undo all, then redo all, gives another text");
}

// Where a position lies: at a character's start, inside one, or inside one as a known fault that
// the run looks past puts it.
enum class Place { Start, Inside, InsideKnown };

// Whether a known fault the run looks past follows from the last step.
bool KnownAfterLastStep(bool inPair) {
    return (inPair && lastStep == StepKind::VisualMove && Skipped("visual-move-splits-pair")) ||
           (lastStep == StepKind::UndoRedo && Skipped("undo-redo-caret-inside-character")) ||
           (lastStep == StepKind::SelectAll && Skipped("select-all-while-composing")) ||
           (lastStep == StepKind::InputMethod &&
            Skipped("input-method-selection-inside-character"));
}

Place PlaceOf(const QString& text, int position) {
    if (position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
        text.at(position).isLowSurrogate())
        return KnownAfterLastStep(true) ? Place::InsideKnown : Place::Inside;
    if (position == 0 || position == text.size())
        return Place::Start;
    // Clusters are where Qt's layout lets a caret stand, as in QLineEdit (QTextBoundaryFinder,
    // beside Thai or Devanagari, finds a boundary everywhere). They are decided by the characters
    // just before a position, and by the run of regional indicators or emoji it ends; a stretch of
    // 64 units holds every cluster the dictionary makes, and keeps the check short in a text of a
    // megabyte.
    const int from = std::max(0, position - 64);
    const QTextLayout clusters(
        QStringView(text).mid(from, std::min<qsizetype>(128, text.size() - from)).toString());
    if (clusters.isValidCursorPosition(position - from))
        return Place::Start;
    return KnownAfterLastStep(false) ? Place::InsideKnown : Place::Inside;
}

// Checks what always holds; false where the field has reached a known fault that the run looks
// past, after which the input's further steps are not run.
bool CheckInvariants(TEdit* edit) {
    const QString& text = edit->text();
    const int length = int(text.size());
    const int caret = edit->cursorPosition();
    Require(0 <= caret && caret <= length, "the caret outside the text");
    Require(0 <= edit->selectionStart() && edit->selectionStart() <= edit->selectionEnd() &&
                edit->selectionEnd() <= length,
            "the selection outside the text");
    Require(edit->hasSelectedText() == (edit->selectionStart() != edit->selectionEnd()),
            "hasSelectedText");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    Require(accessible->textInterface()->characterCount() == length, "characterCount");
    Require(accessible->textInterface()->cursorPosition() == caret, "the screen reader's caret");
    // Only the ends of the selection need checking: each is the caret or the anchor.
    bool known = false;
    for (const int end : {caret, edit->selectionStart(), edit->selectionEnd()}) {
        const Place place = PlaceOf(text, end);
        Require(place != Place::Inside, end == caret ? "the caret inside a character"
                                                     : "a selection end inside a character");
        known = known || place == Place::InsideKnown;
    }
    return !known;
}

struct Stage {
    QWidget window;
    TEdit* edit;
    Stage() : edit(new TEdit(&window)) {
        edit->setGeometry(10, 10, 120, 23);
        window.resize(140, 43);
        window.show();
        window.activateWindow();
        // The field takes keys as the focus of an active window.
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("The fuzzed field's window never became active");
        edit->setFocus(Qt::MouseFocusReason);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray known = qgetenv("ORVELKAN_FUZZ_KNOWN_FAULTS");
    for (const QByteArray& name : known.split(',')) {
        if (name.isEmpty())
            continue;
        bool found = false;
        for (KnownFault& fault : kKnownFaults) {
            if (name == fault.name)
                fault.skipped = found = true;
        }
        if (!found) {
            std::fprintf(stderr, "ORVELKAN_FUZZ_KNOWN_FAULTS: no fault named %s\n",
                         name.constData());
            std::exit(2);
        }
    }
    tracing = qEnvironmentVariableIsSet("ORVELKAN_FUZZ_TRACE");
    // Never destroyed: Qt's clean-up at exit runs after the statics it needs are gone.
    static QApplication* application = new QApplication(*argc, *argv);
    Q_UNUSED(application);
    TEditAccessible::Install();
    // The screen reader's interface is created on demand, as for a running screen reader.
    QAccessible::setActive(true);
    // Fonts, styles and the screen reader's caches are made once, at the first field: made here,
    // they do not count as what an input leaks.
    {
        Stage warmUp;
        warmUp.edit->setText(OddText(19) + OddText(12));
        InputMethodQueries(warmUp.edit);
        Require(CheckInvariants(warmUp.edit), "the first field holds its invariants");
        QApplication::processEvents();
    }
    std::atexit([] {
        std::fprintf(stderr, "edit_fuzz: %llu steps, the longest %lld ms\n", steps,
                     static_cast<long long>(longestStepMs));
#if ORVELKAN_CHECKS_LEAKS
        // Leaks are looked for now, while Qt's caches (its fonts' among them, since Qt 6.11)
        // are still held by the statics that are destroyed after this handler.
        __lsan_do_leak_check();
#endif
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // Each input starts from an empty clipboard, so that it replays alone as it ran.
    QGuiApplication::clipboard()->clear();
    Stage stage;
    TEdit* edit = stage.edit;
    bool undoneAll = false;
    for (int step = 0; step < 64 && data.remaining_bytes() > 0; ++step) {
        QElapsedTimer clock;
        clock.start();
        lastStep = StepKind::Other;
        switch (data.ConsumeIntegralInRange(0, 15)) {
        case 0:
        case 1:
        case 2:
            PressKey(data, edit);
            break;
        case 3:
        case 4:
            TypeText(data, edit);
            break;
        case 5:
        case 6:
            Mouse(data, edit);
            break;
        case 7:
            InputMethod(data, edit);
            break;
        case 8: {
            const QString text = TakeText(data);
            Trace("setText", Shown(text));
            edit->setText(text);
            break;
        }
        case 9:
            Trace(edit->isReadOnly() ? "editable" : "read-only");
            edit->setReadOnly(!edit->isReadOnly());
            break;
        case 10: {
            const QString text = TakeText(data);
            Trace("clipboard", Shown(text));
            QGuiApplication::clipboard()->setText(text);
            break;
        }
        case 11:
        case 12:
            ScreenReader(data, edit);
            break;
        case 13:
            ContextMenu(data, edit);
            break;
        case 14:
            // Once an input: undoing a megabyte's paste and redoing it takes a second here.
            lastStep = StepKind::UndoRedo;
            if (!std::exchange(undoneAll, true))
                UndoAllRedoAll(edit);
            break;
        case 15:
            switch (data.ConsumeIntegralInRange(0, 3)) {
            case 0:
                Trace("resize");
                edit->resize(data.ConsumeIntegralInRange(0, 400), edit->height());
                break;
            case 1:
                Trace("layout direction");
                edit->setLayoutDirection(
                    edit->layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
                break;
            case 2: {
                const QString text = TakeText(data);
                Trace("ShowFromStart", Shown(text));
                edit->ShowFromStart(text);
                break;
            }
            case 3:
                Trace("focus");
                if (edit->hasFocus())
                    edit->clearFocus();
                else
                    edit->setFocus(Qt::TabFocusReason);
                break;
            }
            break;
        }
        Trace("  now", Shown(edit->text()) + " caret " +
                           QByteArray::number(edit->cursorPosition()) + " selection " +
                           QByteArray::number(edit->selectionStart()) + '-' +
                           QByteArray::number(edit->selectionEnd()) + ", after " +
                           QByteArray::number(clock.elapsed()) + " ms");
        ++steps;
        InputMethodQueries(edit);
        const bool goOn = CheckInvariants(edit);
        longestStepMs = std::max(longestStepMs, clock.elapsed());
        if (!goOn)
            break;
    }
    return 0;
}
