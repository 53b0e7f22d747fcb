// SPDX-License-Identifier: MIT
#include "edit.h"

#include "edit_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// How much of the text around the caret is laid out: far more than a field
// ever shows, and the caret stays kMargin from either end of it.
constexpr int kStretch = 2048;
constexpr int kMargin = 512;
// QLineEdit's margins around its text, so the fields look as they did.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

void Notify(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

} // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(TEditAccessible::Factory), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    layout_.setCacheEnabled(true);
}

void TEdit::setText(const QString& text) {
    const QString old = text_;
    text_ = text;
    undo_.clear();
    redo_.clear();
    separated_ = true;
    cursor_ = anchor_ = int(text_.size());
    stretchStart_ = std::max(0, cursor_ - kStretch);
    layoutDirty_ = true;
    if (QAccessible::isActive())
        Notify(QAccessibleTextUpdateEvent(this, 0, old, text_));
    KeepCaretShown();
    update();
}

void TEdit::ShowFromStart(const QString& text) {
    setText(text);
    stretchStart_ = 0;
    scroll_ = 0;
    layoutDirty_ = true;
    setCursorPosition(0);
}

void TEdit::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    RestartBlinking();
    update();
}

void TEdit::setCursorPosition(int position) {
    separated_ = true;
    MoveCursor(position, false);
}

