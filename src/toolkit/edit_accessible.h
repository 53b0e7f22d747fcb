// SPDX-License-Identifier: MIT
#pragma once

#include "edit.h"

#include <QAccessibleWidget>
#include <algorithm>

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

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(type);
    }
    void setText(QAccessible::Text type, const QString& text) override {
        if (type != QAccessible::Value)
            QAccessibleWidget::setText(type, text);
        else if (!Edit()->isReadOnly())
            Edit()->Replace(0, characterCount(), text);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !state.readOnly;
        state.selectableText = true;
        return state;
    }

    // The text interface; offsets count UTF-16 units, as QLineEdit's do.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = Edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            Edit()->setSelection(start, end);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        const QString& text = Edit()->text();
        if (end < 0 || end > text.size())
            end = int(text.size());
        start = std::clamp(start, 0, end);
        return text.mid(start, end - start);
    }
    int characterCount() const override { return int(Edit()->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect rect = Edit()->CharacterRect(offset);
        return rect.isEmpty() ? rect : QRect(Edit()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->PositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int end) override { Edit()->setCursorPosition(end); }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (Edit()->isReadOnly())
            return;
        end = std::clamp(end, 0, characterCount());
        start = std::clamp(start, 0, end);
        Edit()->Replace(start, end - start, text);
    }

private:
    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
};
