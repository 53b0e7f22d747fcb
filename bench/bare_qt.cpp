// SPDX-License-Identifier: MIT
// The floor of Qt's own path for the benchmarks: a window with nothing but Qt Widgets'
// stock controls, an input field, a button and a result field, laid out by hand as the
// program's window is. Alt+B, Return or the button doubles the number typed; Alt+A
// empties both fields. No style, font or palette of the program's.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt"));
    window.setFixedSize(310, 120);
    auto* input = new QLineEdit(&window);
    input->setGeometry(14, 14, 120, 23);
    auto* button = new QPushButton(QStringLiteral("Berechnen"), &window);
    button->setGeometry(150, 14, 100, 25);
    auto* result = new QLineEdit(&window);
    result->setGeometry(14, 60, 120, 23);
    result->setReadOnly(true);
    result->setFocusPolicy(Qt::NoFocus);

    // Shortcuts act at once; the button's own mnemonic would animate a click for 100 ms.
    const auto compute = [&] { result->setText(QString::number(2 * input->text().toLongLong())); };
    QObject::connect(button, &QPushButton::clicked, compute);
    QObject::connect(input, &QLineEdit::returnPressed, compute);
    QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_B), &window),
                     &QShortcut::activated, compute);
    QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), &window),
                     &QShortcut::activated, [&] {
                         input->clear();
                         result->clear();
                     });
    window.show();
    return app.exec();
}