QString TEdit::selectedText() const {
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TEdit::setSelection(int start, int end) {
    const int size = int(text_.size());
    const int oldCursor = cursor_, oldAnchor = anchor_;
    anchor_ = std::clamp(start, 0, size);
    cursor_ = std::clamp(end, 0, size);
    separated_ = true;
    SelectionChanged(oldCursor, oldAnchor);
}

void TEdit::selectAll() {
    setSelection(0, int(text_.size()));
}

void TEdit::deselect() {
    setSelection(cursor_, cursor_);
}

void TEdit::undo() {
    if (undo_.empty())
        return;
    Change change = std::move(undo_.back());
    undo_.pop_back();
    change.inserted = text_.mid(change.position, change.insertedLength);
    text_.replace(change.position, change.insertedLength, change.removed);
    cursor_ = change.cursorBefore;
    anchor_ = change.anchorBefore;
    if (QAccessible::isActive())
        Notify(QAccessibleTextUpdateEvent(this, change.position, change.inserted, change.removed));
    redo_.push_back(std::move(change));
    separated_ = true;
    layoutDirty_ = true;
    KeepCaretShown();
    update();
}

void TEdit::redo() {
    if (redo_.empty())
        return;
    Change change = std::move(redo_.back());
    redo_.pop_back();
    text_.replace(change.position, change.removed.size(), change.inserted);
    change.insertedLength = int(change.inserted.size());
    if (QAccessible::isActive())
        Notify(QAccessibleTextUpdateEvent(this, change.position, change.removed, change.inserted));
    change.inserted.clear();
    cursor_ = anchor_ = change.position + change.insertedLength;
    undo_.push_back(std::move(change));
    separated_ = true;
    layoutDirty_ = true;
    KeepCaretShown();
    update();
}

void TEdit::copy() const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TEdit::cut() {
    if (readOnly_ || !hasSelectedText())
        return;
    copy();
    Edit(selectionStart(), selectionEnd() - selectionStart(), QString(), Change::Kind::Other);
}

void TEdit::paste() {
    if (!readOnly_)
        insert(QGuiApplication::clipboard()->text());
}

void TEdit::insert(const QString& text) {
    Replace(selectionStart(), selectionEnd() - selectionStart(), text);
}

void TEdit::Replace(int position, int length, const QString& text) {
    if (length == 0 && text.isEmpty())
        return;
    separated_ = true;
    Edit(position, length, text, Change::Kind::Other);
}

void TEdit::Edit(int position, int length, const QString& text, Change::Kind kind) {
    const auto contiguous = [&](const Change& last) {
        if (kind == Change::Kind::Typing)
            return length == 0 && last.position + last.insertedLength == position;
        return text.isEmpty() && (position + length == last.position || position == last.position);
    };
    // Typing or deleting one character after another is one step to undo.
    const bool merge = !separated_ && kind != Change::Kind::Other && !undo_.empty() &&
                       undo_.back().kind == kind && contiguous(undo_.back());
    QString removed = text_.mid(position, length);
    if (QAccessible::isActive()) {
        if (removed.isEmpty())
            Notify(QAccessibleTextInsertEvent(this, position, text));
        else if (text.isEmpty())
            Notify(QAccessibleTextRemoveEvent(this, position, removed));
        else
            Notify(QAccessibleTextUpdateEvent(this, position, removed, text));
    }
    if (merge) {
        Change& last = undo_.back();
        last.insertedLength += int(text.size());
        if (position + length == last.position) {
            last.removed.prepend(removed);
            last.position = position;
        } else {
            last.removed.append(removed);
        }
    } else {
        undo_.push_back(
            {position, std::move(removed), int(text.size()), QString(), cursor_, anchor_, kind});
    }
    redo_.clear();
    text_.replace(position, length, text);
    separated_ = kind == Change::Kind::Other;
    cursor_ = anchor_ = position + int(text.size());
    layoutDirty_ = true;
    KeepCaretShown();
    RestartBlinking();
    update();
}

void TEdit::MoveCursor(int position, bool select) {
    const int oldCursor = cursor_, oldAnchor = anchor_;
    cursor_ = std::clamp(position, 0, int(text_.size()));
    if (!select)
        anchor_ = cursor_;
    SelectionChanged(oldCursor, oldAnchor);
}

void TEdit::SelectionChanged(int oldCursor, int oldAnchor) {
    if (cursor_ == oldCursor && anchor_ == oldAnchor)
        return;
    if (QAccessible::isActive()) {
        if (cursor_ != oldCursor)
            Notify(QAccessibleTextCursorEvent(this, cursor_));
        if (anchor_ != oldAnchor || hasSelectedText())
            Notify(QAccessibleTextSelectionEvent(this, selectionStart(), selectionEnd()));
    }
    KeepCaretShown();
    RestartBlinking();
    update();
}

int TEdit::StretchLength() const {
    return std::min(kStretch, int(text_.size()) - stretchStart_);
}

void TEdit::Relayout() {
    const int size = int(text_.size());
    int start = std::clamp(stretchStart_, 0, size);
    const int end = std::min(size, start + kStretch);
    if ((start > 0 && cursor_ - start < kMargin) || (end < size && end - cursor_ < kMargin)) {
        start = std::clamp(cursor_ - kStretch / 2, 0, std::max(0, size - kStretch));
        if (start > 0 && text_.at(start).isLowSurrogate())
            --start; // a surrogate pair stays whole
    }
    if (!layoutDirty_ && start == stretchStart_)
        return;

    // Where the caret stood on the screen, to keep it there as the stretch moves.
    const bool moved = start != stretchStart_;
    qreal caretOnScreen = moved && start > stretchStart_ ? ContentsRect().width() : 0;
    if (moved && !layoutDirty_ && cursor_ >= stretchStart_ &&
        cursor_ <= stretchStart_ + layout_.text().size())
        caretOnScreen = CaretX() - scroll_;

    stretchStart_ = start;
    QString shown = text_.mid(start, StretchLength());
    // As QLineEdit does: control characters and line breaks show as blanks.
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = QLatin1Char(' ');
    }
    layout_.setText(shown);
    layout_.setFont(font());
    const int preeditAt = cursor_ - stretchStart_;
    layout_.setPreeditArea(preedit_.isEmpty() ? -1 : preeditAt, preedit_);
    QTextLayout::FormatRange composing;
    composing.start = preeditAt;
    composing.length = int(preedit_.size());
    composing.format.setFontUnderline(true);
    layout_.setFormats(preedit_.isEmpty() ? QList<QTextLayout::FormatRange>()
                                          : QList<QTextLayout::FormatRange>{composing});
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_.setTextOption(option);
    layout_.beginLayout();
    layout_.createLine();
    layout_.endLayout();
    layoutDirty_ = false;
    if (moved)
        scroll_ = CaretX() - caretOnScreen;
}

void TEdit::KeepCaretShown() {
    Relayout();
    // QLineEdit's rule for its scrolling, over the laid-out stretch.
    const qreal width = ContentsRect().width();
    const qreal used = Line().naturalTextWidth() + 1;
    const qreal caret = CaretX();
    const bool atEnd = stretchStart_ + layout_.text().size() == text_.size();
    if (stretchStart_ == 0 && atEnd && used <= width)
        scroll_ = 0;
    else if (caret - scroll_ >= width)
        scroll_ = caret - width + 1;
    else if (caret - scroll_ < 0)
        scroll_ = caret;
    else if (atEnd && used - scroll_ < width)
        scroll_ = used - width + 1;
    scroll_ = std::max<qreal>(scroll_, 0);
}

