// SPDX-License-Identifier: MIT
#pragma once

#include "forms.h"
#include "ui_uOrvelkan.h"

// The main window. Its controls come from uOrvelkan.ui, which also binds each
// button to its command below; the texts in the fields are the program's
// only state.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The commands. Each takes the clicked control and ignores it.
    Q_INVOKABLE void BtnBerechnenClick(QObject* Sender);
    Q_INVOKABLE void BtnAbbruchClick(QObject* Sender);
    Q_INVOKABLE void BtnSchliessenClick(QObject* Sender);
    Q_INVOKABLE void BtnInformationClick(QObject* Sender);

private:
    Ui::TForm1 ui;
};
