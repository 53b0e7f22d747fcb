// SPDX-License-Identifier: MIT
#include "edit.h"

#include "keyboard.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QtMath>
#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// QLineEdit's margins around its text, so the fields look as they did.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Takes an rvalue so that a caller can build the event inside the call; the temporary lives until
// the call has returned, which is as long as Qt needs the pointer.
void Notify(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

// What a text change tells a screen reader, the caret's new place with it.
void NotifyText(QObject* field, int position, const QString& removed, const QString& inserted,
                int cursor) {
    // The narrowest event is chosen: nothing removed means an insertion, nothing inserted a
    // removal, otherwise an update carrying both. Two empty strings would go out as an empty
    // insertion, which setText and ShowFromStart rule out before they call.
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(field, position, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(field, position, removed);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(field, position, removed, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    }
}

// The text margins a style gives a QLineEdit, kept with the style for each font
// and size it was asked for: a probe builds a QLineEdit, and the fields ask for
// the same few again with every resize and font change, at start-up most of all.
class StyleTextMargins : public QObject {
public:
    static QMargins For(QStyle* style, const QFont& font, QSize size) {
        // Qt's own styles leave a QLineEdit's margins as they are; the probe
        // would lay out its text in the application's font first, a font the
        // form does not draw with, matched and loaded for nothing.
        const char* name = style->metaObject()->className();
        if (qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QWindowsStyle") == 0)
            return QMargins();
        StyleTextMargins* kept = Of(style);
        if (!kept)
            kept = new StyleTextMargins(style);
        // A font resolves against the probe's own where its mask leaves it.
        const auto same = [&](const Probed& probed) {
            return probed.size == size && probed.font == font &&
                   probed.font.resolveMask() == font.resolveMask();
        };
        auto found = std::find_if(kept->probed_.begin(), kept->probed_.end(), same);
        if (found == kept->probed_.end()) {
            QLineEdit probe;
            probe.setFont(font);
            probe.resize(size);
            style->polish(&probe);
            // Newest first; a window resized on and on leaves no more than a few.
            if (kept->probed_.size() == kKept)
                kept->probed_.pop_back();
            found = kept->probed_.insert(kept->probed_.begin(),
                                         Probed{font, size, probe.textMargins()});
        }
        return found->margins;
    }

    // A style can change its rules without being replaced; what it tells its
    // widgets with a style change is probed anew.
    static void Forget(QStyle* style) { delete Of(style); }

private:
    using QObject::QObject;

    // By its type, which a class without a meta-object of its own can tell
    // only so; a style keeps objects of its own among its children.
    static StyleTextMargins* Of(const QStyle* style) {
        for (QObject* child : style->children())
            if (auto* kept = dynamic_cast<StyleTextMargins*>(child))
                return kept;
        return nullptr;
    }

    struct Probed {
        QFont font;
        QSize size;
        QMargins margins;
    };
    static constexpr std::size_t kKept = 8;
    std::vector<Probed> probed_;
};

} // namespace

// The font is handed to the control before KeepCaretShown, which already measures the first
// laid-out line.
TEdit::TEdit(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    control_.SetFont(font());
    KeepCaretShown();
}

void TEdit::setText(const QString& text) {
    Reset(text, -1);
}

void TEdit::ShowFromStart(const QString& text) {
    Reset(text, 0);
}

void TEdit::Reset(const QString& text, int cursor) {
    if (control_.Composing())
        QGuiApplication::inputMethod()->reset();
    const QString old = control_.text();
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    control_.SetText(text, cursor);
    if (cursor == 0)
        scroll_ = 0;
    if (QAccessible::isActive() && (!old.isEmpty() || !text.isEmpty()))
        NotifyText(this, 0, old, text, control_.cursor());
    Changed(oldCursor, oldAnchor, true);
}

void TEdit::setReadOnly(bool readOnly) {
    if (readOnly && control_.Composing())
        CommitPreedit();
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setAcceptDrops(!readOnly);
    // As QLineEdit shows: the I-beam only where the text can be edited.
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    RestartBlinking();
    update();
}

void TEdit::setCursorPosition(int position) {
    Move(position, false);
}

// `start` becomes the anchor and `end` the caret, so setSelection(5, 2) selects the same text as
// setSelection(2, 5) but leaves the caret at 2.
void TEdit::setSelection(int start, int end) {
    Select(start, end);
}

void TEdit::selectAll() {
    // The composing text is committed first, so that the whole of it is selected.
    CommitPreedit();
    Select(0, control_.Length());
}

void TEdit::deselect() {
    Select(control_.cursor(), control_.cursor());
}

void TEdit::undo() {
    CancelPreedit();
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    TEditControl::Restored undone;
    if (control_.Undo(&undone))
        Restored(undone, oldCursor, oldAnchor);
}

void TEdit::redo() {
    CancelPreedit();
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    TEditControl::Restored undone;
    if (control_.Redo(&undone))
        Restored(undone, oldCursor, oldAnchor);
}

void TEdit::Restored(const TEditControl::Restored& undone, int oldCursor, int oldAnchor) {
    // Announced, though QLineEdit is silent here: the reader hears what came back.
    if (QAccessible::isActive())
        NotifyText(this, undone.position, undone.removed, undone.inserted, control_.cursor());
    Changed(oldCursor, oldAnchor, true);
}

void TEdit::copy() const {
    // With nothing selected the clipboard keeps what it holds, instead of being overwritten with
    // an empty text.
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TEdit::cut() {
    if (readOnly_ || !hasSelectedText())
        return;
    // Copied first, because the deletion takes the selection that copy reads.
    copy();
    DeleteSelection();
}

void TEdit::paste() {
    if (!readOnly_)
        insert(QGuiApplication::clipboard()->text());
}

// Puts `text` in place of the selection, or at the caret if there is none; an empty text therefore
// deletes a selection. readOnly_ is not tested here, so a program can still fill a read-only
// field; the paths a user takes to it (paste, HandleKey, the middle button and dropEvent) test it
// themselves.
void TEdit::insert(const QString& text) {
    CommitPreedit();
    // Nothing to insert over nothing selected is no step, and ends none.
    if (text.isEmpty() && !hasSelectedText())
        return;
    // Ends the running undo step, so that the inserted text does not merge with what was typed
    // just before it.
    control_.Separate();
    Change(selectionStart(), selectionEnd() - selectionStart(), text, Kind::Other);
}

// Replaces a given range, whatever is selected, as an undo step of its own.
void TEdit::Replace(int position, int length, const QString& text) {
    CommitPreedit();
    // The length is tested after WholeRange has adjusted it, as Change will adjust it again before
    // it edits. An empty range with an empty text returns here, before Separate could end a step
    // for nothing.
    if (control_.WholeRange(position, length).second == 0 && text.isEmpty())
        return;
    control_.Separate();
    Change(position, length, text, Kind::Other);
}

// Unlike insert and Replace, this does not commit composing text: inputMethodEvent calls it while
// it is still working on an input method's event.
void TEdit::DeleteSelection() {
    if (!hasSelectedText())
        return;
    // A step of its own, which typing in its place joins, as in QLineEdit.
    control_.Separate();
    Change(selectionStart(), selectionEnd() - selectionStart(), QString(), Kind::RemovingSelection);
}

// Typing, pasting, deleting and composing all reach the text through here, so that each edit is
// announced and shown alike. `kind` goes on to the control with the edit. The result is false if
// the control made no change; then no event is sent and nothing is repainted.
bool TEdit::Change(int position, int length, const QString& text, Kind kind) {
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    // Adjusted here as well, so that the position and removed text told to a screen reader match
    // the range that is really replaced.
    std::tie(position, length) = control_.WholeRange(position, length);
    // Taken before the replacement, when the text is still there, and copied only if an
    // accessibility client is listening.
    const QString removed =
        QAccessible::isActive() ? control_.text().mid(position, length) : QString();
    if (!control_.Replace(position, length, text, kind))
        return false;
    if (QAccessible::isActive())
        NotifyText(this, position, removed, text, control_.cursor());
    Changed(oldCursor, oldAnchor, true);
    return true;
}

// Moves the caret; with `select` the anchor stays, so the selection grows or shrinks, and without
// it the selection is dropped.
void TEdit::Move(int position, bool select) {
    CommitPreedit();
    // Read after the commit, which reports its own change; older values would make Changed compare
    // against a state already announced.
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    control_.MoveCursor(position, select);
    Changed(oldCursor, oldAnchor, false);
}

void TEdit::Select(int anchor, int cursor) {
    CommitPreedit();
    const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
    control_.SetSelection(anchor, cursor);
    Changed(oldCursor, oldAnchor, false);
}

void TEdit::Changed(int oldCursor, int oldAnchor, bool textChanged) {
    const int cursor = control_.cursor(), anchor = control_.anchor();
    if (!textChanged && cursor == oldCursor && anchor == oldAnchor)
        return;
    if (QAccessible::isActive() && !newsHeld_) {
        // As QLineEdit: the caret after every text change; the selection
        // when there was or is one, never an empty one after a plain move.
        if (textChanged || cursor != oldCursor)
            Notify(QAccessibleTextCursorEvent(this, cursor));
        if (oldCursor != oldAnchor || cursor != anchor)
            Notify(QAccessibleTextSelectionEvent(this, control_.selectionStart(),
                                                 control_.selectionEnd()));
    }
    KeepCaretShown();
    RestartBlinking();
    updateMicroFocus();
    update();
}

void TEdit::TellSelection() {
    if (!QAccessible::isActive())
        return;
    Notify(QAccessibleTextCursorEvent(this, control_.cursor()));
    Notify(QAccessibleTextSelectionEvent(this, control_.selectionStart(), control_.selectionEnd()));
}

void TEdit::CommitPreedit() {
    if (!control_.Composing())
        return;
    QGuiApplication::inputMethod()->commit();
    // As QLineEdit: what an input method does not commit at once it sends
    // later (fcitx5 does), so the field never types it itself.
    DropPreedit();
}

void TEdit::CancelPreedit() {
    // As QLineEdit: undo and redo drop what is composed, so that they act on
    // the text as it was, not on a step the composing text would add.
    if (!control_.Composing())
        return;
    QGuiApplication::inputMethod()->reset();
    DropPreedit();
}

void TEdit::DropPreedit() {
    if (!control_.Composing())
        return;
    control_.SetPreedit(QString(), 0, {});
    caretHidden_ = false;
    KeepCaretShown();
    updateMicroFocus();
    update();
}

int TEdit::CommitBeforeClick(int position) {
    const bool after = control_.Composing() && position > control_.cursor();
    const int length = control_.Length();
    CommitPreedit();
    return after ? position + control_.Length() - length : position;
}

int TEdit::PreeditOffsetAt(QPoint point) const {
    const qreal x = qreal(point.x()) - TextOrigin().x();
    return control_.PreeditOffset(control_.Layout().lineAt(0).xToCursor(x));
}

// Called after selections made by keys or mouse, not after those made by a program. An empty
// selection leaves the previous primary selection in place.
void TEdit::SetPrimary() const {
    // X11's primary selection: what is selected can be pasted with the middle button.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TEdit::KeepCaretShown() {
    const QTextLine line = control_.Layout().lineAt(0);
    scroll_ += qRound(control_.TakeShift());
    // QLineEdit's rule for its scrolling, over the laid-out stretch, in whole pixels.
    const int width = ContentsRect().width();
    const int used = qRound(line.naturalTextWidth()) + 1;
    const int caret = qRound(line.cursorToX(control_.CaretInLayout()));
    const bool rightToLeft = control_.Direction() == Qt::RightToLeft;
    const bool atStart = control_.StretchStart() == 0;
    const bool atEnd = control_.StretchEnd() == control_.Length();
    if (atStart && atEnd && used <= width) {
        // Right to left text stands at the right.
        scroll_ = rightToLeft ? used - width : 0;
        return;
    }
    if (caret - scroll_ >= width)
        scroll_ = caret - width + 1;
    else if (caret - scroll_ < 0)
        scroll_ = caret;
    // Where the text ends inside the view, it stays at the view's border,
    // so that a shortened text is never scrolled out of sight.
    if ((rightToLeft ? atStart : atEnd) && used - scroll_ < width)
        scroll_ = used - width + 1;
    if ((rightToLeft ? atEnd : atStart) && scroll_ < 0)
        scroll_ = 0;
}

void TEdit::TakeStyleTextMargins() {
    textMargins_ = StyleTextMargins::For(style(), font(), size());
}

QStyleOptionFrame TEdit::Panel() const {
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    panel.state |= QStyle::State_Sunken;
    if (readOnly_)
        panel.state |= QStyle::State_ReadOnly;
    return panel;
}

QRect TEdit::ContentsRect() const {
    const QStyleOptionFrame panel = Panel();
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins_);
    const int height = fontMetrics().height();
    return QRect(contents.x() + kHorizontalMargin,
                 contents.y() + (contents.height() - height + 1) / 2,
                 contents.width() - 2 * kHorizontalMargin, height);
}

// The point at which the layout is drawn, and the zero point for turning mouse positions into
// layout positions.
QPoint TEdit::TextOrigin() const {
    const QRect line = ContentsRect();
    const qreal ascent = control_.Layout().lineAt(0).ascent();
    // A character from a taller fallback font raises the line's ascent. With a line ascent of 15
    // and a font ascent of 12 the origin moves up by 3, so the baseline stays where it is for
    // plain text.
    return QPoint(line.x() - scroll_, line.y() - (qRound(ascent) - fontMetrics().ascent()));
}

int TEdit::CaretWidth() const {
    return style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
}

QRect TEdit::CharacterRect(int position) const {
    const QTextLine line = control_.Layout().lineAt(0);
    if (position < control_.StretchStart() || position > control_.StretchEnd())
        return QRect();
    const QRect contents = ContentsRect();
    const qreal x = line.cursorToX(control_.ToLayout(position));
    const int next = control_.NextCharacter(position);
    const qreal after = next > position ? line.cursorToX(control_.ToLayout(next)) : x + 1;
    // Both edges rounded from the layout, so that neighbouring boxes tile.
    const int left = TextOrigin().x() + qRound(std::min(x, after));
    const int right = TextOrigin().x() + qRound(std::max(x, after));
    return QRect(left, contents.y(), std::max(1, right - left), contents.height());
}

// The nearest gap between characters, for placing the caret. The height of the point plays no
// part, so a drag above or below the line still selects.
int TEdit::PositionAt(QPoint point) const {
    const qreal x = qreal(point.x()) - TextOrigin().x();
    return control_.FromLayout(control_.Layout().lineAt(0).xToCursor(x));
}

// The character under the point instead of the nearest gap: on the right half of the first
// character in left-to-right text, PositionAt gives 1 but this gives 0. A double click needs this,
// or the end of a word would count as what follows it.
int TEdit::CharacterAt(QPoint point) const {
    const qreal x = qreal(point.x()) - TextOrigin().x();
    return control_.FromLayout(
        control_.Layout().lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter));
}

QSize TEdit::sizeHint() const {
    // QLineEdit's: room for 17 x's.
    const QFontMetrics metrics = fontMetrics();
    const QStyleOptionFrame panel = Panel();
    const QSize contents(metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin,
                         std::max(metrics.height(), 14) + 2 * kVerticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, contents, this);
}

QSize TEdit::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QStyleOptionFrame panel = Panel();
    const QSize contents(metrics.maxWidth() + 2 * kHorizontalMargin,
                         metrics.height() + 2 * kVerticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, contents, this);
}

