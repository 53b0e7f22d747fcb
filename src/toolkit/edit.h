// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QMenu>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <vector>

// A single-line edit field with no length limit: caret, selection, the
// clipboard, undo, the context menu, an input method's composing text and a
// screen reader's text interface.
//
// Written here rather than taken from QLineEdit, whose cost follows what it
// holds: it lays out and shapes the whole text on every change and every
// repaint of its caret, and keeps a record per character for undo, so a
// pasted megabyte costs seconds, half a core while idle and a hundred
// megabytes. This field lays out only a stretch of the text around the part
// it shows, and undo keeps each change as a range.
class TEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText USER true)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit TEdit(QWidget* parent = nullptr);

    const QString& text() const noexcept { return text_; }
    // Sets the text as the platform's fields do: the caret goes to its end,
    // and nothing of what the field held before can be undone.
    void setText(const QString& text);
    // Sets the text for the user to read: shown from its start, with the
    // caret there, where setText() scrolls to its end.
    void ShowFromStart(const QString& text);

    bool isReadOnly() const noexcept { return readOnly_; }
    void setReadOnly(bool readOnly);

    int cursorPosition() const noexcept { return cursor_; }
    void setCursorPosition(int position);
    bool hasSelectedText() const noexcept { return cursor_ != anchor_; }
    QString selectedText() const;
    int selectionStart() const noexcept { return std::min(cursor_, anchor_); }
    int selectionEnd() const noexcept { return std::max(cursor_, anchor_); }
    void setSelection(int start, int end);
    void selectAll();
    void deselect();

    bool isUndoAvailable() const noexcept { return !undo_.empty(); }
    bool isRedoAvailable() const noexcept { return !redo_.empty(); }
    void undo();
    void redo();
    void copy() const;
    void cut();
    void paste();
    // Replaces the selection with `text`, as typing or pasting does.
    void insert(const QString& text);
    // Replaces `length` characters from `position` with `text`, as one step
    // to undo; the caret goes after the new text.
    void Replace(int position, int length, const QString& text);

    // The context menu of the field, for the caller to show and delete.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The caret's or a character's place in widget coordinates, and the
    // character at a point; an empty rectangle or -1 outside the laid-out stretch.
    QRect CharacterRect(int position) const;
    int PositionAt(QPoint point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // One change, enough to undo it: what stood at `position` before, and
    // how long the text put there is (the text itself is in the field, and
    // moves here only while the change is undone).
    struct Change {
        enum class Kind { Typing, Deleting, Other };
        int position = 0;
        QString removed;
        int insertedLength = 0;
        QString inserted; // while undone
        int cursorBefore = 0;
        int anchorBefore = 0;
        Kind kind = Kind::Other;
    };

    void Edit(int position, int length, const QString& text, Change::Kind kind);
    void MoveCursor(int position, bool select);
    void SelectionChanged(int oldCursor, int oldAnchor);
    bool HandleEditKey(QKeyEvent* event);
    bool HandleMoveKey(QKeyEvent* event);
    static bool IsTypedText(const QKeyEvent* event);

    // The stretch of text laid out: starts at stretchStart_; the rest of
    // the text is never shaped.
    void Relayout();
    void KeepCaretShown();
    int StretchLength() const;
    QTextLine Line() const;
    qreal CaretX() const;
    QRect ContentsRect() const;
    QPointF TextOrigin() const;
    int NextCursorPosition(int position, QTextLayout::CursorMode mode) const;
    int PreviousCursorPosition(int position, QTextLayout::CursorMode mode) const;
    void RestartBlinking();
    void UpdateCaret();

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    bool readOnly_ = false;
    std::vector<Change> undo_;
    std::vector<Change> redo_;
    bool separated_ = true; // the next change starts a step of its own

    QTextLayout layout_;
    // What an input method is composing, shown at the caret until it commits.
    QString preedit_;
    int preeditCursor_ = 0;
    int stretchStart_ = 0;
    bool layoutDirty_ = true;
    qreal scroll_ = 0; // the laid-out stretch's x at the left of the contents

    QBasicTimer blink_;
    bool caretShown_ = false;
    bool selectingByMouse_ = false;
};
