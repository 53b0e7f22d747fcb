// SPDX-License-Identifier: MIT
// The window on the desktop's colours: as designed on a light palette, and
// readable on a dark or high-contrast one, measured on its rendered pixels.

#include "application.h"
#include "controls.h"
#include "uOrvelkan.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// The contrast of two colours by the web accessibility guidelines, worked out
// here again so that the window's own arithmetic is not its judge.
double Luminance(QRgb pixel) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) +
           0.0722 * linear(qBlue(pixel));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have.
QRgb Background(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// The pixel of `area` that stands out most from `background`: the ink of the
// text drawn there, where its strokes cover whole pixels.
QRgb Ink(const QImage& image, const QRect& area, QRgb background) {
    QRgb ink = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Contrast(image.pixel(x, y), background) > Contrast(ink, background))
                ink = image.pixel(x, y);
    return ink;
}

// A text of the window and where it is drawn, frames left out.
struct Text {
    QString name;
    QRect area;
};

// Palettes as the desktops hand them over: window text, button, light, dark,
// mid, text, bright text, base, window.
QPalette BreezeDark() {
    return {QColor(252, 252, 252), QColor(41, 44, 48),    QColor(56, 61, 66), QColor(20, 22, 24),
            QColor(30, 33, 36),    QColor(252, 252, 252), Qt::white,          QColor(20, 22, 24),
            QColor(32, 35, 38)};
}

QPalette AdwaitaDark() {
    return {QColor(238, 238, 236), QColor(53, 53, 53),    QColor(70, 70, 70), QColor(27, 27, 27),
            QColor(40, 40, 40),    QColor(238, 238, 236), Qt::white,          QColor(45, 45, 45),
            QColor(53, 53, 53)};
}

QPalette HighContrastBlack() {
    return {Qt::white, Qt::black, Qt::black, Qt::black, Qt::black,
            Qt::white, Qt::white, Qt::black, Qt::black};
}

QPalette AdwaitaLight() {
    return {QColor(46, 52, 54),
            QColor(246, 245, 244),
            Qt::white,
            QColor(205, 199, 194),
            QColor(222, 221, 218),
            Qt::black,
            Qt::white,
            Qt::white,
            QColor(246, 245, 244)};
}

} // namespace

Q_DECLARE_METATYPE(QPalette)

class ThemeTest : public QObject {
    Q_OBJECT

    QPalette designPalette;
    std::unique_ptr<TForm1> form;

    template <class T = QWidget> T* Get(const QString& name) const {
        auto* widget = form->findChild<T*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }

    // Shows a new window with its results filled in, so that every field has
    // a text to measure.
    void ShowWindow() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Get<TEdit>(QStringLiteral("EdtSeiteA"))->setText(QStringLiteral("3"));
        Get<TEdit>(QStringLiteral("EdtSeiteB"))->setText(QStringLiteral("4"));
        Get<TButton>(QStringLiteral("BtnBerechnen"))->click();
        QCOMPARE(Get<TEdit>(QStringLiteral("EdtDiagonale"))->text(), QStringLiteral("5"));
    }

    // Makes `palette` the application's and waits until the window has it.
    void SetPalette(const QPalette& palette) {
        QApplication::setPalette(palette);
        if (form)
            QTRY_COMPARE(form->palette().color(QPalette::Window), palette.color(QPalette::Window));
    }

    QImage Rendered() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QRect InWindow(const QWidget* widget, const QRect& area) const {
        return area.translated(widget->mapTo(form.get(), QPoint(0, 0)));
    }

    // Every text of the window: the heading, the labels and units, the
    // fields, the buttons and the groups' captions.
    std::vector<Text> Texts() const {
        std::vector<Text> texts;
        auto* heading = Get<TPanel>(QStringLiteral("PnlUeberschrift"));
        texts.push_back(
            {heading->objectName(), InWindow(heading, heading->rect().adjusted(3, 3, -3, -3))});
        for (auto* label : form->findChildren<TLabel*>())
            texts.push_back({label->objectName(), InWindow(label, label->rect())});
        for (auto* field : form->findChildren<TEdit*>())
            texts.push_back(
                {field->objectName(), InWindow(field, field->rect().adjusted(3, 3, -3, -3))});
        for (auto* button : form->findChildren<TButton*>())
            texts.push_back(
                {button->objectName(), InWindow(button, button->rect().adjusted(4, 4, -4, -4))});
        for (auto* group : form->findChildren<TGroupBox*>()) {
            const QFontMetrics metrics(group->font());
            texts.push_back({group->objectName(),
                             InWindow(group, QRect(10, 0, metrics.horizontalAdvance(group->title()),
                                                   metrics.height()))});
        }
        return texts;
    }

