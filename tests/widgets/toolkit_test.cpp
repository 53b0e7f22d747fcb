// SPDX-License-Identifier: MIT
// The layer's own behaviour: the application title, the error handler and its
// box, the message dialog, and how a form is read from its description.

#include "application.h"
#include "controls.h"
#include "dialogs.h"
#include "exception.h"
#include "font_configuration.h"
#include "forms.h"
#include "modal.h"
#include "platform_choice.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <typeinfo>
#include <vector>

namespace {

// A form as a description would leave it, for checking what Loaded() does.
class SampleForm : public TForm {
    Q_OBJECT
public:
    explicit SampleForm(const QString& onClick = QStringLiteral("Throw")) {
        setObjectName(QStringLiteral("SampleForm"));
        resize(310, 391);
        QFont formFont(QStringLiteral("Arial"));
        formFont.setPointSize(8);
        setFont(formFont);
        setPixelsPerInch(96);
        setTextHeight(14);
        button = new TButton(this);
        button->setObjectName(QStringLiteral("Button"));
        button->setGeometry(14, 15, 79, 29);
        QFont buttonFont(QStringLiteral("Arial"));
        buttonFont.setPointSize(9);
        button->setFont(buttonFont);
        button->setOnClick(onClick);
    }
    using TForm::Loaded;

    Q_INVOKABLE void Throw(QObject*) { throw Exception("Befehl gescheitert"); }

    TButton* button;
};

// A form in `formFont` with one button in `buttonFont`, for checking how a
// form measures its font.
class FontsForm : public TForm {
    Q_OBJECT
public:
    FontsForm(const QFont& formFont, const QFont& buttonFont) {
        resize(310, 391);
        setFont(formFont);
        auto* button = new TButton(this);
        button->setGeometry(14, 15, 79, 29);
        button->setFont(buttonFont);
    }
    using TForm::Loaded;
};

QFont PixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// A form of two labels side by side, the first `width` wide, for checking how
// a form makes room for its captions.
class LabelsForm : public TForm {
    Q_OBJECT
public:
    explicit LabelsForm(int width) {
        resize(width + 60, 40);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        first = new TLabel(this);
        first->setFont(font);
        first->setText(QStringLiteral("Diagonale:"));
        first->setGeometry(10, 10, width, 15);
        second = new TLabel(this);
        second->setFont(font);
        second->setText(QStringLiteral("cm"));
        second->setGeometry(10 + width, 10, 40, 15);
    }
    using TForm::Loaded;

    TLabel* first;
    TLabel* second;
};

// A widget whose own event handling fails.
class FailingWidget : public QWidget {
protected:
    void customEvent(QEvent*) override { throw Exception("Ereignis gescheitert"); }
};

// How far a box is off the screen's centre, and where it is, for a failure.
QString OffCentre(const QRect& box) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if ((box.center() - screen.center()).manhattanLength() <= 2)
        return QString();
    return QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(screen.width())
        .arg(screen.height());
}