QTextLine TEdit::Line() const {
    return layout_.lineAt(0);
}

qreal TEdit::CaretX() const {
    return Line().cursorToX(cursor_ - stretchStart_ + preeditCursor_);
}

QRect TEdit::ContentsRect() const {
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = rect();
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    return QRect(contents.x() + kHorizontalMargin,
                 contents.y() + (contents.height() - height + 1) / 2,
                 contents.width() - 2 * kHorizontalMargin, height);
}

QPointF TEdit::TextOrigin() const {
    const QRect line = ContentsRect();
    return QPointF(line.x() - scroll_, line.y() - (Line().ascent() - fontMetrics().ascent()));
}

int TEdit::NextCursorPosition(int position, QTextLayout::CursorMode mode) const {
    const int local = position - stretchStart_;
    if (local >= layout_.text().size())
        return std::min(position + 1, int(text_.size()));
    return stretchStart_ + layout_.nextCursorPosition(local, mode);
}

int TEdit::PreviousCursorPosition(int position, QTextLayout::CursorMode mode) const {
    const int local = position - stretchStart_;
    if (local <= 0)
        return std::max(position - 1, 0);
    return stretchStart_ + layout_.previousCursorPosition(local, mode);
}

QRect TEdit::CharacterRect(int position) const {
    const int local = position - stretchStart_;
    if (layoutDirty_ || local < 0 || local > layout_.text().size())
        return QRect();
    const QRect line = ContentsRect();
    const qreal x = Line().cursorToX(local);
    const qreal next =
        local < layout_.text().size() ? Line().cursorToX(layout_.nextCursorPosition(local)) : x + 1;
    const qreal left = TextOrigin().x() + std::min(x, next);
    return QRect(qRound(left), line.y(), std::max(1, qRound(std::abs(next - x))), line.height());
}

int TEdit::PositionAt(QPoint point) const {
    if (layoutDirty_)
        return cursor_;
    return stretchStart_ + Line().xToCursor(point.x() - TextOrigin().x());
}

QSize TEdit::sizeHint() const {
    // QLineEdit's: room for 17 x's.
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    const QSize contents(metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin,
                         std::max(metrics.height(), 14) + 2 * kVerticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, contents, this);
}

QSize TEdit::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    const QSize contents(metrics.maxWidth() + 2 * kHorizontalMargin,
                         metrics.height() + 2 * kVerticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, contents, this);
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An input method sees the laid-out stretch as the surrounding text.
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    case Qt::ImCursorRectangle:
        return CharacterRect(cursor_);
    case Qt::ImFont:
        return font();
    case Qt::ImSurroundingText:
        return layout_.text();
    case Qt::ImCursorPosition:
        return cursor_ - stretchStart_;
    case Qt::ImAnchorPosition:
        return std::clamp(anchor_ - stretchStart_, 0, int(layout_.text().size()));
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
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool TEdit::HandleMoveKey(QKeyEvent* event) {
    using Key = QKeySequence::StandardKey;
    const auto visualStep = [this](bool right) {
        const int local = cursor_ - stretchStart_;
        const int size = int(layout_.text().size());
        if (right && local >= size)
            return cursor_;
        if (!right && local <= 0 && stretchStart_ == 0)
            return cursor_;
        return stretchStart_ +
               (right ? layout_.rightCursorPosition(local) : layout_.leftCursorPosition(local));
    };
    const int size = int(text_.size());
    struct Move {
        Key key;
        bool select;
        std::function<int()> target;
    };
    const Move moves[] = {
        {Key::MoveToNextChar, false,
         [&] { return hasSelectedText() ? selectionEnd() : visualStep(true); }},
        {Key::MoveToPreviousChar, false,
         [&] { return hasSelectedText() ? selectionStart() : visualStep(false); }},
        {Key::SelectNextChar, true, [&] { return visualStep(true); }},
        {Key::SelectPreviousChar, true, [&] { return visualStep(false); }},
        {Key::MoveToNextWord, false,
         [&] { return NextCursorPosition(cursor_, QTextLayout::SkipWords); }},
        {Key::MoveToPreviousWord, false,
         [&] { return PreviousCursorPosition(cursor_, QTextLayout::SkipWords); }},
        {Key::SelectNextWord, true,
         [&] { return NextCursorPosition(cursor_, QTextLayout::SkipWords); }},
        {Key::SelectPreviousWord, true,
         [&] { return PreviousCursorPosition(cursor_, QTextLayout::SkipWords); }},
        {Key::MoveToStartOfLine, false, [] { return 0; }},
        {Key::MoveToStartOfBlock, false, [] { return 0; }},
        {Key::MoveToStartOfDocument, false, [] { return 0; }},
        {Key::SelectStartOfLine, true, [] { return 0; }},
        {Key::SelectStartOfBlock, true, [] { return 0; }},
        {Key::SelectStartOfDocument, true, [] { return 0; }},
        {Key::MoveToEndOfLine, false, [&] { return size; }},
        {Key::MoveToEndOfBlock, false, [&] { return size; }},
        {Key::MoveToEndOfDocument, false, [&] { return size; }},
        {Key::SelectEndOfLine, true, [&] { return size; }},
        {Key::SelectEndOfBlock, true, [&] { return size; }},
        {Key::SelectEndOfDocument, true, [&] { return size; }},
    };
    if (event->matches(Key::SelectAll)) {
        selectAll();
        return true;
    }
    for (const Move& move : moves) {
        if (event->matches(move.key)) {
            Relayout();
            separated_ = true;
            MoveCursor(move.target(), move.select);
            return true;
        }
    }
    return false;
}

