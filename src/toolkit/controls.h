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

// A push button that names the form's method to run when it is clicked. The
// keys that press it are the window's (keyboard.h).
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString OnClick READ OnClick WRITE setOnClick)
public:
    explicit TButton(QWidget* parent = nullptr);

    const QString& OnClick() const noexcept { return onClick_; }
    void setOnClick(const QString& methodName) { onClick_ = methodName; }

private:
    QString onClick_;
};