// The widest line of a box's text in the box's font.
int WidestLine(const QString& text) {
    QMessageBox box;
    const QFontMetrics metrics(box.font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

int HalfTheScreen() {
    return QGuiApplication::primaryScreen()->geometry().width() / 2;
}

// Calls `seen` on every event of `type` the watched object gets while it lives.
class EventsSeen : public QObject {
public:
    EventsSeen(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            seen_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class ToolkitTest : public QObject {
    Q_OBJECT
private slots:
    void titleFromPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("build") << "/home/user/orvelkan/build/orvelkan"
                               << "orvelkan";
        QTest::newRow("upper case with extension") << "/mnt/c/ORVELKAN.EXE"
                                                   << "Orvelkan";
        QTest::newRow("first letter kept") << "/opt/oRVELKAN"
                                           << "orvelkan";
        QTest::newRow("cut at the first dot") << "/usr/bin/Rechner.Neu.exe"
                                              << "Rechner";
        QTest::newRow("dots in folders") << "/a.b/c.d/PROGRAMM"
                                         << "Programm";
        QTest::newRow("umlauts") << "/usr/bin/ÄRGER.EXE"
                                 << "Ärger";
        QTest::newRow("first character beyond the BMP, kept whole") << "/usr/bin/𐐀𐐀BC.EXE"
                                                                    << "𐐀𐐨bc";
        QTest::newRow("no folder") << "Orvelkan"
                                   << "Orvelkan";
        QTest::newRow("dot first") << "/usr/bin/.versteckt"
                                   << "";
    }
    void titleFromPath() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFromPath(path), title);
    }

    void applicationTitleIsTheProgramFilesName() {
        QCOMPARE(Application()->Title(), QStringLiteral("toolkit_test"));
    }

    // Fontconfig's thread starts only where the user may start it and Qt's own beside it; a
    // limit that leaves no room for them leaves fontconfig to Qt.
    void fontconfigThreadWhereThreadsAreToSpare_data() {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("spare");
        QTest::newRow("above every thread of the system") << "above the system's" << true;
        QTest::newRow("one thread") << "1" << false;
    }
    void fontconfigThreadWhereThreadsAreToSpare() {
        QFETCH(QString, limit);
        QFETCH(bool, spare);
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_NPROC, &before), 0);
        rlimit tight = before;
        if (limit == QLatin1String("above the system's")) {
            // The fourth field of /proc/loadavg counts every thread of the system.
            std::ifstream load("/proc/loadavg");
            std::string skipped, entities;
            QVERIFY(load >> skipped >> skipped >> skipped >> entities);
            tight.rlim_cur = std::stoul(entities.substr(entities.find('/') + 1)) + 1000;
        } else {
            tight.rlim_cur = limit.toULong();
        }
        if (tight.rlim_cur > tight.rlim_max)
            QSKIP("the hard limit of threads is below the case's");
        QCOMPARE(setrlimit(RLIMIT_NPROC, &tight), 0);
        const bool found = FontConfigurationAhead::ThreadToSpare();
        QCOMPARE(setrlimit(RLIMIT_NPROC, &before), 0);
        QCOMPARE(found, spare);
    }

    // A screen reader reads a box's text from its label, but no label of
    // fewer than three words: only then, or where the label shows the text
    // shortened (below), does the description hold the text too, so that the
    // text is read once.
    void boxTextIsReadOnce_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("three words") << "Fehler in Zeile."
                                     << "";
        QTest::newRow("wrapped and broken")
            << QStringLiteral("Kurz\n") + QString(200, QLatin1Char('7')) + QStringLiteral(" x")
            << "";
        QTest::newRow("two words") << "Unbekannter Fehler."
                                   << "Unbekannter Fehler.";
        QTest::newRow("two words and blanks") << "  Unbekannter   Fehler. "
                                              << "  Unbekannter   Fehler. ";
    }
    void boxTextIsReadOnce() {
        QFETCH(QString, message);
        QFETCH(QString, description);
        const SeenBox box =
            ReadAndDismissBox([&] { ShowErrorBox(nullptr, QStringLiteral("t"), message); });
        QVERIFY(box.seen);
        QCOMPARE(box.description, description);
    }

    // The error box's text, caption, icon and button, and its full-stop rule.
    void errorBox_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("apostrophe") << "'3x' ist kein gültiger Integerwert"
                                    << "'3x' ist kein gültiger Integerwert.";
        QTest::newRow("letter") << "Fehler"
                                << "Fehler.";
        QTest::newRow("digit") << "Fehler 7"
                               << "Fehler 7.";
        QTest::newRow("umlaut") << "Schlüssel ungültig für"
                                << "Schlüssel ungültig für.";
        QTest::newRow("full stop") << "Schon fertig."
                                   << "Schon fertig.";
        QTest::newRow("comma sorts before") << "Komma,"
                                            << "Komma,";
        QTest::newRow("bang sorts before") << "Achtung!"
                                           << "Achtung!";
        QTest::newRow("bracket sorts before") << "(Klammer)"
                                              << "(Klammer)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBox() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const SeenBox box =
            ReadAndDismissBox([&] { RunGuarded([&] { throw Exception(message.toStdString()); }); });
        QVERIFY(box.seen);
        QCOMPARE(box.text, shown);
        QCOMPARE(box.title, Application()->Title());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    }

    // Shown anew by the window system (restored, or mapped again once framed,
    // as mutter 48 does), a box keeps its size and text: laid out again, it
    // would shrink to its empty size and grow back on the screen.
    void boxShownAnewStaysAsItIs() {
        QList<QSize> sizes;
        QString textAfter;
        const SeenBox box = ReadAndDismissBox(
            [] { RunGuarded([] { throw Exception("'3x' ist kein gültiger Integerwert"); }); },
            Qt::Key_Return, 0,
            [&](QWidget* focused) {
                QWidget* shown = focused->window();
                sizes << shown->size();
                EventsSeen resizes(shown, QEvent::Resize, [&] { sizes << shown->size(); });
                shown->setWindowState(Qt::WindowMinimized);
                QCoreApplication::processEvents();
                shown->setWindowState(Qt::WindowNoState);
                QCoreApplication::processEvents();
                textAfter = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            });
        QVERIFY(box.seen);
        QCOMPARE(sizes, QList<QSize>{box.geometry.size()});
        QCOMPARE(textAfter, box.text);
    }

    // The message is the one the error carries, whatever it holds, and
    // errors of other kinds are reported too.
    void errorBoxMessages_data() {
        QTest::addColumn<std::function<void()>>("fail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("NUL in the message") << std::function<void()>([] {
            static constexpr char kMessage[] = "'7\0"
                                               "8' ist kein gültiger Integerwert";
            throw Exception(std::string(kMessage, sizeof kMessage - 1));
        }) << QStringLiteral("'7") + QChar(0) + QStringLiteral("8' ist kein gültiger Integerwert.");
        QTest::newRow("out of memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                       << QStringLiteral("Nicht genügend Arbeitsspeicher.");
        QTest::newRow("a standard error, its text kept for a report")
            << std::function<void()>([] { throw std::runtime_error("vector::_M_range_check"); })
            << QStringLiteral("Interner Fehler (vector::_M_range_check)");
        QTest::newRow("a standard error that names its type")
            << std::function<void()>([] { throw std::bad_cast(); })
            << QStringLiteral("Interner Fehler (std::bad_cast)");
        QTest::newRow("anything else")
            << std::function<void()>([] { throw 7; }) << QStringLiteral("Unbekannter Fehler.");
    }
    void errorBoxMessages() {
        QFETCH(std::function<void()>, fail);
        QFETCH(QString, shown);
        const SeenBox box = ReadAndDismissBox([&] { RunGuarded(fail); });
        QCOMPARE(box.text, shown);
    }

    // A command's error reaches the box, every time, and the form goes on.
    void commandErrorsReachTheBox() {
        SampleForm form;
        form.Loaded();
        form.show();
        for (int round = 0; round < 3; ++round) {
            const SeenBox box = ReadAndDismissBox([&] { form.button->click(); });
            QVERIFY(box.seen);
            QCOMPARE(box.text, QStringLiteral("Befehl gescheitert."));
        }
        QVERIFY(form.isVisible());
    }

    void eventErrorsReachTheBox() {
        FailingWidget widget;
        const SeenBox box = ReadAndDismissBox([&] {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&widget, &event);
        });
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("Ereignis gescheitert."));
    }

    void unknownMethodFailsWhenTheFormIsRead() {
        SampleForm form(QStringLiteral("Fehlt"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, form.Loaded());
    }

    void fontsBecomeWholePixelsAtTheDesignResolution() {
        SampleForm form;
        form.Loaded();
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.button->font().pixelSize(), 12);
        QCOMPARE(form.size(), QSize(310, 391));
        QCOMPARE(form.minimumSize(), form.maximumSize());
    }

    void designFontMeasuresTheStoredHeight() {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        QCOMPARE(TForm::MeasureTextHeight(font), 14);
    }

    // The form's font is measured in the face of a control whose font differs
    // in size alone, and as that font measures on its own: laid out for twice
    // that height, the form comes out at half its size.
    void formMeasuresItsFontAsItsOwn_data() {
        QTest::addColumn<QFont>("formFont");
        QTest::addColumn<QFont>("buttonFont");
        QTest::newRow("Arial, a control a pixel larger")
            << PixelFont(QStringLiteral("Arial"), 11) << PixelFont(QStringLiteral("Arial"), 12);
        // 12.28 above the baseline and 3.33 below: 15 rounded apart, 16 together.
        QTest::newRow("ascent and descent rounded apart")
            << PixelFont(QStringLiteral("C059"), 11) << PixelFont(QStringLiteral("C059"), 13);
        QTest::newRow("no control in the form's face")
            << PixelFont(QStringLiteral("C059"), 11)
            << PixelFont(QStringLiteral("DejaVu Sans"), 12);
    }
    void formMeasuresItsFontAsItsOwn() {
        QFETCH(QFont, formFont);
        QFETCH(QFont, buttonFont);
        // Arial is always matched, by its metric twin if by no other.
        for (const QFont& font : {formFont, buttonFont}) {
            if (font.family() != QStringLiteral("Arial") &&
                !QFontDatabase::hasFamily(font.family()))
                QSKIP("a font of the row is not installed (scripts/test installs it)");
        }
        FontsForm form(formFont, buttonFont);
        form.setTextHeight(2 * TForm::MeasureTextHeight(formFont));
        form.Loaded();
        QCOMPARE(form.size(), QSize(155, 196));
    }

    // A form whose font measures other than it was designed for scales every
    // control, every font and its own size by measured / stored.
    void textHeightRuleScalesTheForm() {
        SampleForm form;
        form.setTextHeight(28); // the font measures 14: half the designed height
        form.Loaded();
        QCOMPARE(form.size(), QSize(155, 196));
        QCOMPARE(form.button->geometry(), QRect(7, 8, 40, 15));
        QCOMPARE(form.button->font().pixelSize(), 6);
        QCOMPARE(form.font().pixelSize(), 6);
    }

    // A caption wider than its control widens the form across, positions and
    // all, by as little as it needs; heights and fonts stay as they are.
    void captionsWiderThanTheirControlsWidenTheForm_data() {
        QTest::addColumn<int>("shortBy"); // pixels of the caption's width
        QTest::newRow("room to spare") << -10;
        QTest::newRow("just wide enough") << 0;
        QTest::newRow("a pixel short") << 1;
        QTest::newRow("much too narrow") << 30;
    }
    void captionsWiderThanTheirControlsWidenTheForm() {
        QFETCH(int, shortBy);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        const int needed = QFontMetrics(font).horizontalAdvance(QStringLiteral("Diagonale:"));
        const int width = needed - shortBy;
        LabelsForm form(width);
        form.Loaded();
        if (shortBy <= 0) {
            QCOMPARE(form.size(), QSize(width + 60, 40));
            QCOMPARE(form.first->geometry(), QRect(10, 10, width, 15));
            QCOMPARE(form.second->geometry(), QRect(10 + width, 10, 40, 15));
        } else {
            QVERIFY(form.first->width() >= needed);
            QVERIFY2(form.first->width() <= needed + 1, "widened more than needed");
            QCOMPARE(form.second->x(), form.first->geometry().right() + 1);
            QVERIFY(form.width() > width + 60);
            QCOMPARE(form.height(), 40);
            QCOMPARE(form.first->geometry().top(), 10);
            QCOMPARE(form.first->height(), 15);
        }
        QCOMPARE(form.first->font().pixelSize(), 12);
        QCOMPARE(form.second->font().pixelSize(), 12);
    }

    // A label shorter than its line grows down to it, so that descenders
    // show; its top, and the form's size, stay.
    void labelsShorterThanTheirLineGrowDown_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expected"); // 0: the label's line
        QTest::newRow("taller than its line") << 30 << 30;
        QTest::newRow("shorter than its line") << 5 << 0;
    }
    void labelsShorterThanTheirLineGrowDown() {
        QFETCH(int, height);
        QFETCH(int, expected);
        LabelsForm form(200);
        const QSize size = form.size();
        form.first->resize(form.first->width(), height);
        const int line = form.first->sizeHint().height();
        form.Loaded();
        QCOMPARE(form.first->geometry(), QRect(10, 10, 200, expected > 0 ? expected : line));
        QCOMPARE(form.size(), size);
    }

    // The caption breaks the frame line with no face of its own: what lies
    // behind the box shows around its letters, as around the line, whatever
    // face the desktop gives group boxes.
    void groupCaptionShowsWhatLiesBehindTheBox() {
        QWidget window;
        window.resize(200, 100);
        QPalette behind;
        behind.setColor(QPalette::Window, Qt::yellow);
        window.setPalette(behind);
        window.setAutoFillBackground(true);
        auto* group = new TGroupBox(&window);
        group->setTitle(QStringLiteral("Eingabe"));
        group->setGeometry(10, 10, 150, 80);
        QPalette own = group->palette();
        own.setColor(QPalette::Window, Qt::white);
        group->setPalette(own);
        const QImage image = window.grab().toImage();
        const QRect caption = group->CaptionRect().translated(group->pos());
        QCOMPARE(QColor(image.pixel(caption.topLeft())), QColor(Qt::yellow));
        QCOMPARE(QColor(image.pixel(caption.bottomRight())), QColor(Qt::yellow));
    }

    // Centred on the screen, not over the main form, which owns the box.
    void informationBoxShowsEachLineCentredOnTheScreen() {
        auto& form = Application()->CreateForm<SampleForm>();
        form.Loaded();
        form.show();
        form.move(0, 0);
        const SeenBox box = ReadAndDismissBox(
            [&] {
                ShowInformationBox(&form, QStringLiteral("Erste\rZweite\r\n\rVierte\nFünfte") +
                                              QChar(0x2028) + QStringLiteral("Sechste"));
            },
            Qt::Key_Escape);
        QVERIFY(box.seen);
        QCOMPARE(box.owner, &form);
        QCOMPARE(box.title, QStringLiteral("Informationen"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite"), QString(),
                              QStringLiteral("Vierte"), QStringLiteral("Fünfte"),
                              QStringLiteral("Sechste")}));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY2(OffCentre(box.geometry).isEmpty(), qPrintable(OffCentre(box.geometry)));
        QVERIFY2(OffCentre(form.geometry()).size() > 0, "the form must not be centred");
    }

    // A window wider or taller than the screen keeps its frame's top-left
    // corner, and so its caption bar, on the screen, and stays centred the
    // other way.
    void windowLargerThanTheScreenStartsAtItsTopLeft_data() {
        QTest::addColumn<bool>("wider");
        QTest::addColumn<bool>("taller");
        QTest::newRow("wider") << true << false;
        QTest::newRow("taller") << false << true;
        QTest::newRow("wider and taller") << true << true;
    }

    void windowLargerThanTheScreenStartsAtItsTopLeft() {
        QFETCH(bool, wider);
        QFETCH(bool, taller);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        SampleForm form;
        form.resize(wider ? screen.width() + 200 : 310, taller ? screen.height() + 200 : 391);
        form.Loaded();
        form.show();
        const QRect frame = form.frameGeometry();
        const QPoint offCentre = frame.center() - screen.center();
        if (wider)
            QCOMPARE(frame.left(), screen.left());
        else
            QVERIFY2(std::abs(offCentre.x()) <= 1, qPrintable(QString::number(frame.left())));
        if (taller)
            QCOMPARE(frame.top(), screen.top());
        else
            QVERIFY2(std::abs(offCentre.y()) <= 1, qPrintable(QString::number(frame.top())));
    }

    // With two screens the window opens centred on the primary one, though
    // the place its description stores lies on the other.
    void windowOpensOnThePrimaryScreen() {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("needs two screens, as widget.toolkit_two_screens gives");
        SampleForm form;
        form.move(270, 210);
        QVERIFY(!QGuiApplication::primaryScreen()->geometry().contains(form.pos()));
        form.Loaded();
        form.show();
        // Where the window stays: the platform's answers to its show arrive by then.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(OffCentre(form.frameGeometry()).isEmpty(),
                 qPrintable(OffCentre(form.frameGeometry())));
    }

    // A box opens centred on the screen that holds the most of its window,
    // where the user works.
    void boxOpensOnTheScreenOfItsWindow_data() {
        QTest::addColumn<QPoint>("windowAt");
        QTest::addColumn<QString>("screen");
        QTest::newRow("on the primary") << QPoint(2500, 300) << QStringLiteral("Primary");
        QTest::newRow("on the other") << QPoint(100, 300) << QStringLiteral("Secondary");
        QTest::newRow("mostly on the primary") << QPoint(1800, 300) << QStringLiteral("Primary");
        QTest::newRow("mostly on the other") << QPoint(1700, 300) << QStringLiteral("Secondary");
    }

    void boxOpensOnTheScreenOfItsWindow() {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("needs two screens, as widget.toolkit_two_screens gives");
        QFETCH(QPoint, windowAt);
        QFETCH(QString, screen);
        SampleForm form;
        form.Loaded();
        form.show();
        form.move(windowAt);
        // The platform tells of a move onto the other screen later (Qt 6.8), as
        // a window manager tells of the user's: the box opens once it has.
        QTRY_COMPARE(form.frameGeometry().topLeft(), windowAt);
        const SeenBox box = ReadAndDismissBox(
            [&] { ShowErrorBox(&form, QStringLiteral("Titel"), QStringLiteral("Meldung")); });
        QVERIFY(box.seen);
        const auto screens = QGuiApplication::screens();
        const auto holding = std::find_if(screens.begin(), screens.end(),
                                          [&](QScreen* each) { return each->name() == screen; });
        QVERIFY(holding != screens.end());
        const QPoint offCentre = box.geometry.center() - (*holding)->geometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1 px right and %2 px down of the middle of %3")
                                .arg(offCentre.x())
                                .arg(offCentre.y())
                                .arg(screen)));
    }

    // The desktop's sans font sets the boxes' text, never a typewriter face.
    void boxTextIsInAProportionalFont() {
        const SeenBox box =
            ReadAndDismissBox([] { ShowInformationBox(nullptr, QStringLiteral("Text")); });
        QVERIFY(box.seen);
        const QFontInfo font(box.textFont);
        QVERIFY2(!font.fixedPitch(), qPrintable(font.family()));
    }

    // Only the lines wider than half the screen wrap: at blanks, and inside a
    // run of digits that has none; nothing of the text is left out.
    void longLinesWrapAtHalfTheScreen_data() {
        QTest::addColumn<QString>("message");
        const int half = HalfTheScreen();
        QString words;
        while (QFontMetrics(QMessageBox().font()).horizontalAdvance(words) < 3 * half)
            words += QStringLiteral("Seite ");
        words.chop(1);
        QTest::newRow("words") << words;
        QTest::newRow("digits") << QLatin1Char('\'') + QString(400, QLatin1Char('7')) +
                                       QStringLiteral("' ist kein gültiger Integerwert.");
    }
    void longLinesWrapAtHalfTheScreen() {
        QFETCH(QString, message);
        const QString shortLine = QStringLiteral("Kurz und gut");
        const SeenBox box = ReadAndDismissBox([&] {
            ShowErrorBox(nullptr, QStringLiteral("t"), shortLine + QLatin1Char('\n') + message);
        });
        QStringList lines = box.text.split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines.takeFirst(), shortLine);
        QVERIFY(WidestLine(box.text) <= HalfTheScreen());
        QVERIFY(WidestLine(lines.first()) > HalfTheScreen() * 3 / 4);
        QString joined = lines.join(QString());
        QCOMPARE(joined.remove(QLatin1Char(' ')), QString(message).remove(QLatin1Char(' ')));
        QCOMPARE(box.description, QString());
    }

    // A line narrower than half the screen shows unwrapped, also on a screen
    // whose half is wider than the 500 pixels QMessageBox wraps at on its own;
    // and Qt sizes a message box anew on a layout request (a font or style
    // change, say), which must leave that fit as it is.
    void boxKeepsItsFitWhenALayoutRequestArrives() {
        const QFontMetrics metrics(QMessageBox().font());
        QString line;
        while (metrics.horizontalAdvance(line) < HalfTheScreen() * 9 / 10)
            line += QStringLiteral("Seite ");
        line.chop(1);
        QStringList fits;
        int labelHeight = 0;
        const SeenBox box = ReadAndDismissBox(
            [&] { ShowErrorBox(nullptr, QStringLiteral("t"), line); }, Qt::Key_Return, 0,
            [&](QWidget* focus) {
                QWidget* shown = focus->window();
                const auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                auto fit = [&] {
                    return QStringLiteral("%1x%2, label %3 high, %4 wide")
                        .arg(shown->width())
                        .arg(shown->height())
                        .arg(label->height())
                        .arg(label->width());
                };
                fits << fit();
                labelHeight = label->height();
                QEvent request(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(shown, &request);
                fits << fit();
            });
        QVERIFY(box.seen);
        const QString oneLine = QStringLiteral("label %1 high, %2 wide")
                                    .arg(metrics.height())
                                    .arg(metrics.horizontalAdvance(line));
        // One line: what a line takes in the label depends on the font's leading,
        // but two lines take at least twice its height.
        QVERIFY2(labelHeight < 2 * metrics.height(),
                 qPrintable(fits.front() + QStringLiteral(" for a line of ") + oneLine));
        QCOMPARE(fits.size(), 2);
        QCOMPARE(fits.back(), fits.front());
    }

    // A text taller than the screen, even wrapped, keeps its beginning and its
    // end; the box stays on the screen, its accessible description whole.
    void tallMessageIsShortenedToFitTheScreen_data() {
        QTest::addColumn<QString>("middle");
        QTest::newRow("a megabyte of digits") << QString(1 << 20, QLatin1Char('7'));
        QTest::newRow("a megabyte of line feeds") << QString(1 << 20, QLatin1Char('\n'));
        QTest::newRow("carriage returns") << QString(5000, QLatin1Char('\r'));
        QTest::newRow("line separators") << QString(5000, QChar(0x2028));
    }
    void tallMessageIsShortenedToFitTheScreen() {
        QFETCH(QString, middle);
        const QString message =
            QStringLiteral("'7") + middle + QStringLiteral("8' ist kein gültiger Integerwert.");
        const SeenBox box =
            ReadAndDismissBox([&] { ShowErrorBox(nullptr, QStringLiteral("t"), message); });
        QVERIFY(box.seen);
        QVERIFY(box.text.startsWith(QStringLiteral("'7")));
        // Where the end wraps depends on the face's widths.
        QVERIFY(QString(box.text)
                    .replace(QLatin1Char('\n'), QLatin1Char(' '))
                    .endsWith(QStringLiteral("8' ist kein gültiger Integerwert.")));
        QVERIFY(box.text.contains(QChar(0x2026)));
        QCOMPARE(box.description, message);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.contains(box.geometry));
    }

    // Ctrl+C and Ctrl+Insert copy the box as plain text: caption, the whole
    // message (not the shortened one shown) and the button, between rules.
    void boxCopiesItselfAsPlainText_data() {
        QTest::addColumn<std::function<void()>>("show");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("copied");
        const QString rule = QStringLiteral("---------------------------\n");
        const QString digits(1 << 20, QLatin1Char('7'));
        QTest::newRow("error box, Ctrl+C") << std::function<void()>([] {
            RunGuarded([] { throw Exception("'3x' ist kein gültiger Integerwert"); });
        }) << int(Qt::Key_C)
                                           << rule + Application()->Title() + "\n" + rule +
                                                  "'3x' ist kein gültiger Integerwert.\n" + rule +
                                                  "OK\n" + rule;
        QTest::newRow("error box, Ctrl+Insert") << std::function<void()>([] {
            ShowErrorBox(nullptr, QStringLiteral("Rechner"), QStringLiteral("Fehler."));
        }) << int(Qt::Key_Insert) << rule + "Rechner\n" + rule + "Fehler.\n" + rule + "OK\n" + rule;
        QTest::newRow("empty caption") << std::function<void()>([] {
            ShowErrorBox(nullptr, QString(), QStringLiteral("Fehler."));
        }) << int(Qt::Key_C) << rule + "\n" + rule + "Fehler.\n" + rule + "OK\n" + rule;
        QTest::newRow("information box, its lines ending in LF")
            << std::function<void()>([] {
                   ShowInformationBox(nullptr, QStringLiteral("Eins\rZwei\r\nDrei") +
                                                   QChar(0x2028) + QStringLiteral("Vier\n"));
               })
            << int(Qt::Key_C)
            << rule + "Informationen\n" + rule + "Eins\nZwei\nDrei\nVier\n\n" + rule + "OK\n" +
                   rule;
        QTest::newRow("a megabyte, whole") << std::function<void()>([digits] {
            ShowErrorBox(nullptr, QStringLiteral("t"), digits);
        }) << int(Qt::Key_C) << rule + "t\n" + rule + digits + "\n" + rule + "OK\n" + rule;
    }
    void boxCopiesItselfAsPlainText() {
        QFETCH(std::function<void()>, show);
        QFETCH(int, key);
        QFETCH(QString, copied);
        QGuiApplication::clipboard()->clear();
        const SeenBox box = ReadAndDismissBox(show, Qt::Key_Escape, 0, [&](QWidget* focus) {
            QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
        });
        QVERIFY(box.seen);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // Run shows the main form, its taskbar entry named by the title, and
    // returns the loop's exit code, on any platform (this one has no X11
    // connection).
    void runShowsTheMainFormUnderTheTitle() {
        auto& form = Application()->CreateForm<SampleForm>();
        form.Loaded();
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        QCOMPARE(Application()->Run(), 7);
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowIconText(), Application()->Title());
    }

    // The environment a session gives the program, and what the start leaves
    // of it: the platform Qt is to open, the startup id kept for the window
    // and the activation token.
    void platformChoice_data() {
        QTest::addColumn<QByteArrayList>("environment"); // NAME=value, each
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<bool>("tokenLeft");
        const QByteArray gnome = "XDG_CURRENT_DESKTOP=GNOME";
        const QByteArray session = "XDG_SESSION_TYPE=wayland";
        const QByteArray socket = "WAYLAND_DISPLAY=wayland-0";
        const QByteArray x = "DISPLAY=:0";
        const QByteArray token = "XDG_ACTIVATION_TOKEN=token";
        QTest::newRow("GNOME's Wayland session: XWayland, the token as the startup id")
            << QByteArrayList{gnome, session, socket, x, token} << QByteArray("xcb;wayland")
            << QByteArray("token") << false;
        QTest::newRow("a derivative's GNOME, the session told by its socket alone")
            << QByteArrayList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", socket, x}
            << QByteArray("xcb;wayland") << QByteArray() << false;
        QTest::newRow("GNOME's startup id wins over its token")
            << QByteArrayList{gnome, session, socket, x, token, "DESKTOP_STARTUP_ID=id"}
            << QByteArray("xcb;wayland") << QByteArray("id") << false;
        QTest::newRow("the user's platform wins")
            << QByteArrayList{gnome, session, socket, x, token, "QT_QPA_PLATFORM=wayland"}
            << QByteArray("wayland") << QByteArray() << true;
        QTest::newRow("GNOME without XWayland stays on Wayland")
            << QByteArrayList{gnome, session, socket, token} << QByteArray() << QByteArray()
            << true;
        QTest::newRow("GNOME on X11") << QByteArrayList{gnome, "XDG_SESSION_TYPE=x11", x}
                                      << QByteArray() << QByteArray() << false;
        QTest::newRow("KDE's Wayland session stays on Wayland")
            << QByteArrayList{"XDG_CURRENT_DESKTOP=KDE", session, socket, x, token} << QByteArray()
            << QByteArray() << true;
        QTest::newRow("X11 with its startup id") << QByteArrayList{x, "DESKTOP_STARTUP_ID=id"}
                                                 << QByteArray() << QByteArray("id") << false;
    }

    void platformChoice() {
        QFETCH(QByteArrayList, environment);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, startupId);
        QFETCH(bool, tokenLeft);
        const QByteArrayList names{
            "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",  "XDG_SESSION_TYPE",  "WAYLAND_DISPLAY",
            "DISPLAY",         "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};
        std::vector<std::optional<QByteArray>> kept;
        for (const QByteArray& name : names) {
            kept.push_back(qEnvironmentVariableIsSet(name.constData())
                               ? std::optional(qgetenv(name.constData()))
                               : std::nullopt);
            qunsetenv(name.constData());
        }
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (kept[std::size_t(i)])
                    qputenv(names[i].constData(), *kept[std::size_t(i)]);
                else
                    qunsetenv(names[i].constData());
            }
            ChoosePlatform();
        });
        for (const QByteArray& variable : environment) {
            const qsizetype equals = variable.indexOf('=');
            qputenv(variable.left(equals).constData(), variable.mid(equals + 1));
        }
        ChoosePlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
        QCOMPARE(StartupId(), startupId);
        QCOMPARE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"), tokenLeft);
    }

    // Maximised, the form takes the screen and its controls stay as they
    // were; restored, it has its designed, fixed size again.
    void maximisedFormTakesTheScreen() {
        SampleForm form;
        form.Loaded();
        const QRect button = form.button->geometry();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.showMaximized();
        // The frame the platform draws takes its part of the screen.
        QTRY_COMPARE(form.size(),
                     form.screen()->availableSize() - (form.frameGeometry().size() - form.size()));
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(form.button->geometry(), button);
        form.showNormal();
        QTRY_COMPARE(form.size(), QSize(310, 391));
        QCOMPARE(form.minimumSize(), QSize(310, 391));
        QCOMPARE(form.maximumSize(), QSize(310, 391));
        QCOMPARE(form.button->geometry(), button);
    }
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ToolkitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "toolkit_test.moc"