bool TEdit::HandleEditKey(QKeyEvent* event) {
    using Key = QKeySequence::StandardKey;
    if (event->matches(Key::Copy)) {
        copy();
        return true;
    }
    if (readOnly_)
        return false;
    if (event->matches(Key::Paste)) {
        paste();
    } else if (event->matches(Key::Cut)) {
        cut();
    } else if (event->matches(Key::Undo)) {
        undo();
    } else if (event->matches(Key::Redo)) {
        redo();
    } else if (hasSelectedText() &&
               (event->matches(Key::Delete) || event->key() == Qt::Key_Backspace ||
                event->matches(Key::DeleteStartOfWord) || event->matches(Key::DeleteEndOfWord))) {
        Edit(selectionStart(), selectionEnd() - selectionStart(), QString(), Change::Kind::Other);
    } else if (event->matches(Key::DeleteStartOfWord)) {
        Relayout();
        const int start = PreviousCursorPosition(cursor_, QTextLayout::SkipWords);
        Edit(start, cursor_ - start, QString(), Change::Kind::Other);
    } else if (event->matches(Key::DeleteEndOfWord)) {
        Relayout();
        const int end = NextCursorPosition(cursor_, QTextLayout::SkipWords);
        Edit(cursor_, end - cursor_, QString(), Change::Kind::Other);
    } else if (event->matches(Key::Delete)) {
        Relayout();
        const int end = NextCursorPosition(cursor_, QTextLayout::SkipCharacters);
        if (end > cursor_)
            Edit(cursor_, end - cursor_, QString(), Change::Kind::Deleting);
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // One code point back, as QLineEdit does, so an accent typed last goes alone.
        const bool pair = cursor_ >= 2 && text_.at(cursor_ - 1).isLowSurrogate() &&
                          text_.at(cursor_ - 2).isHighSurrogate();
        const int length = std::min(cursor_, pair ? 2 : 1);
        if (length > 0)
            Edit(cursor_ - length, length, QString(), Change::Kind::Deleting);
    } else {
        return false;
    }
    return true;
}

bool TEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the field acts on are not shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        using Key = QKeySequence::StandardKey;
        const Key own[] = {Key::Copy,
                           Key::Paste,
                           Key::Cut,
                           Key::Undo,
                           Key::Redo,
                           Key::SelectAll,
                           Key::Delete,
                           Key::DeleteStartOfWord,
                           Key::DeleteEndOfWord,
                           Key::MoveToNextWord,
                           Key::MoveToPreviousWord,
                           Key::SelectNextWord,
                           Key::SelectPreviousWord,
                           Key::MoveToStartOfLine,
                           Key::MoveToEndOfLine,
                           Key::SelectStartOfLine,
                           Key::SelectEndOfLine};
        const auto modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (std::any_of(std::begin(own), std::end(own),
                        [key](Key standard) { return key->matches(standard); }) ||
            (modifiers == Qt::NoModifier && key->key() < Qt::Key_Escape))
            key->accept();
    }
    return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (HandleMoveKey(event) || HandleEditKey(event)) {
        event->accept();
        return;
    }
    if (!readOnly_ && IsTypedText(event)) {
        const bool replacing = hasSelectedText();
        if (replacing)
            separated_ = true;
        Edit(selectionStart(), selectionEnd() - selectionStart(), event->text(),
             Change::Kind::Typing);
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
    if (!event->commitString().isEmpty())
        Edit(selectionStart(), selectionEnd() - selectionStart(), event->commitString(),
             Change::Kind::Typing);
    // The text being composed is shown, underlined, but is not yet the field's.
    preedit_ = event->preeditString();
    preeditCursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp(attribute.start, 0, int(preedit_.size()));
    }
    if (preedit_.isEmpty())
        preeditCursor_ = 0;
    layoutDirty_ = true;
    KeepCaretShown();
    update();
    event->accept();
}

void TEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    KeepCaretShown();
    separated_ = true;
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    selectingByMouse_ = true;
}

void TEdit::mouseMoveEvent(QMouseEvent* event) {
    if (selectingByMouse_ && (event->buttons() & Qt::LeftButton))
        MoveCursor(PositionAt(event->position().toPoint()), true);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton) {
        selectingByMouse_ = false;
        // X11's primary selection: what is selected can be pasted with the middle button.
        if (hasSelectedText() && clipboard->supportsSelection())
            clipboard->setText(selectedText(), QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton && !readOnly_ &&
               clipboard->supportsSelection()) {
        setCursorPosition(PositionAt(event->position().toPoint()));
        insert(clipboard->text(QClipboard::Selection));
    }
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    KeepCaretShown();
    // QLineEdit's word: from the word's start to its end, without the blanks after it.
    const int position = PositionAt(event->position().toPoint());
    const int start = PreviousCursorPosition(NextCursorPosition(position, QTextLayout::SkipWords),
                                             QTextLayout::SkipWords);
    int end = NextCursorPosition(start, QTextLayout::SkipWords);
    while (end > position && text_.at(end - 1).isSpace())
        --end;
    setSelection(start, end);
}

QMenu* TEdit::createStandardContextMenu() {
    // QLineEdit's menu, under QLineEdit's names, so that Qt's translations name its items.
    auto* menu = new QMenu(this);
    const auto add = [&](const char* name, QKeySequence::StandardKey key, bool enabled,
                         auto action) {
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
        add("Delete", QKeySequence::UnknownKey, selected, [this] { insert(QString()); });
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    add("Select All", QKeySequence::SelectAll,
        !text_.isEmpty() && selectionEnd() - selectionStart() < text_.size(), &TEdit::selectAll);
    return menu;
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}

void TEdit::focusInEvent(QFocusEvent* event) {
    // Reached by the keyboard, a field offers its whole text to be typed over.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelectedText())
        selectAll();
    RestartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    RestartBlinking();
    update();
    QWidget::focusOutEvent(event);
}

void TEdit::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        layoutDirty_ = true;
        KeepCaretShown();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TEdit::resizeEvent(QResizeEvent* event) {
    KeepCaretShown();
    QWidget::resizeEvent(event);
}

void TEdit::RestartBlinking() {
    blink_.stop();
    caretShown_ = hasFocus() && !readOnly_;
    const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (caretShown_ && interval > 0)
        blink_.start(interval, this);
    UpdateCaret();
}

void TEdit::UpdateCaret() {
    const QRect caret = CharacterRect(cursor_);
    update(caret.isEmpty() ? ContentsRect() : caret.adjusted(-2, 0, 2, 0));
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
    if (layoutDirty_)
        KeepCaretShown();
    QPainter painter(this);
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = rect();
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    panel.state |= QStyle::State_Sunken;
    if (readOnly_)
        panel.state |= QStyle::State_ReadOnly;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect contents = ContentsRect();
    const QRect clip = contents.intersected(event->rect());
    painter.setClipRect(clip);
    QList<QTextLayout::FormatRange> selections;
    const int shownEnd = stretchStart_ + int(layout_.text().size());
    const int start = std::max(selectionStart(), stretchStart_);
    const int end = std::min(selectionEnd(), shownEnd);
    if (hasSelectedText() && start < end) {
        QTextLayout::FormatRange selection;
        selection.start = start - stretchStart_;
        selection.length = end - start;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << selection;
    }
    painter.setPen(palette().color(QPalette::Text));
    layout_.draw(&painter, TextOrigin(), selections, clip);
    if (caretShown_ && hasFocus() && !readOnly_)
        layout_.drawCursor(&painter, TextOrigin(), cursor_ - stretchStart_ + preeditCursor_,
                           style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}
