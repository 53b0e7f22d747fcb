// SPDX-License-Identifier: MIT
// The main window's form description built with Qt's own controls and the
// style's colours, for the end-to-end tests to hold the program's window
// against.

#include "ui_uOrvelkan.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TForm window;
    Ui::TForm1 ui;
    ui.setupUi(&window);
    // The style's own colours throughout: the description's fixed ones are
    // the program's to keep or give up. And no animation, as the program's
    // fields have none: a QLineEdit's focus frame fading in (Adwaita, Breeze)
    // would be caught half way.
    for (auto* control : window.findChildren<QWidget*>()) {
        control->setPalette(QPalette());
        control->setProperty("_kde_no_animations", true);
    }
    window.setFixedSize(window.size());
    window.show();
    return application.exec();
}
