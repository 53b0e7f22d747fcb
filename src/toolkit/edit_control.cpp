// SPDX-License-Identifier: MIT
#include "edit_control.h"

#include <QTextBoundaryFinder>
#include <cstring>
#include <optional>
#include <tuple>

namespace {

// The control reads a text of any length in bounded parts, so that no step
// reads a long text whole:
// - The stretch: kStretch units (edit_control.h) laid out around the caret,
//   far more than a field ever shows; the caret stays kCaretMargin from
//   either end of it.
// - An excerpt: what Qt's boundary lookups are given, a radius of units
//   either side of a position, widened fourfold (Widening) until what is
//   looked for lies inside it. A cluster's or a Unicode word's boundary
//   starts from kBoundaryRadius, a word move, which passes a word and the
//   blanks beside it, from kWordMoveRadius: either is found whole, however
//   long. A screen reader's word or sentence starts from kItemRadius (Qt's
//   boundary finder reads its whole text first, and Thai words come from a
//   dictionary) and goes as far as kItemReach: an item that reaches further
//   has no answer, never a part of it.
constexpr int kCaretMargin = 512;
constexpr int kBoundaryRadius = 64;
constexpr int kWordMoveRadius = 4 * kBoundaryRadius;
constexpr int kItemRadius = 4096;
constexpr int kItemReach = 16 * kItemRadius;

constexpr std::pair<int, int> kNoItem{-1, -1};

// Asks `find` for its answer in an excerpt of `radius` units, then of four
// times as many, and so on up to `reach`, where it stops: what `find` gives
// there, found or not.
template <class Find> auto Widening(int radius, int reach, Find find) {
    for (;; radius = radius > reach / 4 ? reach : radius * 4) {
        auto found = find(radius);
        if (found || radius >= reach)
            return found;
    }
}

// Characters a boundary lookup may not start its excerpt at: they belong to
// the character before them.
bool Continues(QChar c) {
    return c.isLowSurrogate() || c.isMark() || c.category() == QChar::Other_Format;
}

// Words and sentences have boundaries inside a run of blanks or
// punctuation; an item ends only where one starts or ends, as in Qt's
// interfaces, so " " and ". " are items of their own.
bool IsItemBoundary(const QTextBoundaryFinder& finder) {
    return finder.boundaryReasons() &
           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// Where the item at `position` starts: the nearest boundary where an item
// starts or ends, at or before it. Each step moves the finder one boundary
// back, so the walk ends.
int ItemStartIn(QTextBoundaryFinder& finder, int position) {
    finder.setPosition(position);
    int start = position;
    while (start > 0 && !(finder.isAtBoundary() && IsItemBoundary(finder)))
        start = finder.toPreviousBoundary();
    return std::max(start, 0);
}

// The item that holds the character at `position` (0 <= position < length).
std::pair<int, int> ItemIn(QTextBoundaryFinder& finder, int position, int length) {
    const int start = ItemStartIn(finder, position);
    finder.setPosition(start);
    int end = finder.toNextBoundary();
    while (end > 0 && end < length && !IsItemBoundary(finder))
        end = finder.toNextBoundary();
    return {start, end > 0 ? std::min(end, length) : length};
}

// The excerpt of a text that an item is looked for in: `radius` units either
// side of a position, and whether the text goes on before or after it.
struct ItemExcerpt {
    ItemExcerpt(QTextBoundaryFinder::BoundaryType type, const QString& whole, int position,
                int radius)
        : from(std::max(0, position - radius)), text(whole.mid(from, 2 * radius)),
          finder(type, text), cutBefore(from > 0), cutAfter(from + text.size() < whole.size()) {}
    int from;
    QString text;
    QTextBoundaryFinder finder;
    bool cutBefore;
    bool cutAfter;
};

} // namespace

void TEditControl::SetText(const QString& text, int cursor) {
    text_ = text;
    undo_.clear();
    redo_.clear();
    separated_ = true;
    preedit_.clear();
    preeditCursor_ = 0;
    preeditFormats_.clear();
    cursor_ = anchor_ = cursor < 0 ? Length() : ClusterStart(cursor);
    FindDirection(0, Length());
    // Laid out afresh around the caret, with nothing to keep in place.
    stretchStart_ = stretchEnd_ = -1;
    editedFrom_ = -1;
    layoutDirty_ = true;
}

QString TEditControl::selectedText() const {
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TEditControl::MoveCursor(int position, bool select) {
    // Snapped before the comparison below, so a position inside the cluster the caret already
    // stands at counts as no move and the undo step stays open.
    position = ClusterStart(position);
    if (position != cursor_)
        separated_ = true;
    cursor_ = position;
    if (!select)
        anchor_ = cursor_;
}

void TEditControl::SetSelection(int anchor, int cursor, bool separate) {
    anchor = ClusterStart(anchor);
    cursor = ClusterStart(cursor);
    if (separate && (anchor != anchor_ || cursor != cursor_))
        separated_ = true;
    anchor_ = anchor;
    cursor_ = cursor;
}

bool TEditControl::Replace(int position, int length, const QString& text, Kind kind) {
    std::tie(position, length) = WholeRange(position, length);
    if (length == 0 && text.isEmpty())
        return false;
    // A step joined grows by a change that touches the text it made.
    const auto joins = [&](const Change& last) {
        return (last.kind == kind || last.kind == Kind::RemovingSelection) &&
               last.kind != Kind::Other && position <= last.position + last.insertedLength &&
               position + length >= last.position;
    };
    int caret = cursor_;
    if (kind == Kind::Replacing) {
        cursor_ = position;
        anchor_ = position + length;
    }
    if (!separated_ && kind != Kind::Other && kind != Kind::Replacing && !undo_.empty() &&
        joins(undo_.back())) {
        Change& last = undo_.back();
        last.kind = kind;
        const int end = last.position + last.insertedLength;
        if (position < last.position)
            last.removed.prepend(QStringView(text_).mid(position, last.position - position));
        if (position + length > end)
            last.removed.append(QStringView(text_).mid(end, position + length - end));
        const int from = std::min(last.position, position);
        last.insertedLength = std::max(end, position + length) - from - length + int(text.size());
        last.position = from;
    } else {
        undo_.push_back({position, text_.mid(position, length), int(text.size()), QString(),
                         cursor_, anchor_, kind, separated_});
        // What follows an input method's replacement joins it as it joins
        // what the replacement did last: typing, or a removal.
        if (kind == Kind::Replacing) {
            undo_.back().kind = text.isEmpty() ? Kind::RemovingSelection : Kind::Typing;
            undo_.back().separated = true;
        }
    }
    redo_.clear();
    text_.replace(position, length, text);
    separated_ = kind == Kind::Other;
    Changed(position, length, int(text.size()));
    // An input method's removal leaves the caret in its place in the text.
    if (kind != Kind::Replacing || !text.isEmpty())
        caret = position;
    else if (caret > position)
        caret = caret >= position + length ? caret - length : position;
    cursor_ = anchor_ = CaretAfter(caret, int(text.size()));
    return true;
}

int TEditControl::CaretAfter(int position, int length) const {
    // Where a removal joined what stood on either side of it, the caret goes
    // to the start of the cluster it made; after an insertion, past a mark
    // the inserted text now carries, or the low surrogate that a lone high
    // one inserted last now pairs with.
    const int after = position + length;
    if (length == 0)
        return ClusterStart(after);
    return IsBoundary(QTextBoundaryFinder::Grapheme, after)
               ? after
               : NextBoundary(QTextBoundaryFinder::Grapheme, after);
}

bool TEditControl::SplitsPair(int at) const {
    return at > 0 && at < Length() && text_.at(at).isLowSurrogate() &&
           text_.at(at - 1).isHighSurrogate();
}

std::pair<int, int> TEditControl::WholeRange(int position, int length) const {
    position = Clamp(position);
    length = std::clamp(length, 0, Length() - position);
    // No half of a surrogate pair is left behind (an accent may go alone, as Backspace takes it).
    if (SplitsPair(position)) {
        --position;
        ++length;
    }
    if (SplitsPair(position + length))
        ++length;
    return {position, length};
}

bool TEditControl::Undo(Restored* undone) {
    if (undo_.empty())
        return false;
    Change change = std::move(undo_.back());
    undo_.pop_back();
    change.inserted = text_.mid(change.position, change.insertedLength);
    text_.replace(change.position, change.insertedLength, change.removed);
    Changed(change.position, change.insertedLength, int(change.removed.size()));
    // An input method's replacement may have taken part of a cluster: what
    // it selects again is held to whole clusters.
    cursor_ = ClusterStart(change.cursorBefore);
    anchor_ = ClusterStart(change.anchorBefore);
    *undone = {change.position, change.inserted, change.removed};
    // A move since the step still separates, as in QLineEdit.
    separated_ = separated_ || change.separated;
    redo_.push_back(std::move(change));
    return true;
}

bool TEditControl::Redo(Restored* undone) {
    if (redo_.empty())
        return false;
    Change change = std::move(redo_.back());
    redo_.pop_back();
    text_.replace(change.position, change.removed.size(), change.inserted);
    change.insertedLength = int(change.inserted.size());
    Changed(change.position, int(change.removed.size()), change.insertedLength);
    *undone = {change.position, change.removed, std::move(change.inserted)};
    change.inserted.clear();
    cursor_ = anchor_ = CaretAfter(change.position, change.insertedLength);
    undo_.push_back(std::move(change));
    return true;
}

void TEditControl::Changed(int position, int removedLength, int insertedLength) {
    // Only an edit at or before the first strong character can change the direction.
    if (strong_ < 0)
        FindDirection(position, position + insertedLength);
    else if (strong_ >= position)
        FindDirection(position, Length());
    editedFrom_ = editedFrom_ < 0 ? -1 : std::min(editedFrom_, position);
    layoutDirty_ = true;
    if (stretchStart_ < 0)
        return;
    if (position < stretchStart_ || position > stretchEnd_) {
        stretchStart_ = stretchEnd_ = -1; // laid out afresh around the caret
        return;
    }
    stretchEnd_ = std::max(position + insertedLength, stretchEnd_ - removedLength + insertedLength);
}

void TEditControl::FindDirection(int from, int to) {
    // rightToLeft_ may keep an old value here, as Direction() ignores it while strong_ is
    // negative.
    strong_ = -1;
    const auto* units = reinterpret_cast<const char16_t*>(text_.constData());
    for (int i = from; i < to; ++i) {
        // Below U+0040 nothing is strong: a long paste of digits and blanks
        // is passed over four units at a time.
        while (i + 4 <= to) {
            quint64 four;
            // units + i need not be aligned for an eight-byte read, so the bytes are copied. The
            // mask is the same for each of the four units, so byte order does not matter.
            std::memcpy(&four, units + i, sizeof four);
            if (four & 0xffc0ffc0ffc0ffc0)
                break;
            i += 4;
        }
        // The skip above can use up the range, and units[i] would then lie beyond it.
        if (i >= to)
            return;
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(units[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), units[i + 1]);
        // Half a pair, lone for now, takes no side.
        const QChar::Direction direction =
            QChar::isSurrogate(c) ? QChar::DirON : QChar::direction(c);
        if (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL) {
            strong_ = i;
            rightToLeft_ = direction != QChar::DirL;
            return;
        }
        if (c > 0xffff)
            ++i;
    }
}

std::pair<int, int> TEditControl::Excerpt(int position, int radius) const {
    int low = std::max(0, position - radius);
    while (low > 0 && Continues(text_.at(low)))
        --low;
    return {low, std::min(Length(), position + radius)};
}

int TEditControl::PreviousBoundary(int type, int position) const {
    return Boundary(type, position, false);
}

int TEditControl::NextBoundary(int type, int position) const {
    return Boundary(type, position, true);
}

int TEditControl::Boundary(int type, int position, bool forward) const {
    position = Clamp(position);
    const auto inExcerpt = [&](int radius) -> std::optional<int> {
        const auto [low, high] = Excerpt(position, radius);
        const QString excerpt = text_.mid(low, high - low);
        const int at = position - low;
        qsizetype found;
        if (type == QTextBoundaryFinder::Grapheme) {
            const QTextLayout layout(excerpt);
            found = forward ? layout.nextCursorPosition(at) : layout.previousCursorPosition(at);
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::BoundaryType(type), excerpt);
            finder.setPosition(at);
            found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        }
        // Found inside the excerpt, or at the text's end.
        if (!(forward ? found < 0 || low + found < high || high == Length()
                      : found > 0 || low == 0))
            return std::nullopt;
        const int boundary = found < 0 ? (forward ? Length() : low) : low + int(found);
        if (type != QTextBoundaryFinder::Grapheme || !SplitsPair(boundary))
            return boundary;
        return forward ? boundary + 1 : boundary - 1;
    };
    // The whole text, the last excerpt, holds every boundary.
    return Widening(kBoundaryRadius, Length(), inExcerpt).value();
}

bool TEditControl::IsBoundary(int type, int position) const {
    position = Clamp(position);
    if (position == 0 || position == Length())
        return true;
    if (type == QTextBoundaryFinder::Grapheme && SplitsPair(position))
        return false;
    const auto [low, high] = Excerpt(position, kBoundaryRadius);
    const QString excerpt = text_.mid(low, high - low);
    if (type == QTextBoundaryFinder::Grapheme)
        return QTextLayout(excerpt).isValidCursorPosition(position - low);
    QTextBoundaryFinder finder(QTextBoundaryFinder::BoundaryType(type), excerpt);
    finder.setPosition(position - low);
    return finder.isAtBoundary();
}

int TEditControl::NextCharacter(int position) const {
    return NextBoundary(QTextBoundaryFinder::Grapheme, position);
}

int TEditControl::PreviousCharacter(int position) const {
    return PreviousBoundary(QTextBoundaryFinder::Grapheme, position);
}

// For "e" followed by U+0301, position 1 gives 0, while 0 and 2 stay. Caret and anchor pass
// through here before they are set by a move or a selection.
int TEditControl::ClusterStart(int position) const {
    position = Clamp(position);
    return IsBoundary(QTextBoundaryFinder::Grapheme, position) ? position
                                                               : PreviousCharacter(position);
}

int TEditControl::NextWord(int position) const {
    position = Clamp(position);
    // The words after the position only, in the excerpt, so that
    // QTextLayout's move goes on from there.
    const auto inExcerpt = [&](int radius) -> std::optional<int> {
        const int high = Excerpt(position, radius).second;
        QTextLayout words(text_.mid(position, high - position));
        const int found = position + words.nextCursorPosition(0, QTextLayout::SkipWords);
        return found < high || high == Length() ? std::optional(found) : std::nullopt;
    };
    const int found = Widening(kWordMoveRadius, Length(), inExcerpt).value();
    return IsBoundary(QTextBoundaryFinder::Grapheme, found) ? found : NextCharacter(found);
}

int TEditControl::PreviousWord(int position) const {
    position = Clamp(position);
    const auto inExcerpt = [&](int radius) -> std::optional<int> {
        const int low = Excerpt(position, radius).first;
        QTextLayout words(text_.mid(low, position - low));
        const int found =
            low + words.previousCursorPosition(position - low, QTextLayout::SkipWords);
        return found > low || low == 0 ? std::optional(found) : std::nullopt;
    };
    return ClusterStart(Widening(kWordMoveRadius, Length(), inExcerpt).value());
}

int TEditControl::OutOfPair(int position, bool back) const {
    return SplitsPair(position) ? position + (back ? -1 : 1) : position;
}

std::pair<int, int> TEditControl::ItemAt(QTextBoundaryFinder::BoundaryType type,
                                         int position) const {
    const auto inExcerpt = [&](int radius) -> std::optional<std::pair<int, int>> {
        ItemExcerpt excerpt(type, text_, position, radius);
        const auto [start, end] =
            ItemIn(excerpt.finder, position - excerpt.from, int(excerpt.text.size()));
        if ((start == 0 && excerpt.cutBefore) || (end == excerpt.text.size() && excerpt.cutAfter))
            return std::nullopt;
        return std::pair{OutOfPair(excerpt.from + start, true),
                         OutOfPair(excerpt.from + end, false)};
    };
    return Widening(kItemRadius, kItemReach, inExcerpt).value_or(kNoItem);
}

int TEditControl::ItemStart(QTextBoundaryFinder::BoundaryType type, int position) const {
    const auto inExcerpt = [&](int radius) -> std::optional<int> {
        ItemExcerpt excerpt(type, text_, position, radius);
        const int start = ItemStartIn(excerpt.finder, position - excerpt.from);
        if (start == 0 && excerpt.cutBefore)
            return std::nullopt;
        return OutOfPair(excerpt.from + start, true);
    };
    return Widening(kItemRadius, kItemReach, inExcerpt).value_or(-1);
}

std::pair<int, int> TEditControl::WordAt(int position) const {
    position = Clamp(position);
    if (position == Length())
        position = PreviousCharacter(position);
    const int start = IsBoundary(QTextBoundaryFinder::Word, position)
                          ? position
                          : PreviousBoundary(QTextBoundaryFinder::Word, position);
    return {ClusterStart(start), ClusterStart(NextBoundary(QTextBoundaryFinder::Word, position))};
}

void TEditControl::SetPreedit(const QString& text, int cursor,
                              const QList<QTextLayout::FormatRange>& formats) {
    preedit_ = text;
    preeditCursor_ = std::clamp(cursor, 0, int(text.size()));
    preeditFormats_ = formats;
    // A long composing text is shown, as the text is, by a stretch around
    // its caret; what is committed is still the whole.
    const int length = int(text.size());
    // With 5000 units and the caret at 3000, 1976 to 4024 is shown; at 4900 the start is held to
    // 2952, so a full 2048 units still show. Up to 2048 units show whole.
    int from = std::clamp(preeditCursor_ - kStretch / 2, 0, std::max(0, length - kStretch));
    int to = std::min(length, from + kStretch);
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    if (to < length && text.at(to).isLowSurrogate())
        ++to;
    preeditFrom_ = from;
    preeditShown_ = text.mid(from, to - from);
    layoutDirty_ = true;
}

void TEditControl::SetFont(const QFont& font) {
    layout_.setFont(font);
    // Distances measured in the old font say nothing about the new one, so no position is kept in
    // place.
    editedFrom_ = -1;
    layoutDirty_ = true;
}

const QTextLayout& TEditControl::Layout() {
    // Returns early when neither text, composing text, font nor stretch changed, so asking again
    // costs little.
    Relayout();
    return layout_;
}

int TEditControl::ToLayout(int position) const {
    const int local = std::clamp(position - stretchStart_, 0, stretchEnd_ - stretchStart_);
    const int preeditAt = cursor_ - stretchStart_;
    return Composing() && local > preeditAt ? local + int(preeditShown_.size()) : local;
}

int TEditControl::FromLayout(int layoutPosition) const {
    const int preeditAt = cursor_ - stretchStart_;
    const int length = int(preeditShown_.size());
    int local = layoutPosition;
    if (Composing() && local > preeditAt)
        local = local >= preeditAt + length ? local - length : preeditAt;
    return std::clamp(stretchStart_ + std::max(local, 0), 0, std::max(0, stretchEnd_));
}

int TEditControl::PreeditOffset(int layoutPosition) const {
    const int offset = layoutPosition - (cursor_ - stretchStart_);
    if (!Composing() || offset < 0 || offset > int(preeditShown_.size()))
        return -1;
    return preeditFrom_ + offset;
}

void TEditControl::Relayout() {
    const int n = Length();
    int start = stretchStart_;
    int end = std::min(stretchEnd_, n);
    if (start < 0 || cursor_ < start || cursor_ > end || end - start > 2 * kStretch ||
        (start > 0 && cursor_ - start < kCaretMargin) ||
        (end < n && end - cursor_ < kCaretMargin)) {
        end = std::min(n, std::max(0, cursor_ - kStretch / 2) + kStretch);
        start = ClusterStart(std::max(0, end - kStretch));
        end = std::max(ClusterStart(end), cursor_);
    }
    if (!layoutDirty_ && start == stretchStart_ && end == stretchEnd_)
        return;

    // A position laid out before and after, and untouched by edits between,
    // keeps its place on the screen: the caller scrolls by the shift.
    const int kept = std::max(start, stretchStart_);
    const bool keep = stretchStart_ >= 0 && editedFrom_ >= 0 && kept <= editedFrom_ &&
                      kept <= std::min(end, stretchEnd_) && layout_.lineCount() > 0;
    qreal before = 0;
    if (keep) {
        const int oldPreedit = layout_.preeditAreaPosition();
        int local = kept - stretchStart_;
        if (oldPreedit >= 0 && local > oldPreedit)
            local += int(layout_.preeditAreaText().size());
        before = layout_.lineAt(0).cursorToX(local);
    }

    stretchStart_ = start;
    stretchEnd_ = end;
    QString shown = text_.mid(start, end - start);
    // As QLineEdit does: control characters and line breaks show as blanks.
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    layout_.clearLayout();
    layout_.setText(shown);
    const int preeditAt = cursor_ - start;
    layout_.setPreeditArea(Composing() ? preeditAt : -1, preeditShown_);
    QList<QTextLayout::FormatRange> formats;
    const int shownEnd = preeditFrom_ + int(preeditShown_.size());
    for (QTextLayout::FormatRange range : preeditFormats_) {
        const int from = std::max(range.start, preeditFrom_);
        const int to = std::min(range.start + range.length, shownEnd);
        if (to <= from)
            continue;
        range.start = preeditAt + from - preeditFrom_;
        range.length = to - from;
        formats << range;
    }
    if (Composing() && formats.isEmpty()) {
        QTextLayout::FormatRange underline;
        underline.start = preeditAt;
        underline.length = int(preeditShown_.size());
        underline.format.setFontUnderline(true);
        formats << underline;
    }
    layout_.setFormats(formats);
    QTextOption option;
    option.setTextDirection(Direction());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_.setTextOption(option);
    layout_.beginLayout();
    layout_.createLine();
    layout_.endLayout();
    layoutDirty_ = false;
    if (keep)
        shift_ += layout_.lineAt(0).cursorToX(ToLayout(kept)) - before;
    editedFrom_ = INT_MAX;
}
