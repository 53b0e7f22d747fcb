// SPDX-License-Identifier: MIT
#pragma once

#include "edit.h"

#include <QAccessibleWidget>
#include <utility>

// What a screen reader reads and edits of a TEdit through AT-SPI. Qt's own
// line-edit interface is private to Qt and reads a QLineEdit only.
class TEditAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TEditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // For QAccessible::installFactory: the interface of a TEdit, nullptr for
    // any other object.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);
    // Gives every TEdit this interface, from then on; called by what brings
    // the fields up (the application object), since a field knows nothing of
    // its screen reader's view.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QAccessible::State state() const override;

    // The text interface; offsets count UTF-16 units, as QLineEdit's do. As in
    // Qt's interfaces, -1 stands for the text's end in text() and the
    // text...Offset() lookups, and -2 for the caret in the lookups; every
    // other call clamps an offset into the text, so -1 goes to its start.
    // Over AT-SPI the bus guard reads -1 as the end in every call
    // (bus_guard.cpp).
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;
    // Qt's own versions do not end at the text's end for words and
    // sentences (Qt 6.4 and 6.8; 6.11's do), and a screen reader asks there
    // whenever the caret is at the end; they read the whole text for every
    // query too: these answer at once for every offset on every release.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override;

    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

private:
    enum class Item { Before, At, After };
    using Range = std::pair<int, int>;
    // The item of `type` before, at or after `offset`; {-1, -1} where there is none.
    Range Find(Item which, int offset, QAccessible::TextBoundaryType type) const;
    QString Answer(Range range, int* start, int* end) const;
    // An offset inside the text (the field holds positions to whole clusters).
    int Clamped(int offset) const;

    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
};
