// SPDX-License-Identifier: MIT
#include "edit_accessible.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

namespace {
// Lets a screen reader read and edit a TEdit through Qt's accessibility interfaces. Text, caret
// and selection are read from the widget at each call, and changes go through the widget's own
// public methods. The three methods that look for text before, at or after an offset share one
// path: Find() picks a range and Answer() turns it into text and its two ends. The pair below
// stands for a range that was not found.
constexpr std::pair<int, int> kNoItem{-1, -1};
} // namespace

// Qt tries a widget's class name and then those of its base classes, so a class derived from TEdit
// is matched here too. Null leaves the object to other factories.
QAccessibleInterface* TEditAccessible::Factory(const QString& className, QObject* object) {
    if (className != QLatin1String("TEdit") || !object || !object->isWidgetType())
        return nullptr;
    return new TEditAccessible(static_cast<TEdit*>(object));
}

void TEditAccessible::Install() {
    // The static runs its initializer once, so repeated calls install a single factory. The comma
    // supplies a value, since installFactory() returns none.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    Q_UNUSED(installed);
}

// The caller gets a bare void*, so each cast must yield the address of that very base; returning
// plain `this` could give the wrong one.
void* TEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TEditAccessible::text(QAccessible::Text type) const {
    return type == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(type);
}

void TEditAccessible::setText(QAccessible::Text type, const QString& text) {
    // Replaces the whole text as an edit that can be undone, where TEdit::setText() would drop the
    // undo history. A read-only field ignores the request.
    if (type != QAccessible::Value)
        QAccessibleWidget::setText(type, text);
    else if (!Edit()->isReadOnly())
        Edit()->Replace(0, characterCount(), text);
}

QAccessible::State TEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Edit()->isReadOnly();
    state.editable = !state.readOnly;
    state.selectableText = true;
    return state;
}

void TEditAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    if (index == 0 && Edit()->hasSelectedText()) {
        *start = Edit()->selectionStart();
        *end = Edit()->selectionEnd();
    }
}

int TEditAccessible::selectionCount() const {
    return Edit()->hasSelectedText() ? 1 : 0;
}

// The field has one selection at most, so adding one replaces it.
void TEditAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void TEditAccessible::removeSelection(int index) {
    if (index == 0)
        Edit()->deselect();
}

void TEditAccessible::setSelection(int index, int start, int end) {
    // `start` becomes the anchor and `end` the caret, so a start beyond the end selects backwards.
    if (index == 0)
        Edit()->setSelection(Clamped(start), Clamped(end));
}

int TEditAccessible::cursorPosition() const {
    return Edit()->cursorPosition();
}

void TEditAccessible::setCursorPosition(int position) {
    Edit()->setCursorPosition(Clamped(position));
}

QString TEditAccessible::text(int start, int end) const {
    const QString& text = Edit()->text();
    // A negative or too large end means the end of the text. It is settled first because it bounds
    // the start: with 5 characters, (2, -1) gives 2 to 5 and (9, -1) gives an empty string.
    if (end < 0 || end > text.size())
        end = int(text.size());
    start = std::clamp(start, 0, end);
    return text.mid(start, end - start);
}

int TEditAccessible::characterCount() const {
    return int(Edit()->text().size());
}

QRect TEditAccessible::characterRect(int offset) const {
    const QRect rect = Edit()->CharacterRect(Clamped(offset));
    return rect.isEmpty() ? rect : QRect(Edit()->mapToGlobal(rect.topLeft()), rect.size());
}

int TEditAccessible::offsetAtPoint(const QPoint& point) const {
    // In 64 bits: a point far off the screen overflows an int once moved.
    const QPoint origin = Edit()->mapToGlobal(QPoint(0, 0));
    const auto local = [](int global, int origin) {
        // Half the range of an int leaves later sums with these coordinates room before they
        // overflow.
        return int(std::clamp<qint64>(qint64(global) - origin, INT_MIN / 2, INT_MAX / 2));
    };
    const QPoint at(local(point.x(), origin.x()), local(point.y(), origin.y()));
    // The character whose box holds the point: the one after the nearest
    // caret position, or the one before it; beyond the text, its nearest end.
    const int nearest = Clamped(Edit()->PositionAt(at));
    // A point in the right half of character 3 is nearest to position 4, whose box doesn't hold
    // it, so the character before is tried next. Only x is compared.
    for (const int character : {nearest, Edit()->Control().PreviousCharacter(nearest)}) {
        const QRect box = Edit()->CharacterRect(character);
        if (character < characterCount() && box.left() <= at.x() && at.x() <= box.right())
            return character;
    }
    return nearest;
}

