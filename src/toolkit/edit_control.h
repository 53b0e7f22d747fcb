// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

// What a single-line field knows without a window: the text, the caret and
// the anchor of the selection, undo and redo, where characters, clusters and
// words begin and end, what an input method is composing, and the stretch of
// text laid out around the caret. It paints nothing; TEdit shows it.
//
// Written here rather than taken from QLineEdit, whose cost follows what it
// holds: it lays out and shapes the whole text on every change and every
// repaint of its caret, and keeps a record per character for undo, so a
// pasted megabyte costs seconds, half a core while idle and a hundred
// megabytes. This control lays out only a stretch of the text around the
// caret, and undo keeps each change as a range.
//
// Every position is a UTF-16 offset into the text. Positions given to it are
// clamped to 0..length. The caret and the anchor stand only where a cluster
// starts or ends: a position given for them (MoveCursor, SetSelection) and
// where undo puts them go to the start of the cluster they fall in, and after
// an edit the caret stands after what was put in, past a mark it now
// carries, or at the start of the cluster a removal made (see Replace()).
// The range Replace() takes is only kept from splitting a surrogate pair (an
// accent may go alone, as Backspace takes it). Positions it gives out are
// inside 0..length, but for the -1 of ItemAt() and ItemStart() where an item
// reaches too far, and of StretchStart() and StretchEnd() before Layout().
class TEditControl {
public:
    TEditControl() { layout_.setCacheEnabled(true); }

    // The stretch laid out around the caret holds this many units (see
    // Layout()), and a long composing text shows as many of its own.
    static constexpr int kStretch = 2048;

    // How a change joins the one before it in a single step to undo, as in
    // QLineEdit: a run of typing, of Backspace or of Delete is one step, and
    // a selection's removal joins the run that follows it in its place.
    // Replacing is an input method's replacement of text around the caret,
    // as in QLineEdit: it starts a step, whose undo selects what it replaced,
    // and what follows joins it as it would join typing (or a removal, where
    // nothing was put in).
    enum class Kind { Typing, Backspacing, Deleting, RemovingSelection, Replacing, Other };

    const QString& text() const noexcept { return text_; }
    int Length() const noexcept { return int(text_.size()); }
    // Sets the whole text, caret at `cursor` (its end for -1); nothing can be undone.
    void SetText(const QString& text, int cursor = -1);

    int cursor() const noexcept { return cursor_; }
    int anchor() const noexcept { return anchor_; }
    bool hasSelectedText() const noexcept { return cursor_ != anchor_; }
    int selectionStart() const noexcept { return std::min(cursor_, anchor_); }
    int selectionEnd() const noexcept { return std::max(cursor_, anchor_); }
    QString selectedText() const;
    // Moves the caret; with `select` the anchor stays, else it follows.
    void MoveCursor(int position, bool select);
    // An input method's selection (`separate` false) ends no step to undo, as
    // in QLineEdit; any other does, where it moves the caret or the anchor.
    void SetSelection(int anchor, int cursor, bool separate = true);

    // Replaces `length` units from `position` with `text`, joining the step
    // before it by `kind` unless the caret moved or Separate() came between
    // (Kind::Other is always a step of its own, Kind::Replacing starts one).
    // The caret goes after the new text, and after a mark or the low
    // surrogate that the text now carries; where nothing is inserted it
    // stays where the removed text was (an input method's removal keeps it
    // in its place in the text), at the start of the cluster it now stands
    // in, never after text that was not touched. Returns whether the text
    // changed.
    bool Replace(int position, int length, const QString& text, Kind kind = Kind::Other);
    // The range Replace() takes for these numbers: inside the text, no
    // surrogate pair split.
    std::pair<int, int> WholeRange(int position, int length) const;
    // The next change starts a step of its own.
    void Separate() noexcept { separated_ = true; }
    bool isUndoAvailable() const noexcept { return !undo_.empty(); }
    bool isRedoAvailable() const noexcept { return !redo_.empty(); }
    // The range the step changed, for the caller to announce; false when
    // there was nothing to undo or redo.
    struct Restored {
        int position;
        QString removed;
        QString inserted;
    };
    bool Undo(Restored* undone);
    bool Redo(Restored* undone);

    // The paragraph's direction: its first strong character's, left to
    // right when it has none.
    Qt::LayoutDirection Direction() const noexcept {
        return strong_ >= 0 && rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight;
    }