std::pair<int, int> TEdit::Surrounding() const {
    control_.Layout();
    return {std::min(control_.StretchStart(), control_.selectionStart()),
            std::max(control_.StretchEnd(), control_.selectionEnd())};
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An input method sees the surrounding text, and positions in it.
    const auto [start, end] = Surrounding();
    const int length = end - start;
    const int cursor = control_.cursor() - start;
    const int anchor = control_.anchor() - start;
    const auto caretRect = [this](int layoutPosition) {
        const QRect contents = ContentsRect();
        const qreal x = control_.Layout().lineAt(0).cursorToX(layoutPosition);
        return QRect(TextOrigin().x() + qRound(x), contents.y(), CaretWidth(), contents.height());
    };
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !readOnly_;
    case Qt::ImReadOnly:
        return readOnly_;
    case Qt::ImCursorRectangle:
        return caretRect(control_.CaretInLayout());
    case Qt::ImAnchorRectangle:
        return caretRect(control_.ToLayout(control_.anchor()));
    case Qt::ImFont:
        return font();
    case Qt::ImSurroundingText:
        return control_.text().mid(start, length);
    case Qt::ImCursorPosition:
        return cursor;
    case Qt::ImAnchorPosition:
        return anchor;
    case Qt::ImTextBeforeCursor:
        return control_.text().mid(start, cursor);
    case Qt::ImTextAfterCursor:
        return control_.text().mid(start + cursor, length - cursor);
    case Qt::ImAbsolutePosition:
        return control_.cursor();
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool TEdit::IsTypedText(const QKeyEvent* event) {
    // QInputControl::isAcceptableInput, which is private to Qt.
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    if (TKeyboard::ChordModifiers(event) == Qt::ControlModifier)
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool TEdit::HandleKey(QKeyEvent* event) {
    using Key = QKeySequence::StandardKey;
    const bool leftToRight = control_.Direction() == Qt::LeftToRight;
    const int cursor = control_.cursor();
    // Logical steps, as QLineEdit takes them: the arrow that points to the
    // text's end goes forward.
    const auto forward = [&] { return control_.NextCharacter(cursor); };
    const auto backward = [&] { return control_.PreviousCharacter(cursor); };
    const auto nextWord = [&] { return control_.NextWord(cursor); };
    const auto previousWord = [&] { return control_.PreviousWord(cursor); };
    const int size = control_.Length();
    const auto is = [event](Key key) { return event->matches(key); };

    if (is(Key::SelectAll)) {
        selectAll();
    } else if (is(Key::Copy)) {
        copy();
    } else if (is(Key::MoveToStartOfLine) || is(Key::MoveToStartOfBlock) ||
               is(Key::MoveToStartOfDocument)) {
        Move(0, false);
    } else if (is(Key::MoveToEndOfLine) || is(Key::MoveToEndOfBlock) ||
               is(Key::MoveToEndOfDocument)) {
        Move(size, false);
    } else if (is(Key::SelectStartOfLine) || is(Key::SelectStartOfBlock) ||
               is(Key::SelectStartOfDocument)) {
        Move(0, true);
    } else if (is(Key::SelectEndOfLine) || is(Key::SelectEndOfBlock) ||
               is(Key::SelectEndOfDocument)) {
        Move(size, true);
    } else if (is(Key::MoveToNextChar)) {
        Move(hasSelectedText() ? selectionEnd() : leftToRight ? forward() : backward(), false);
    } else if (is(Key::MoveToPreviousChar)) {
        Move(hasSelectedText() ? selectionStart() : leftToRight ? backward() : forward(), false);
    } else if (is(Key::SelectNextChar)) {
        Move(leftToRight ? forward() : backward(), true);
    } else if (is(Key::SelectPreviousChar)) {
        Move(leftToRight ? backward() : forward(), true);
    } else if (is(Key::MoveToNextWord)) {
        Move(leftToRight ? nextWord() : previousWord(), false);
    } else if (is(Key::MoveToPreviousWord)) {
        Move(leftToRight ? previousWord() : nextWord(), false);
    } else if (is(Key::SelectNextWord)) {
        Move(leftToRight ? nextWord() : previousWord(), true);
    } else if (is(Key::SelectPreviousWord)) {
        Move(leftToRight ? previousWord() : nextWord(), true);
    } else if (readOnly_) {
        return false;
    } else if (is(Key::Undo)) {
        undo();
    } else if (is(Key::Redo)) {
        redo();
    } else if (is(Key::Paste)) {
        // On X11, Ctrl+Shift+Insert pastes the primary selection.
        QClipboard* clipboard = QGuiApplication::clipboard();
        const bool primary = event->key() == Qt::Key_Insert &&
                             event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                             clipboard->supportsSelection();
        insert(clipboard->text(primary ? QClipboard::Selection : QClipboard::Clipboard));
    } else if (is(Key::Cut)) {
        cut();
    } else if (is(Key::DeleteEndOfLine)) {
        Select(cursor, size);
        copy();
        DeleteSelection();
    } else if (is(Key::DeleteCompleteLine)) {
        selectAll();
        copy();
        DeleteSelection();
    } else if (hasSelectedText() && (is(Key::Delete) || event->key() == Qt::Key_Backspace ||
                                     is(Key::DeleteStartOfWord) || is(Key::DeleteEndOfWord))) {
        DeleteSelection();
    } else if (is(Key::DeleteStartOfWord) ||
               (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier))) {
        // As QLineEdit: the word is selected, then the selection deleted,
        // so that undo selects it again.
        control_.SetSelection(cursor, control_.PreviousWord(cursor));
        DeleteSelection();
    } else if (is(Key::DeleteEndOfWord)) {
        control_.SetSelection(cursor, control_.NextWord(cursor));
        DeleteSelection();
    } else if (is(Key::Delete)) {
        Change(cursor, control_.NextCharacter(cursor) - cursor, QString(), Kind::Deleting);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::AltModifier)) {
        // One code point back, as QLineEdit does, so an accent typed last goes
        // alone (the control takes a surrogate pair whole).
        const int length = std::min(cursor, 1);
        Change(cursor - length, length, QString(), Kind::Backspacing);
    } else {
        return false;
    }
    return true;
}