// Scrolls by moving the caret, which the field keeps in sight.
void TEditAccessible::scrollToSubstring(int, int end) {
    Edit()->setCursorPosition(Clamped(end));
}

QString TEditAccessible::attributes(int, int* start, int* end) const {
    // The field has no attributes: one run over the whole text.
    *start = 0;
    *end = characterCount();
    return QString();
}

QString TEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                          int* start, int* end) const {
    return Answer(Find(Item::Before, offset, type), start, end);
}

QString TEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                         int* end) const {
    return Answer(Find(Item::After, offset, type), start, end);
}

QString TEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                      int* end) const {
    return Answer(Find(Item::At, offset, type), start, end);
}

TEditAccessible::Range TEditAccessible::Find(Item which, int offset,
                                             QAccessible::TextBoundaryType type) const {
    const QString& text = Edit()->text();
    const int length = int(text.size());
    // Qt's special offsets: -2 is the caret, -1 the end of the text. The length itself stays a
    // valid offset.
    if (offset == -2)
        offset = Edit()->cursorPosition();
    else if (offset == -1)
        offset = length;
    if (length == 0 || offset < 0 || offset > length)
        return kNoItem;

    QTextBoundaryFinder::BoundaryType finderType;
    switch (type) {
    case QAccessible::CharBoundary:
        finderType = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        finderType = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        finderType = QTextBoundaryFinder::Sentence;
        break;
    default:
        // The field shows one line, line breaks as blanks: its line and its
        // paragraph are the whole text.
        return which == Item::At ? Range{0, length} : kNoItem;
    }

    // No item starts at the end; the one before it ends at the last item
    // boundary, as in Qt's interfaces (before trailing blanks).
    const TEditControl& control = Edit()->Control();
    switch (which) {
    case Item::At:
        return offset < length ? control.ItemAt(finderType, offset) : kNoItem;
    // Goes to the start of the item at the offset, then takes the item holding the character
    // before that. By characters in "abc", offset 2 gives 1 to 2; offset 0 has nothing before it.
    case Item::Before: {
        const int start = control.ItemStart(finderType, offset);
        return start > 0 ? control.ItemAt(finderType, start - 1) : kNoItem;
    }
    case Item::After: {
        // The next item starts where this one ends: by characters in "abc", offset 0 gives 1 to 2,
        // while offset 2 ends at 3, the length, and finds none. A negative end means that no item
        // was found at the offset.
        const int end = offset < length ? control.ItemAt(finderType, offset).second : length;
        return end >= 0 && end < length ? control.ItemAt(finderType, end) : kNoItem;
    }
    }
    return kNoItem;
}

// With no item, both ends are set to -1 and the string is null.
QString TEditAccessible::Answer(Range range, int* start, int* end) const {
    *start = range.first;
    *end = range.second;
    return range.first < 0 ? QString()
                           : Edit()->text().mid(range.first, range.second - range.first);
}

// Deleting and inserting are replacements with an empty text or an empty range, so replaceText()
// alone checks for read-only and bounds the offsets.
void TEditAccessible::deleteText(int start, int end) {
    replaceText(start, end, QString());
}

void TEditAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void TEditAccessible::replaceText(int start, int end, const QString& text) {
    if (Edit()->isReadOnly())
        return;
    end = Clamped(end);
    // Capping the start at the end keeps the length from going negative: 7 to 3 becomes an
    // insertion at 3 that removes nothing.
    start = std::min(Clamped(start), end);
    Edit()->Replace(start, end - start, text);
}

// The upper bound is the count itself, not the last character, as the caret can stand after the
// text; in an empty field the result is 0.
int TEditAccessible::Clamped(int offset) const {
    return std::clamp(offset, 0, characterCount());
}
