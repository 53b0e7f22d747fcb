// SPDX-License-Identifier: MIT
#include "uOrvelkan.h"

#include "announcement.h"
#include "application.h"
#include "dialogs.h"
#include "rectangle.h"

namespace {

// Lines end in a carriage return alone.
const QString kAboutText = QStringLiteral("Orvelkan (V1.0)\r"
                                          "Programm zur Berechnung von Umfang, Fläche und\r"
                                          "Diagonale beliebiger Rechtecke.\r"
                                          "\r"
                                          "Orvelkan-Entwicklung, 2026\r"
                                          "\r"
                                          "\r"
                                          "\r"
                                          "\r"
                                          "\r"
                                          "Kontakt: orvelkan@example.org");

} // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    ui.setupUi(this);
    Loaded();
}

void TForm1::BtnBerechnenClick(QObject*) {
    // A side that is no integer throws here, before any field is written.
    const RectangleTexts results =
        ComputeRectangle(ui.EdtSeiteA->text().toStdString(), ui.EdtSeiteB->text().toStdString(),
                         Application()->DecimalSeparator().toStdString());
    ui.EdtFlaeche->ShowFromStart(QString::fromStdString(results.area));
    ui.EdtUmfang->ShowFromStart(QString::fromStdString(results.perimeter));
    ui.EdtDiagonale->ShowFromStart(QString::fromStdString(results.diagonal));
    // A screen reader's user hears the results at once, each as the window shows it.
    const auto said = [](const QLabel* label, const TEdit* field, const QLabel* unit) {
        return label->text() + u' ' + field->text() + u' ' + unit->text();
    };
    Announce(this, said(ui.LblUmfang, ui.EdtUmfang, ui.LblUmfangCm) + QStringLiteral(", ") +
                       said(ui.LblFlaeche, ui.EdtFlaeche, ui.LblFlaecheCm2) + QStringLiteral(", ") +
                       said(ui.LblDiagonale, ui.EdtDiagonale, ui.LblDiagonaleCm));
}

void TForm1::BtnAbbruchClick(QObject*) {
    // Every field, in the order the form description lists them; set, not
    // cleared: what the fields held cannot be undone afterwards.
    for (TEdit* field : findChildren<TEdit*>())
        field->setText(QString());
}

void TForm1::BtnSchliessenClick(QObject*) {
    close();
}

void TForm1::BtnInformationClick(QObject*) {
    ShowInformationBox(this, kAboutText);
}