bool TEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys QLineEdit keeps from the window's shortcuts while it has
        // the focus; any other goes to a shortcut first, so that a window's
        // shortcut for, say, Ctrl+Backspace still works over a field.
        auto* key = static_cast<QKeyEvent*>(event);
        using Key = QKeySequence::StandardKey;
        const Key always[] = {Key::Copy,
                              Key::SelectAll,
                              Key::MoveToNextWord,
                              Key::MoveToPreviousWord,
                              Key::SelectNextWord,
                              Key::SelectPreviousWord,
                              Key::MoveToStartOfLine,
                              Key::MoveToEndOfLine,
                              Key::SelectStartOfLine,
                              Key::SelectEndOfLine,
                              Key::MoveToStartOfBlock,
                              Key::MoveToEndOfBlock,
                              Key::SelectStartOfBlock,
                              Key::SelectEndOfBlock,
                              Key::MoveToStartOfDocument,
                              Key::MoveToEndOfDocument,
                              Key::SelectStartOfDocument,
                              Key::SelectEndOfDocument};
        const Key editing[] = {Key::Paste, Key::Cut, Key::Undo, Key::Redo, Key::DeleteCompleteLine};
        const auto matches = [key](const auto& keys) {
            return std::any_of(std::begin(keys), std::end(keys),
                               [key](Key standard) { return key->matches(standard); });
        };
        // With no modifier but Shift or the keypad's, Super and Hyper on any bit counted.
        const bool plain = TKeyboard::ChordModifiers(key) == Qt::NoModifier;
        const auto kept = [this](int pressed) {
            switch (pressed) {
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Left:
            case Qt::Key_Right:
                return true;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                return !readOnly_;
            default:
                return !readOnly_ && pressed < Qt::Key_Escape;
            }
        };
        if (matches(always) || (!readOnly_ && matches(editing)) || (plain && kept(key->key())))
            key->accept();
    } else if (event->type() == QEvent::Timer &&
               static_cast<QTimerEvent*>(event)->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return true;
    }
    return QWidget::event(event);
}