private slots:
    void initTestCase() { designPalette = QApplication::palette(); }

    void cleanup() {
        form.reset();
        SetPalette(designPalette);
    }

    void darkPaletteIsReadable_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("switchedWhileRunning");
        QTest::newRow("Breeze Dark at start") << BreezeDark() << false;
        QTest::newRow("Breeze Dark while running") << BreezeDark() << true;
        QTest::newRow("Adwaita dark while running") << AdwaitaDark() << true;
        QTest::newRow("high contrast black at start") << HighContrastBlack() << false;
        QTest::newRow("high contrast black while running") << HighContrastBlack() << true;
    }
    void darkPaletteIsReadable() {
        QFETCH(QPalette, palette);
        QFETCH(bool, switchedWhileRunning);
        if (!switchedWhileRunning)
            SetPalette(palette);
        ShowWindow();
        if (switchedWhileRunning)
            SetPalette(palette);

        // Black text takes the theme's own colours.
        for (auto* label : form->findChildren<TLabel*>())
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     palette.color(QPalette::WindowText));
        for (auto* field : form->findChildren<TEdit*>())
            QCOMPARE(field->palette().color(QPalette::Text), palette.color(QPalette::Text));

        const QImage image = Rendered();
        for (const Text& text : Texts()) {
            const QRgb background = Background(image, text.area);
            const double contrast = Contrast(Ink(image, text.area, background), background);
            QVERIFY2(
                contrast >= 4.5,
                qPrintable(QStringLiteral("%1: %2 : 1").arg(text.name).arg(contrast, 0, 'f', 2)));
        }
        // The frame lines run along each group's bottom edge.
        for (auto* group : form->findChildren<TGroupBox*>()) {
            const QRgb background = Background(image, InWindow(group, group->rect()));
            const QRect edge =
                InWindow(group, QRect(20, group->height() - 2, group->width() - 40, 2));
            const double contrast = Contrast(Ink(image, edge, background), background);
            QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1's frame: %2 : 1")
                                                   .arg(group->objectName())
                                                   .arg(contrast, 0, 'f', 2)));
        }
    }

    void headingKeepsAHueOfBlue() {
        SetPalette(HighContrastBlack());
        ShowWindow();
        const QColor heading =
            Get<TPanel>(QStringLiteral("PnlUeberschrift"))->palette().color(QPalette::WindowText);
        QCOMPARE(heading.hslHue(), 240);
    }

    void lightPaletteKeepsTheDesignedColours_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("Qt's own") << designPalette;
        QTest::newRow("Adwaita") << AdwaitaLight();
    }
    void lightPaletteKeepsTheDesignedColours() {
        QFETCH(QPalette, palette);
        SetPalette(palette);
        ShowWindow();
        const QImage image = Rendered();
        for (const Text& text : Texts()) {
            const QRgb background = Background(image, text.area);
            const QRgb ink = Ink(image, text.area, background);
            // The groups' captions and the buttons take the theme's colours.
            const std::map<QString, QRgb> designedColours = {
                {QStringLiteral("PnlUeberschrift"), qRgb(0, 0, 128)},
                {QStringLiteral("GrpBoxEingabe"), palette.color(QPalette::WindowText).rgb()},
                {QStringLiteral("GrpBoxAusgabe"), palette.color(QPalette::WindowText).rgb()}};
            const auto found = designedColours.find(text.name);
            const QRgb designed = found != designedColours.end() ? found->second
                                  : text.name.startsWith(QLatin1String("Btn"))
                                      ? palette.color(QPalette::ButtonText).rgb()
                                      : qRgb(0, 0, 0);
            // The thinnest strokes cover no pixel whole: a trace of the
            // background stays in them.
            constexpr int kAntialiasing = 8;
            const int off =
                std::max({qAbs(qRed(ink) - qRed(designed)), qAbs(qGreen(ink) - qGreen(designed)),
                          qAbs(qBlue(ink) - qBlue(designed))});
            QVERIFY2(off <= kAntialiasing,
                     qPrintable(QStringLiteral("%1: %2, designed %3")
                                    .arg(text.name, QColor(ink).name(), QColor(designed).name())));
        }
        QCOMPARE(
            Get<TPanel>(QStringLiteral("PnlUeberschrift"))->palette().color(QPalette::WindowText),
            QColor(0, 0, 128));
    }

    void lightRenderingComesBackAfterADarkTheme() {
        ShowWindow();
        const QImage light = Rendered();
        SetPalette(HighContrastBlack());
        QVERIFY(Rendered() != light);
        SetPalette(designPalette);
        QCOMPARE(Rendered(), light);
    }
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ThemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "theme_test.moc"
