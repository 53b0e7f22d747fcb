// SPDX-License-Identifier: MIT
#pragma once

#include "edit_control.h"

#include <QBasicTimer>
#include <QMargins>
#include <QMenu>
#include <QString>
#include <QStyleOptionFrame>
#include <QWidget>

// A single-line edit field with no length limit, as the platform's fields
// behave: it paints a TEditControl and gives it keys, the mouse, drops and an
// input method; it tells screen readers of each change. Its screen reader's
// interface is TEditAccessible.
class TEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText USER true)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit TEdit(QWidget* parent = nullptr);

    const QString& text() const noexcept { return control_.text(); }
    // Sets the text as the platform's fields do: the caret goes to its end,
    // and nothing of what the field held before can be undone.
    void setText(const QString& text);
    // Sets the text for the user to read: shown from its start, with the
    // caret there, where setText() scrolls to its end.
    void ShowFromStart(const QString& text);

    bool isReadOnly() const noexcept { return readOnly_; }
    void setReadOnly(bool readOnly);

    int cursorPosition() const noexcept { return control_.cursor(); }
    void setCursorPosition(int position);
    bool hasSelectedText() const noexcept { return control_.hasSelectedText(); }
    QString selectedText() const { return control_.selectedText(); }
    int selectionStart() const noexcept { return control_.selectionStart(); }
    int selectionEnd() const noexcept { return control_.selectionEnd(); }
    // Selects from `start` (the anchor) to `end` (the caret).
    void setSelection(int start, int end);
    void selectAll();
    void deselect();

    bool isUndoAvailable() const noexcept { return control_.isUndoAvailable(); }
    bool isRedoAvailable() const noexcept { return control_.isRedoAvailable(); }
    void undo();
    void redo();
    void copy() const;
    void cut();
    void paste();
    // Replaces the selection with `text`, as typing or pasting does.
    void insert(const QString& text);
    // Replaces `length` characters from `position` with `text`, as one step
    // to undo; the caret goes after the new text. Clamped to the text.
    void Replace(int position, int length, const QString& text);

    // The context menu of the field, for the caller to show and delete.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // A character's place in widget coordinates, the caret's before it; an
    // empty rectangle outside the text or the laid-out stretch. And the
    // position nearest a point, always inside the text.
    QRect CharacterRect(int position) const;
    int PositionAt(QPoint point) const;

    // What the field holds, for its screen reader's view (TEditAccessible
    // asks it for words and sentences) and for tests that look behind the window.
    const TEditControl& Control() const noexcept { return control_; }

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    using Kind = TEditControl::Kind;

    // An edit of the text, a selection and a move of the caret (the last two
    // commit the composing text first). Every change, these and setText(),
    // undo and redo, the input method's selection and the word deletions,
    // ends in Changed(): it tells the screen reader, keeps the caret in
    // sight and repaints.
    bool Change(int position, int length, const QString& text, Kind kind);
    void Select(int anchor, int cursor);
    void Move(int position, bool select);
    void Changed(int oldCursor, int oldAnchor, bool textChanged);
    void Restored(const TEditControl::Restored& undone, int oldCursor, int oldAnchor);
    // Tells a screen reader where the caret and the selection are.
    void TellSelection();
    void DeleteSelection();
    void CommitPreedit();
    void CancelPreedit();
    void DropPreedit();
    // Asks the input method to commit before a click lands at `position` in
    // the text as shown; returns the place the click names in the text then,
    // after what the input method committed at the caret, if anything.
    int CommitBeforeClick(int position);
    // Where in the composing text a click lands, either end included; -1
    // when it lands elsewhere or nothing is composed.
    int PreeditOffsetAt(QPoint point) const;
    bool HandleKey(QKeyEvent* event);
    static bool IsTypedText(const QKeyEvent* event);
    void SetPrimary() const;
    // The text an input method is given around the caret, [start, end): the
    // laid-out stretch, widened to the whole selection, so that the caret and
    // the anchor both stand in it where they stand in the text.
    std::pair<int, int> Surrounding() const;
    int CharacterAt(QPoint point) const;

    // Sets the whole text, caret at `cursor` (its end for -1), shown from its
    // start when the caret is there.
    void Reset(const QString& text, int cursor);

    void KeepCaretShown();
    // The frame as the style draws and measures it, as QLineEdit's.
    QStyleOptionFrame Panel() const;
    // The text margins the style gives a QLineEdit of the field's size and
    // font; some styles (Adwaita) widen them where a field has room for it.
    void TakeStyleTextMargins();
    QRect ContentsRect() const;
    QPoint TextOrigin() const;
    int CaretWidth() const;
    void RestartBlinking();
    void UpdateCaret();

    // Laid out on demand, in const queries too.
    mutable TEditControl control_;
    bool readOnly_ = false;
    // While set, Changed() tells no screen reader.
    bool newsHeld_ = false;
    int scroll_ = 0; // the laid-out stretch's x at the left of the contents
    QMargins textMargins_;

    QBasicTimer blink_;
    bool caretShown_ = false;
    bool caretHidden_ = false; // by the input method
    bool selectingByMouse_ = false;
    QBasicTimer tripleClick_;
    QPoint tripleClickAt_;
};