// Commands are tried first, then text. Anything else is ignored, which lets keys such as Enter and
// Escape travel on to the parent, for example to a dialog's buttons.
void TEdit::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event)) {
        // As QLineEdit: a selection made by keys is the primary selection too.
        SetPrimary();
        event->accept();
        return;
    }
    if (!readOnly_ && IsTypedText(event)) {
        CommitPreedit();
        // Typing over a selection starts a new undo step; typing at a plain caret does not ask for
        // one and may join the step before.
        if (hasSelectedText())
            control_.Separate();
        Change(selectionStart(), selectionEnd() - selectionStart(), event->text(), Kind::Typing);
        event->accept();
        return;
    }
    event->ignore();
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (readOnly_) {
        event->ignore();
        return;
    }
    const int surroundingStart = Surrounding().first;
    const QString& commit = event->commitString();
    // Composing, like typing, replaces the selection; a replacement counts
    // from where it stood, where the caret may not stay when what was on
    // either side joins.
    int cursor = control_.cursor();
    if (hasSelectedText() && (!commit.isEmpty() || !event->preeditString().isEmpty() ||
                              event->replacementLength() > 0)) {
        cursor = selectionStart();
        DeleteSelection();
    }
    const qint64 from = std::clamp<qint64>(qint64(cursor) + event->replacementStart(), 0,
                                           qint64(control_.Length()));
    const qint64 length =
        std::clamp<qint64>(event->replacementLength(), 0, qint64(control_.Length()) - from);
    control_.SetPreedit(QString(), 0, {});
    // A commit at the caret is typing; one in place of text around it is a
    // step of its own.
    if (!commit.isEmpty() || length > 0)
        Change(int(from), int(length), commit,
               from == cursor && length == 0 ? Kind::Typing : Kind::Replacing);

    int preeditCursor = int(event->preeditString().size());
    caretHidden_ = false;
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor = attribute.start;
            caretHidden_ = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            const int start = std::clamp(attribute.start, 0, int(event->preeditString().size()));
            const int end = int(std::clamp<qint64>(qint64(attribute.start) + attribute.length,
                                                   start, event->preeditString().size()));
            if (format.isValid() && end > start)
                formats << QTextLayout::FormatRange{start, end - start, format};
        } else if (attribute.type == QInputMethodEvent::Selection) {
            // Positions in the surrounding text the input method was given.
            const qint64 anchor = qint64(surroundingStart) + attribute.start;
            const qint64 caret = anchor + attribute.length;
            const auto clamp = [this](qint64 position) {
                return int(std::clamp<qint64>(position, 0, control_.Length()));
            };
            const int oldCursor = control_.cursor(), oldAnchor = control_.anchor();
            control_.SetSelection(clamp(anchor), clamp(caret), false);
            Changed(oldCursor, oldAnchor, false);
        }
    }
    control_.SetPreedit(event->preeditString(), preeditCursor, formats);
    KeepCaretShown();
    updateMicroFocus();
    update();
    event->accept();
}