    // Grapheme clusters (see IsBoundary): the caret moves over them whole,
    // and never stands inside one.
    int NextCharacter(int position) const;
    int PreviousCharacter(int position) const;
    int ClusterStart(int position) const;
    // Logical word moves as QLineEdit makes them (QTextLayout::SkipWords),
    // for words of any length.
    int NextWord(int position) const;
    int PreviousWord(int position) const;
    // The word, number or run of blanks at `position` by Unicode's word
    // boundaries, so that 1,4142 is one word: [start, end).
    std::pair<int, int> WordAt(int position) const;
    // Characters, words and sentences as a screen reader reads them, by
    // Unicode's boundaries (QTextBoundaryFinder of `type`): the item that
    // holds the character at `position` (0 <= position < Length()), and
    // where the item at `position` starts. Looked for in a bounded excerpt
    // around the position (see edit_control.cpp): {-1, -1} and -1 where the
    // item reaches further, never a part of it.
    std::pair<int, int> ItemAt(QTextBoundaryFinder::BoundaryType type, int position) const;
    int ItemStart(QTextBoundaryFinder::BoundaryType type, int position) const;
    // Whether `at` falls between the halves of a surrogate pair.
    bool SplitsPair(int at) const;
    // What an input method composes, shown at the caret, not yet text.
    const QString& Preedit() const noexcept { return preedit_; }
    int PreeditCursor() const noexcept { return preeditCursor_; }
    bool Composing() const noexcept { return !preedit_.isEmpty(); }
    void SetPreedit(const QString& text, int cursor,
                    const QList<QTextLayout::FormatRange>& formats);

    // The laid-out stretch: the text from StretchStart() to StretchEnd(),
    // with the composing text at the caret. Laid out on demand, by Layout():
    // the stretch's accessors and the mapping to layout positions hold only
    // after it (after SetText(), or an edit outside the stretch, its start
    // and end are -1 until then).
    void SetFont(const QFont& font);
    const QTextLayout& Layout();
    int StretchStart() const noexcept { return stretchStart_; }
    int StretchEnd() const noexcept { return stretchEnd_; }
    QString StretchText() const { return text_.mid(stretchStart_, stretchEnd_ - stretchStart_); }
    // Text position to layout position and back; a position inside the
    // composing text maps to the caret.
    int ToLayout(int position) const;
    int FromLayout(int layoutPosition) const;
    // The place in the whole composing text at a layout position, either
    // end included; -1 outside it or when nothing is composed.
    int PreeditOffset(int layoutPosition) const;
    // The caret's layout position, inside the composing text while composing.
    int CaretInLayout() const { return ToLayout(cursor_) + preeditCursor_ - preeditFrom_; }
    // How far, in pixels, the laid-out stretch moved to the right since the
    // last call (a text position's x grew by that much): taken after every
    // Layout() and before a paint, so that the view scrolls by it and what
    // was shown stays in its place.
    qreal TakeShift() noexcept { return std::exchange(shift_, 0); }

private:
    struct Change {
        int position = 0;
        QString removed;
        int insertedLength = 0;
        QString inserted; // while undone
        int cursorBefore = 0;
        int anchorBefore = 0;
        Kind kind = Kind::Other; // of the change last joined
        // Begun by a move or Separate(), not by a change of kind: typing
        // after its undo starts a step, as in QLineEdit, else joins the one before.
        bool separated = true;
    };

    int Clamp(int position) const noexcept { return std::clamp(position, 0, Length()); }
    // The excerpt of the text a boundary lookup reads: `radius` units either
    // side of `position`, beginning at a character's start.
    std::pair<int, int> Excerpt(int position, int radius) const;
    int PreviousBoundary(int type, int position) const;
    int NextBoundary(int type, int position) const;
    // Both: clusters by Qt's layout (see IsBoundary), words by the boundary
    // finder, in an excerpt widened until the boundary lies inside.
    int Boundary(int type, int position, bool forward) const;
    // Clusters are where Qt's text layout lets a caret stand, as QLineEdit
    // takes them: QTextBoundaryFinder, beside Thai or Devanagari, finds a
    // boundary at every position, inside flags and emoji sequences too (Qt
    // 6.4, 6.8 and 6.11). The layout has the same fault up to Qt 6.8, inside
    // surrogate pairs too; a boundary there is moved past the pair on every
    // release, as no caret may stand inside a pair on any: on 6.11 the check,
    // two comparisons, finds none to move.
    bool IsBoundary(int type, int position) const;
    // Qt's boundary finder puts a boundary at every position of a text with
    // Thai or Devanagari in it, inside surrogate pairs too (Qt 6.4, 6.8 and
    // 6.11): a position inside a pair moves to the pair's start (back) or
    // end (forward).
    int OutOfPair(int position, bool back) const;
    // Where the caret goes after `length` units were put in at `position`.
    int CaretAfter(int position, int length) const;
    void Changed(int position, int removedLength, int insertedLength);
    void FindDirection(int from, int to);
    void Relayout();

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    std::vector<Change> undo_;
    std::vector<Change> redo_;
    bool separated_ = true;
    // The first strong character, or -1, found again only from an edit before it.
    int strong_ = -1;
    bool rightToLeft_ = false;

    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
    // The part of the composing text laid out, from preeditFrom_.
    int preeditFrom_ = 0;
    QString preeditShown_;

    QTextLayout layout_;
    // -1 for both: laid out afresh around the caret at the next Layout().
    int stretchStart_ = 0;
    int stretchEnd_ = 0;
    bool layoutDirty_ = true;
    // The first position an edit touched since the stretch was laid out:
    // what stands before it is laid out as it was. INT_MAX: no edit since;
    // -1: nothing of the old layout is kept in place (a new text or font).
    int editedFrom_ = INT_MAX;
    qreal shift_ = 0;
};
