// SPDX-License-Identifier: MIT
#pragma once

// The window's control classes as Qt's own controls, set up as the program's
// classes set them up (alignment, frame) and nothing more: what a plain Qt
// window built from the same form description shows.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TPanel : public QLabel {
public:
    explicit TPanel(QWidget* parent) : QLabel(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        setAlignment(Qt::AlignCenter);
    }
};

class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
};

using TGroupBox = QGroupBox;
using TEdit = QLineEdit;

// The command a button names is the program's; here it runs nothing.
class TButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    void setOnClick(const QString&) {}
};