void TEdit::mousePressEvent(QMouseEvent* event) {
    // As QLineEdit: a click on the composing text is the input method's, at
    // its release; one elsewhere asks it to commit and moves the caret.
    if (PreeditOffsetAt(event->position().toPoint()) >= 0)
        return;
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const int position = CommitBeforeClick(PositionAt(at));
    const bool left = event->button() == Qt::LeftButton;
    selectingByMouse_ = left;
    // As QLineEdit: every press inside the double-click interval after a
    // double click selects all, the fourth as the third, the middle button's
    // too, and a drag from there selects on from the start.
    if (tripleClick_.isActive() &&
        (at - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        SetPrimary();
        return;
    }
    // The middle button places the caret too, in a read-only field as well.
    Move(position, event->modifiers() & Qt::ShiftModifier);
}

// Extends the selection only after a press that placed the caret, so a drag that follows a double
// or triple click keeps the word or the whole text selected. A point past the border moves the
// caret there, and KeepCaretShown scrolls along.
void TEdit::mouseMoveEvent(QMouseEvent* event) {
    if (selectingByMouse_ && (event->buttons() & Qt::LeftButton))
        Move(PositionAt(event->position().toPoint()), true);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        selectingByMouse_ = false;
    if (const int offset = PreeditOffsetAt(event->position().toPoint()); offset >= 0) {
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, offset);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton) {
        SetPrimary();
    } else if (event->button() == Qt::MiddleButton && !readOnly_ &&
               clipboard->supportsSelection()) {
        const QString primary = clipboard->text(QClipboard::Selection);
        setCursorPosition(PositionAt(event->position().toPoint()));
        insert(primary);
    }
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The composing text is committed first, so the word is read from the
    // text: on what the input method committed, and none on what it keeps.
    const QPoint at = event->position().toPoint();
    const bool onPreedit = PreeditOffsetAt(at) >= 0;
    const int length = control_.Length();
    int position = CommitBeforeClick(CharacterAt(at));
    if (onPreedit)
        position = control_.Length() != length ? CharacterAt(at) : -1;
    if (position >= 0) {
        const auto [start, end] = control_.WordAt(position);
        Select(start, end);
        SetPrimary();
    }
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    tripleClickAt_ = at;
}

