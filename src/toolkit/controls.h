// SPDX-License-Identifier: MIT
#pragma once

// The standard controls of a form: thin Qt widgets with the defaults and the
// keyboard behaviour the program's window expects of them. The form
// description names these classes.

#include "edit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// A caption on a raised one-pixel bevel, centred, taking no focus.
class TPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
};

// Static text at the top left of its bounds.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
};

// A captioned frame around other controls; it takes no focus itself. The
// caption sits on an etched frame line, as the layouts were designed for.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);

    // Where the caption is drawn, with a little of the face around it.
    QRect CaptionRect() const;

protected:
    // Drawn here rather than by the style: Qt's styles put the caption above
    // the frame, and Fusion's frame is an image whose loading probes every
    // image plugin during the window's first paint.
    void paintEvent(QPaintEvent* event) override;
};

// A push button that names the form's method to run when it is clicked.
// Its accelerator, Enter while it has the focus, and the plain letter of any
// button's accelerator press it at once, before the next key is read, since a
// button takes no typed characters.
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString OnClick READ OnClick WRITE setOnClick)
public:
    explicit TButton(QWidget* parent = nullptr);

    const QString& OnClick() const noexcept { return onClick_; }
    void setOnClick(const QString& methodName) { onClick_ = methodName; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString onClick_;
};

// Alt chords are never text: Alt and a letter, with or without Shift, press
// the button in the widget's window whose accelerator the letter is; any other
// Alt chord that would type is dropped. AltGr is no Alt. Returns whether the
// key press was taken.
bool HandleAltChord(QWidget* receiver, const QKeyEvent* event);
