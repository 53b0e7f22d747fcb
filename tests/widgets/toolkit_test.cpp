// The layer's own behaviour: the application title, the error handler and its
// box, the message dialog, and how a form is read from its description.

#include "application.h"
#include "controls.h"
#include "dialogs.h"
#include "forms.h"
#include "modal.h"

#include <QScreen>
#include <QTest>
#include <stdexcept>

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

    Q_INVOKABLE void Throw(QObject*) { throw std::runtime_error("Befehl gescheitert"); }

    TButton* button;
};

// A widget whose own event handling fails.
class FailingWidget : public QWidget {
protected:
    void customEvent(QEvent*) override { throw std::runtime_error("Ereignis gescheitert"); }
};

} // namespace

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
        const SeenBox box = ReadAndDismissBox(
            [&] { Application()->HandleException(std::runtime_error(message.toStdString())); });
        QVERIFY(box.seen);
        QCOMPARE(box.text, shown);
        QCOMPARE(box.title, Application()->Title());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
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

    void messageDialogShowsEachLineCentredOnTheScreen() {
        const SeenBox box = ReadAndDismissBox(
            [] {
                MessageDlg(QStringLiteral("Erste\rZweite\r\rVierte"), TMsgDlgType::mtInformation);
            },
            Qt::Key_Escape);
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Informationen"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite"), QString(),
                              QStringLiteral("Vierte")}));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2((box.geometry.center() - screen.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(box.geometry.x())
                                .arg(box.geometry.y())
                                .arg(box.geometry.width())
                                .arg(box.geometry.height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }

    // A megabyte in the message still gives a box that fits on the screen,
    // showing how the message begins and ends.
    void hugeMessageIsShortenedToFitTheScreen() {
        const QString message = QLatin1Char('\'') + QString(1 << 20, QLatin1Char('7')) +
                                QStringLiteral("' ist kein gültiger Integerwert.");
        const SeenBox box = ReadAndDismissBox([&] { ShowErrorBox(QStringLiteral("t"), message); });
        QVERIFY(box.seen);
        QVERIFY(box.text.startsWith(QStringLiteral("'777")));
        QVERIFY(box.text.endsWith(QStringLiteral("7' ist kein gültiger Integerwert.")));
        QVERIFY(box.text.contains(QChar(0x2026)));
        QVERIFY(box.geometry.width() <= QGuiApplication::primaryScreen()->geometry().width());
    }
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ToolkitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "toolkit_test.moc"