// Builds a menu owned by the field. Which items are enabled is decided here, from the present
// selection, clipboard and undo state, so a menu should be built afresh each time it is shown.
QMenu* TEdit::createStandardContextMenu() {
    // QLineEdit's menu, under QLineEdit's names, so that Qt's translations name its items.
    auto* menu = new QMenu(this);
    const auto add = [&](const char* name, QKeySequence::StandardKey key, bool enabled,
                         auto action) {
        // The shortcut is only written behind a tab, where menus show it in their own column. The
        // action itself gets none, because the keys are handled in HandleKey and a real shortcut
        // could compete with them.
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* item = menu->addAction(QCoreApplication::translate("QLineEdit", name) +
                                        (shortcut.isEmpty() ? QString() : u'\t' + shortcut));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, action);
    };
    const bool editable = !readOnly_;
    const bool selected = hasSelectedText();
    if (editable) {
        add("&Undo", QKeySequence::Undo, isUndoAvailable(), &TEdit::undo);
        add("&Redo", QKeySequence::Redo, isRedoAvailable(), &TEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, selected, &TEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, selected, &TEdit::copy);
    if (editable) {
        add("&Paste", QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(),
            &TEdit::paste);
        // UnknownKey has no key sequence, so this item gets no shortcut text.
        add("Delete", QKeySequence::UnknownKey, selected, &TEdit::DeleteSelection);
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    // Disabled when it would change nothing: for an empty text, or when 5 of 5 characters are
    // selected.
    add("Select All", QKeySequence::SelectAll,
        !text().isEmpty() && selectionEnd() - selectionStart() < text().size(), &TEdit::selectAll);
    return menu;
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (control_.Composing())
        return; // the input method's, as in QLineEdit
    // Shown without a loop of its own and deleted when closed, so that the
    // field can go while its menu is open: the menu goes with it, once.
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!readOnly_ && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!readOnly_ && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TEdit::dropEvent(QDropEvent* event) {
    if (readOnly_ || !event->mimeData()->hasText())
        return;
    const QString dropped = event->mimeData()->text();
    // Places the caret at the drop point and drops the selection, so the dropped text is added
    // there and does not replace what was selected elsewhere.
    setCursorPosition(PositionAt(event->position().toPoint()));
    insert(dropped);
    event->acceptProposedAction();
    // The mouse reason keeps focusInEvent from selecting the whole text right after the drop.
    setFocus(Qt::MouseFocusReason);
}

void TEdit::focusInEvent(QFocusEvent* event) {
    // Reached by the keyboard, a field offers its whole text to be typed over.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelectedText()) {
        // Qt tells a screen reader of the focus once this event is delivered;
        // a caret move told before it is taken for the focus arriving, and the
        // field is read without its label (Orca): the selection's news follow.
        newsHeld_ = true;
        selectAll();
        newsHeld_ = false;
        QMetaObject::invokeMethod(this, &TEdit::TellSelection, Qt::QueuedConnection);
    }
    RestartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    // A popup, its own context menu above all, leaves the selection for it to act on.
    const Qt::FocusReason reason = event->reason();
    // Switching to another window keeps the selection as well, so that it is still there on
    // return.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    RestartBlinking();
    update();
    QWidget::focusOutEvent(event);
}

void TEdit::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
        StyleTextMargins::Forget(style());
        [[fallthrough]];
    case QEvent::FontChange:
        control_.SetFont(font());
        TakeStyleTextMargins();
        KeepCaretShown();
        update();
        break;
    case QEvent::EnabledChange:
        updateMicroFocus();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TEdit::resizeEvent(QResizeEvent* event) {
    TakeStyleTextMargins();
    KeepCaretShown();
    QWidget::resizeEvent(event);
}

// Starts a new blinking period with the caret visible, so that it does not vanish while it is
// being moved or text is typed.
void TEdit::RestartBlinking() {
    blink_.stop();
    caretShown_ = hasFocus() && !readOnly_;
    // The flash time covers one whole cycle, on and off: 1000 ms make a change every 500. At 0 or
    // below no timer runs and the caret stays lit.
    const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (caretShown_ && interval > 0)
        blink_.start(interval, this);
    UpdateCaret();
}

void TEdit::UpdateCaret() {
    // The caret is drawn at the line's height, which a fallback font (CJK,
    // Devanagari, emoji) makes taller than the contents.
    const QTextLine line = control_.Layout().lineAt(0);
    const QPoint origin = TextOrigin();
    const int x = origin.x() + qRound(line.cursorToX(control_.CaretInLayout()));
    const int top = origin.y() + qFloor(line.y());
    update(QRect(x - 2, top - 1, CaretWidth() + 4, qCeil(line.height()) + 2));
}

void TEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    UpdateCaret();
}

void TEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QStyleOptionFrame panel = Panel();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QTextLayout& layout = control_.Layout();
    // Clipped as QLineEdit clips, to the frame's inside: its margins show
    // the edges of characters scrolled past.
    const QRect clip = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                           .intersected(event->rect());
    painter.setClipRect(clip);
    QList<QTextLayout::FormatRange> selections;
    const int stretchEnd = control_.StretchEnd();
    const int start = std::max(selectionStart(), control_.StretchStart());
    const int end = std::min(selectionEnd(), stretchEnd);
    if (start < end) {
        QTextLayout::FormatRange selection;
        selection.start = control_.ToLayout(start);
        selection.length = control_.ToLayout(end) - selection.start;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << selection;
    }
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, TextOrigin(), selections, clip);
    if (caretShown_ && hasFocus() && !readOnly_ && !caretHidden_)
        layout.drawCursor(&painter, TextOrigin(), control_.CaretInLayout(), CaretWidth());
}
