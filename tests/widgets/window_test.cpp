// SPDX-License-Identifier: MIT
// The main window as a user meets it: its controls, the keyboard, and the
// four commands.

#include "application.h"
#include "controls.h"
#include "modal.h"
#include "uOrvelkan.h"

#include <QClipboard>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>

namespace {

// The order in which Tab visits the controls. It starts with EdtSeiteA, which has the focus in a
// newly shown window. focusOrderWrapsBothWays derives both of its expected lists from it, so a
// control added to the tab chain has to be entered here at its place.
const QStringList kFocusOrder = {
    QStringLiteral("EdtSeiteA"),  QStringLiteral("EdtSeiteB"),      QStringLiteral("BtnBerechnen"),
    QStringLiteral("BtnAbbruch"), QStringLiteral("BtnInformation"), QStringLiteral("BtnSchliessen"),
    QStringLiteral("EdtUmfang"),  QStringLiteral("EdtFlaeche"),     QStringLiteral("EdtDiagonale")};

// The buttons that WatchButtons spies on. A button left out of this list could be pressed without
// keys() noticing, because clicks on it would not be recorded.
const QStringList kButtons = {QStringLiteral("BtnBerechnen"), QStringLiteral("BtnAbbruch"),
                              QStringLiteral("BtnInformation"), QStringLiteral("BtnSchliessen")};

const QStringList kFields = {QStringLiteral("EdtSeiteA"), QStringLiteral("EdtSeiteB"),
                             QStringLiteral("EdtUmfang"), QStringLiteral("EdtFlaeche"),
                             QStringLiteral("EdtDiagonale")};
// The read-only subset of kFields. window() expects isReadOnly() to be true for exactly these
// names, and calculate() presets them and checks their caret.
const QStringList kResults = {QStringLiteral("EdtUmfang"), QStringLiteral("EdtFlaeche"),
                              QStringLiteral("EdtDiagonale")};

// The fields' texts by field name; a field left out is empty.
using Texts = QMap<QString, QString>;

// Every field of kFields, those `texts` leaves out empty.
Texts AllFields(Texts texts) {
    // A name outside kFields is kept as well. In SetFields it then ends the run through Get, and
    // in a comparison it makes the maps differ, so a misspelt field name does not pass unnoticed.
    for (const QString& name : kFields) {
        if (!texts.contains(name))
            texts.insert(name, QString());
    }
    return texts;
}

// `texts` over what `base` holds.
Texts With(Texts base, const Texts& texts) {
    // Inserting a whole map overwrites equal keys and adds new ones: {A: 3, B: 4} with {B: 40}
    // over it gives {A: 3, B: 40}. The base is passed by value, so a shared constant such as
    // kThreeAndFour stays as it is.
    base.insert(texts);
    return base;
}

// Sides of 3 and 4 with their results.
const Texts kThreeAndFour = {{"EdtSeiteA", "3"},
                             {"EdtSeiteB", "4"},
                             {"EdtUmfang", "14"},
                             {"EdtFlaeche", "12"},
                             {"EdtDiagonale", "5"}};

// The window's size as designed: the one place the tests state it
// (tests/e2e/harness.py reads it from here).
const QSize kDesignedSize(310, 391);

// The about box's text split at its line breaks. The empty entries stand for blank lines and count
// in the comparison: one follows the description and five come before the contact line.
const QStringList kAboutLines = {QStringLiteral("Orvelkan (V1.0)"),
                                 QStringLiteral("Programm zur Berechnung von Umfang, Fläche und"),
                                 QStringLiteral("Diagonale beliebiger Rechtecke."),
                                 QString(),
                                 QStringLiteral("Orvelkan-Entwicklung, 2026"),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QStringLiteral("Kontakt: orvelkan@example.org")};

// The decimal symbol the test's locale gives.
QString DecimalSymbol() {
    // Any LC_ALL that starts with "de" gives the comma. An unset variable reads as an empty string
    // and gives the point, like every other locale.
    return qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de")) ? QStringLiteral(",")
                                                                          : QStringLiteral(".");
}

} // namespace

// The fields' texts in QCOMPARE's message.
template <> char* QTest::toString(const Texts& texts) {
    // QCOMPARE looks this specialization up when two Texts differ, so it has to stand before the
    // first such comparison. {EdtUmfang: 14} becomes EdtUmfang "14", with a comma between entries.
    // Passing both values to one arg() call fills the places in a single pass, so a "%1" inside a
    // field's text is left alone.
    QStringList shown;
    for (const auto& [name, text] : texts.asKeyValueRange())
        shown << QStringLiteral("%1 \"%2\"").arg(name, text);
    // QCOMPARE frees the returned string with delete[], which matches qstrdup's allocation. The
    // pointer from qPrintable could not be returned itself, since its temporary dies at the end of
    // this statement.
    return qstrdup(qPrintable(shown.join(QStringLiteral(", "))));
}

// Qt Test runs each private slot as a test and calls it once per row of the slot with the same
// name plus _data. Before every such run init() sets `form`, and the helpers above the slots reach
// the controls through it by object name. Most tests put texts in with SetFields, act through a
// click or a key, and compare FieldTexts() and FocusName() with what they expect. Since Q_OBJECT
// stands in a .cpp file, the .moc included at the end has to supply the meta-object code.
class WindowTest : public QObject {
    Q_OBJECT

    TForm1* form = nullptr; // the main form, owned by the application

    // Searches the form's whole widget tree for the object name and the class T together, so a
    // control of the wrong class counts as missing. qFatal ends the whole test program, which is
    // why callers use the result without a null check.
    template <class T = QWidget> T* Get(const QString& name) const {
        auto* widget = form->findChild<T*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    TEdit* Field(const QString& name) const { return Get<TEdit>(name); }
    // The control that has the window's focus, or gets it back when the
    // window is active again.
    QString FocusName() const {
        // Asks the form and not the application, so the answer holds while a box is active or
        // after the window has closed. It is empty when the form has no focus widget.
        return form->focusWidget() ? form->focusWidget()->objectName() : QString();
    }
    Texts FieldTexts() const {
        // The result has a key for every name in kFields, even for empty fields. An expected value
        // therefore needs AllFields around it unless it already names all five.
        Texts texts;
        for (const QString& name : kFields)
            texts.insert(name, Field(name)->text());
        return texts;
    }
    // Sets every field: those `texts` names to their texts, the others empty.
    void SetFields(const Texts& texts) {
        // setText also works on the read-only result fields, which typing could not fill. Called
        // on a temporary, asKeyValueRange() takes the map over, so the map lives as long as the
        // loop.
        for (const auto& [name, text] : AllFields(texts).asKeyValueRange())
            Field(name)->setText(text);
    }
    // Counts the clicks of every button.
    struct Clicks {
        // The spies are held by pointer because a QSignalSpy cannot be copied. The map sorts by
        // name, so Clicked() lists the buttons alphabetically and not in the order of the clicks,
        // and a button pressed twice appears once.
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        QStringList Clicked() const {
            QStringList names;
            for (const auto& [name, spy] : spies)
                if (spy->count() > 0)
                    names << name;
            return names;
        }
    };
    // Counting starts when the spies are made, so call this after the test's own preparation and
    // before the action under test. The counts stay readable for as long as the returned object
    // lives.
    std::unique_ptr<Clicks> WatchButtons() const {
        auto clicks = std::make_unique<Clicks>();
        for (const QString& name : kButtons)
            clicks->spies[name] =
                std::make_unique<QSignalSpy>(Get<TButton>(name), &QAbstractButton::clicked);
        return clicks;
    }

private slots:
    void init() {
        form = &Application()->CreateForm<TForm1>();
        form->show();
        form->activateWindow();
        // QApplication::focusWidget() is null until the window is active, and many tests send
        // their keys to it. If the wait fails here, Qt Test skips the test function itself.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    // Every control: class, place, caption, font, colour and focus.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour"); // invalid: the system's colour for the control
        QTest::addColumn<bool>("takesFocus");

        // `system` is a default-constructed QColor and therefore invalid. controls() recognises
        // that with isValid() and takes the expected colour from the application's palette.
        const QColor navy(0, 0, 128), black(Qt::black), system;
        // The values must be streamed in the order and with the exact types of the columns added
        // above, which is why the Latin-1 names become QString first. Geometry is relative to the
        // parent: EdtSeiteA at (79, 36) inside GrpBoxEingabe at (14, 84) lies at (93, 120) in the
        // window.
        auto row = [](const char* name, const char* cls, const char* parent, QRect geometry,
                      const QString& caption, int px, bool bold, QColor colour, bool focus) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                                << QString::fromLatin1(parent) << geometry << caption << px << bold
                                << colour << focus;
        };
        row("PnlUeberschrift", "TPanel", "Form1", {14, 14, 281, 48},
            QStringLiteral("O r v e l k a n  (V 1.0)"), 24, true, navy, false);
        row("GrpBoxEingabe", "TGroupBox", "Form1", {14, 84, 183, 120}, QStringLiteral("Eingabe"),
            13, true, system, false);
        row("BtnBerechnen", "TButton", "Form1", {216, 90, 79, 29}, QStringLiteral("&Berechnen"), 12,
            false, system, true);
        row("BtnAbbruch", "TButton", "Form1", {216, 127, 79, 29}, QStringLiteral("&Abbruch"), 12,
            false, system, true);
        row("BtnInformation", "TButton", "Form1", {216, 311, 79, 29}, QStringLiteral("Information"),
            12, false, system, true);
        row("BtnSchliessen", "TButton", "Form1", {216, 348, 79, 29}, QStringLiteral("&Schließen"),
            12, false, system, true);
        row("GrpBoxAusgabe", "TGroupBox", "Form1", {14, 217, 183, 160}, QStringLiteral("Ausgabe"),
            13, true, system, false);
        row("LblSeiteA", "TLabel", "GrpBoxEingabe", {14, 39, 41, 15}, QStringLiteral("Seite a:"),
            12, false, black, false);
        row("EdtSeiteA", "TEdit", "GrpBoxEingabe", {79, 36, 62, 23}, QString(), 12, false, black,
            true);
        row("LblSeiteACm", "TLabel", "GrpBoxEingabe", {146, 39, 17, 15}, QStringLiteral("cm"), 12,
            false, black, false);
        row("LblSeiteB", "TLabel", "GrpBoxEingabe", {14, 81, 41, 15}, QStringLiteral("Seite b:"),
            12, false, black, false);
        row("EdtSeiteB", "TEdit", "GrpBoxEingabe", {79, 78, 62, 23}, QString(), 12, false, black,
            true);
        row("LblSeiteBCm", "TLabel", "GrpBoxEingabe", {146, 81, 17, 15}, QStringLiteral("cm"), 12,
            false, black, false);
        row("LblUmfang", "TLabel", "GrpBoxAusgabe", {14, 39, 47, 15}, QStringLiteral("Umfang:"), 12,
            false, black, false);
        row("EdtUmfang", "TEdit", "GrpBoxAusgabe", {79, 36, 62, 23}, QString(), 12, false, black,
            true);
        row("LblUmfangCm", "TLabel", "GrpBoxAusgabe", {146, 39, 17, 15}, QStringLiteral("cm"), 12,
            false, black, false);
        row("LblFlaeche", "TLabel", "GrpBoxAusgabe", {14, 81, 40, 15}, QStringLiteral("Fläche:"),
            12, false, black, false);
        row("EdtFlaeche", "TEdit", "GrpBoxAusgabe", {79, 78, 62, 23}, QString(), 12, false, black,
            true);
        row("LblFlaecheCm2", "TLabel", "GrpBoxAusgabe", {146, 81, 21, 15}, QStringLiteral("cm²"),
            12, false, black, false);
        row("LblDiagonale", "TLabel", "GrpBoxAusgabe", {14, 123, 60, 15},
            QStringLiteral("Diagonale:"), 12, false, black, false);
        row("EdtDiagonale", "TEdit", "GrpBoxAusgabe", {79, 120, 62, 23}, QString(), 12, false,
            black, true);
        row("LblDiagonaleCm", "TLabel", "GrpBoxAusgabe", {146, 123, 17, 15}, QStringLiteral("cm"),
            12, false, black, false);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, takesFocus);

        QWidget* control = Get(name);
        // The meta-object names the object's own class, so a class derived from the expected one
        // fails as well, provided it has its own Q_OBJECT.
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
        // A group box keeps its caption in "title", the other controls in "text". For buttons the
        // property includes the ampersand that marks the accelerator, so the rows spell it out.
        QCOMPARE(control->property(className == QLatin1String("TGroupBox") ? "title" : "text")
                     .toString(),
                 caption);
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(control->font().italic(), false);

        // A palette holds text colours by role, and the role depends on the kind of control.
        // Comparing WindowText on a field or a button would look at a colour that its text is not
        // drawn in.
        const QPalette::ColorRole role = className == QLatin1String("TEdit") ? QPalette::Text
                                         : className == QLatin1String("TButton")
                                             ? QPalette::ButtonText
                                             : QPalette::WindowText;
        const QColor expected = colour.isValid() ? colour : QApplication::palette().color(role);
        // Both colour groups are compared so that the text keeps its colour when another window
        // becomes active.
        QCOMPARE(control->palette().color(QPalette::Active, role), expected);
        QCOMPARE(control->palette().color(QPalette::Inactive, role), expected);
        // focusPolicy() is a set of bits, so the Tab bit is masked out and a policy that also
        // accepts clicks still counts. QCOMPARE needs the same type on both sides, hence the
        // conversion to bool.
        QCOMPARE(bool(control->focusPolicy() & Qt::TabFocus), takesFocus);
    }

    void window() {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Orvelkan (V1.0)"));
        QCOMPARE(form->size(), kDesignedSize);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form->minimumSize(), kDesignedSize);
        QCOMPARE(form->maximumSize(), kDesignedSize);
        QCOMPARE(form->font().pixelSize(), 11);
        // The tolerance absorbs the rounding of integer centres. It is the sum over both axes: one
        // pixel off in x and one in y passes, two and one does not.
        QVERIFY(
            (form->geometry().center() - form->screen()->geometry().center()).manhattanLength() <=
            2);
        QCOMPARE(FocusName(), QStringLiteral("EdtSeiteA"));
        QCOMPARE(FieldTexts(), AllFields({}));
        // One comparison covers both directions: the results must be read-only and the two sides
        // must be editable.
        for (const QString& name : kFields)
            QCOMPARE(Field(name)->isReadOnly(), kResults.contains(name));
        for (const QString& name : kButtons)
            QVERIFY(!Get<TButton>(name)->isDefault());
    }

    // With twice the device pixels the window keeps its layout, so its
    // client area covers twice as many physical pixels each way.
    void physicalSize() {
        // The variable is read as a whole number, so the test fits factors such as 1 or 2. A value
        // like 1.5 would read as 0 and fail the first comparison.
        const int scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? qEnvironmentVariableIntValue("QT_SCALE_FACTOR")
                              : 1;
        QCOMPARE(form->devicePixelRatio(), qreal(scale));
        // grab() returns a pixmap measured in device pixels: 310 x 391 at a factor of 2 gives 620
        // x 782. geometry() stays in logical pixels, so the button's rectangle is the same at
        // either factor.
        QCOMPARE(form->grab().size(), kDesignedSize * scale);
        QCOMPARE(Get("BtnBerechnen")->geometry(), QRect(216, 90, 79, 29));
    }

    // Whatever font stands in for Arial, no caption is cut: each fits across
    // and down the room its control draws it in, and each control lies inside
    // its parent.
    void everyCaptionFits() {
        // The search is recursive, so controls inside the group boxes are measured too. A widget's
        // geometry is in its parent's coordinates, which lets it be compared directly with the
        // parent's rect().
        for (const QWidget* control : form->findChildren<QWidget*>()) {
            const QString name = control->objectName();
            QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
                     qPrintable(name));
            const QFontMetrics metrics(control->font());
            QRect room;
            int across = 0;
            // The full line height is the default. For a label aligned to the top, only the ink
            // has to fit: the tight rectangle counts from the baseline and its bottom row is
            // inclusive, so an ascent of 12 and a bottom of 2 need 12 + 2 + 1 = 15 rows.
            int down = metrics.height();
            if (const auto* label = qobject_cast<const QLabel*>(control)) {
                room = label->contentsRect();
                across = metrics.horizontalAdvance(label->text());
                // At the top, the line's descenders are the lowest ink.
                if (label->alignment() & Qt::AlignTop)
                    down = metrics.ascent() + metrics.tightBoundingRect(label->text()).bottom() + 1;
            } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
                // initFrom copies the widget's rectangle, state and font metrics but not its
                // caption, so the text is set separately. The style then says how much of the
                // button is left for the contents once its frame and margins are taken off.
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                room =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                // With TextShowMnemonic the ampersand is not measured as a character: "&Abbruch"
                // is as wide as "Abbruch".
                across = metrics.size(Qt::TextShowMnemonic, button->text()).width();
            } else if (const auto* group = qobject_cast<const TGroupBox*>(control)) {
                // The caption's left inset is applied on the right as well. With an inset of 8, a
                // box 183 wide leaves 183 - 16 = 167 for its title.
                const int inset = group->CaptionRect().left();
                room = group->rect().adjusted(inset, 0, -inset, 0);
                across = metrics.horizontalAdvance(group->title());
            } else {
                // Edit fields and other widgets have no caption to measure. They have already
                // passed the check against their parent's rectangle.
                continue;
            }
            QVERIFY2(across <= room.width() && down <= room.height(),
                     qPrintable(QStringLiteral("%1: a caption of %2x%3 in %4x%5")
                                    .arg(name)
                                    .arg(across)
                                    .arg(down)
                                    .arg(room.width())
                                    .arg(room.height())));
        }
    }

    void focusOrderWrapsBothWays() {
        QStringList forwards;
        for (int i = 0; i < kFocusOrder.size(); ++i) {
            // The key goes to whatever has the focus at that moment, so each step starts where the
            // last one ended. Tab is pressed once per control, which is just enough to come back
            // to the start.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forwards << FocusName();
        }
        // The starting control is not recorded until the last step, so the expected list is the
        // order rotated by one: second to last, then the first.
        QCOMPARE(forwards, kFocusOrder.mid(1) + kFocusOrder.mid(0, 1));

        QStringList backwards;
        for (int i = 0; i < kFocusOrder.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backwards << FocusName();
        }
        // The first loop ended on EdtSeiteA, where this one starts. The first Shift+Tab therefore
        // wraps to the last control, and the last one arrives at the first, which is exactly the
        // reversed list.
        QStringList reversed(kFocusOrder.rbegin(), kFocusOrder.rend());
        QCOMPARE(backwards, reversed);
    }

    // Tab and Shift+Tab select a field's whole text, so typing replaces it;
    // a click puts the caret where it clicked.
    void tabSelectsClickPlacesTheCaret() {
        SetFields({{QStringLiteral("EdtSeiteA"), QStringLiteral("123")},
                   {QStringLiteral("EdtSeiteB"), QStringLiteral("456")},
                   {QStringLiteral("EdtUmfang"), QStringLiteral("14")}});
        QTest::keyClick(Field(QStringLiteral("EdtSeiteA")), Qt::Key_Tab);
        QCOMPARE(Field(QStringLiteral("EdtSeiteB"))->selectedText(), QStringLiteral("456"));
        // The selected 456 is replaced by the 9. Without the selection the digit would be added to
        // it.
        QTest::keyClicks(Field(QStringLiteral("EdtSeiteB")), QStringLiteral("9"));
        QCOMPARE(Field(QStringLiteral("EdtSeiteB"))->text(), QStringLiteral("9"));

        QTest::keyClick(Field(QStringLiteral("EdtSeiteB")), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Field(QStringLiteral("EdtSeiteA"))->selectedText(), QStringLiteral("123"));
        QTest::keyClick(Field(QStringLiteral("EdtSeiteA")), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), kFocusOrder.last());

        TEdit* edit = Field(QStringLiteral("EdtSeiteA"));
        // The point lies four pixels inside the right edge, beyond the end of the three digits, so
        // the caret belongs after the last one, at position 3. A field that selected its text on
        // every kind of focus change would fail the next check.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
        QCOMPARE(FocusName(), QStringLiteral("EdtSeiteA"));
        QVERIFY(!edit->hasSelectedText());
        QCOMPARE(edit->cursorPosition(), 3);
    }

    void resultFieldsCanBeCopiedNotChanged() {
        Field(QStringLiteral("EdtUmfang"))->setText(QStringLiteral("14"));
        // BtnSchliessen comes just before EdtUmfang in the tab order, so a single Tab enters the
        // field the way that selects its text. Ctrl+C needs that selection.
        Get<TButton>(QStringLiteral("BtnSchliessen"))->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TEdit* umfang = Field(QStringLiteral("EdtUmfang"));
        QCOMPARE(FocusName(), QStringLiteral("EdtUmfang"));
        QCOMPARE(umfang->selectedText(), QStringLiteral("14"));
        QTest::keyClick(umfang, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("14"));
        // The whole text is still selected here, so in an editable field the typed digits would
        // replace it and Backspace would delete it.
        QTest::keyClicks(umfang, QStringLiteral("99"));
        QTest::keyClick(umfang, Qt::Key_Backspace);
        QTest::keyClick(umfang, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(umfang->text(), QStringLiteral("14"));
    }

    void noLengthLimitInFields() {
        // QLineEdit's default maximum length is 32767 characters. A field left at that default
        // would cut this text short.
        const QString pasted(100000, QLatin1Char('1'));
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(Field(QStringLiteral("EdtSeiteA")), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Field(QStringLiteral("EdtSeiteA"))->text(), pasted);
    }

    // Keys on the buttons and in the fields, and the keys typed right after
    // them. The underlined letter with Alt (and Shift or not) presses its
    // button from anywhere and leaves the focus where it was; on a focused
    // button the plain letter does, and Enter and Space press the button. A
    // button's command has run before the next key is read. In a field the
    // plain letter and AltGr chords type; other Alt chords and Super chords
    // never do.
    void keys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text"); // what the key would type
        QTest::addColumn<QString>("typedAfter");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<Texts>("fields"); // afterwards

        // The state that keys() sets up before sending the key. Rows expecting it say that the key
        // neither typed, cleared nor calculated anything.
        const Texts unchanged = {{"EdtSeiteA", "3"}, {"EdtSeiteB", "4"}};
        const Texts results = kThreeAndFour;
        const Texts empty;
        // The modifiers travel as plain integers because the column is an int. keys() turns them
        // back into Qt::KeyboardModifiers.
        const int alt = Qt::AltModifier, altShift = Qt::AltModifier | Qt::ShiftModifier;
        const int none = Qt::NoModifier, altGr = Qt::GroupSwitchModifier;
        const int super = Qt::MetaModifier, superShift = Qt::MetaModifier | Qt::ShiftModifier;
        auto row = [](const char* name, const char* focus, Qt::Key key, int modifiers,
                      const QString& text, const char* typedAfter, const char* pressed,
                      const Texts& fields) {
            QTest::newRow(name) << QString::fromLatin1(focus) << int(key) << modifiers << text
                                << QString::fromLatin1(typedAfter) << QString::fromLatin1(pressed)
                                << fields;
        };
        row("Alt+B in side a", "EdtSeiteA", Qt::Key_B, alt, "b", "", "BtnBerechnen", results);
        row("Alt+B in a result", "EdtDiagonale", Qt::Key_B, alt, "b", "", "BtnBerechnen", results);
        // The 0 is added after the 4, giving 40, while the results still belong to 3 and 4. Had
        // the calculation run after the 0, the perimeter would be 2 * (3 + 40) = 86 and not 14.
        row("Alt+B, then 0 in side b", "EdtSeiteB", Qt::Key_B, alt, "b", "0", "BtnBerechnen",
            With(results, {{"EdtSeiteB", "40"}}));
        row("Alt+Shift+B in side b", "EdtSeiteB", Qt::Key_B, altShift, "B", "", "BtnBerechnen",
            results);
        row("Alt+A in side b", "EdtSeiteB", Qt::Key_A, alt, "a", "", "BtnAbbruch", empty);
        // This shows the order from the other side: if the clearing came after the 7, side b would
        // end up empty and not hold the 7.
        row("Alt+A, then 7 in side b", "EdtSeiteB", Qt::Key_A, alt, "a", "7", "BtnAbbruch",
            {{"EdtSeiteB", "7"}});
        row("Alt+Shift+A in side b", "EdtSeiteB", Qt::Key_A, altShift, "A", "", "BtnAbbruch",
            empty);
        row("Alt+A on Information", "BtnInformation", Qt::Key_A, alt, "a", "", "BtnAbbruch", empty);
        row("Alt+S in side a", "EdtSeiteA", Qt::Key_S, alt, "s", "", "BtnSchliessen", unchanged);
        row("Alt+Shift+S in side a", "EdtSeiteA", Qt::Key_S, altShift, "S", "", "BtnSchliessen",
            unchanged);
        // The caption "Information" has no ampersand, so its first letter is an ordinary one: with
        // Alt it neither presses the button nor types.
        row("Alt+I: no accelerator, no text", "EdtSeiteB", Qt::Key_I, alt, "i", "", "", unchanged);
        row("Alt+X types nothing", "EdtSeiteB", Qt::Key_X, alt, "x", "", "", unchanged);
        row("Alt+1 types nothing", "EdtSeiteB", Qt::Key_1, alt, "1", "", "", unchanged);
        row("Super+B types nothing", "EdtSeiteB", Qt::Key_B, super, "b", "", "", unchanged);
        row("Super+Shift+X types nothing", "EdtSeiteA", Qt::Key_X, superShift, "X", "", "",
            unchanged);
        row("Super+1 types nothing", "EdtSeiteB", Qt::Key_1, super, "1", "", "", unchanged);
        row("Super+B on Abbruch presses nothing", "BtnAbbruch", Qt::Key_B, super, "b", "", "",
            unchanged);
        row("AltGr+Q types @", "EdtSeiteB", Qt::Key_At, altGr, "@", "", "",
            With(unchanged, {{"EdtSeiteB", "4@"}}));
        // Qt has no named key for the euro sign. For such characters the key code is the Unicode
        // code point.
        row("AltGr+E types €", "EdtSeiteB", Qt::Key(0x20AC), altGr, "€", "", "",
            With(unchanged, {{"EdtSeiteB", "4€"}}));
        row("Enter on Berechnen", "BtnBerechnen", Qt::Key_Return, none, "\r", "", "BtnBerechnen",
            results);
        row("keypad Enter on Abbruch", "BtnAbbruch", Qt::Key_Enter, Qt::KeypadModifier, "\r", "",
            "BtnAbbruch", empty);
        row("Space on Berechnen", "BtnBerechnen", Qt::Key_Space, none, " ", "", "BtnBerechnen",
            results);
        row("B on Abbruch", "BtnAbbruch", Qt::Key_B, none, "b", "", "BtnBerechnen", results);
        row("A on Berechnen", "BtnBerechnen", Qt::Key_A, none, "a", "", "BtnAbbruch", empty);
        row("S on Abbruch", "BtnAbbruch", Qt::Key_S, none, "s", "", "BtnSchliessen", unchanged);
        row("I on Abbruch", "BtnAbbruch", Qt::Key_I, none, "i", "", "", unchanged);
        row("Enter in side a", "EdtSeiteA", Qt::Key_Return, none, "\r", "", "", unchanged);
        row("Escape in side a", "EdtSeiteA", Qt::Key_Escape, none, "\x1b", "", "", unchanged);
        row("Escape on Schließen", "BtnSchliessen", Qt::Key_Escape, none, "\x1b", "", "",
            unchanged);
        row("B in side b", "EdtSeiteB", Qt::Key_B, none, "b", "", "",
            With(unchanged, {{"EdtSeiteB", "4b"}}));
    }
    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typedAfter);
        QFETCH(QString, pressed);
        QFETCH(Texts, fields);
        SetFields({{QStringLiteral("EdtSeiteA"), QStringLiteral("3")},
                   {QStringLiteral("EdtSeiteB"), QStringLiteral("4")}});
        // The caret goes to the end of both sides, so a typed character is appended as the rows
        // expect: 4 becomes 40, 4b or 4@.
        for (const char* side : {"EdtSeiteA", "EdtSeiteB"}) {
            TEdit* field = Field(QString::fromLatin1(side));
            field->setCursorPosition(int(field->text().size()));
        }
        Get(focus)->setFocus(Qt::OtherFocusReason);
        // Created after the fields and the focus are set, so the spies record what the keys do and
        // nothing from the preparation.
        const auto clicks = WatchButtons();
        const auto keyModifiers = Qt::KeyboardModifiers(modifiers);
        // sendKeyEvent takes the text explicitly, so chords carry the letter they could wrongly
        // type and AltGr rows carry their symbol. The release matters too: Space presses a button
        // down and clicks it when let go.
        QTest::sendKeyEvent(QTest::Press, Get(focus), Qt::Key(key), text, keyModifiers);
        QTest::sendKeyEvent(QTest::Release, Get(focus), Qt::Key(key), text, keyModifiers);
        // These keys go to the widget that has the focus now, as a user's would. An empty string
        // sends nothing, so the rows that close the window do not depend on a focus widget.
        QTest::keyClicks(QApplication::focusWidget(), typedAfter);
        QCOMPARE(clicks->Clicked(), pressed.isEmpty() ? QStringList() : QStringList{pressed});
        QCOMPARE(FieldTexts(), AllFields(fields));
        QCOMPARE(FocusName(), focus);
    }

    // The window's accelerator letters are its own: typed in a box over it,
    // they press none of its buttons.
    void acceleratorLettersInABoxPressNothingBehindIt() {
        // The invalid side a makes the calculation bring up its error box, while the filled
        // results give a stray clearing something visible to destroy.
        SetFields(With(kThreeAndFour, {{QStringLiteral("EdtSeiteA"), QStringLiteral("3x")}}));
        const Texts before = FieldTexts();
        const auto clicks = WatchButtons();
        const SeenBox box = ReadAndDismissBox(
            [&] { Get<TButton>(QStringLiteral("BtnBerechnen"))->click(); }, Qt::Key_Return, 0,
            [](QWidget* focus) {
                // Any letter that reached the window would show: A would empty the fields and S
                // would close it, and both would add a name to the recorded clicks. The one
                // expected click is the call that opened the box.
                for (const Qt::Key key : {Qt::Key_A, Qt::Key_S, Qt::Key_B})
                    QTest::keyClick(focus, key);
                QTest::keyClick(focus, Qt::Key_A, Qt::AltModifier);
            });
        QVERIFY(box.seen);
        QCOMPARE(clicks->Clicked(), QStringList{QStringLiteral("BtnBerechnen")});
        QCOMPARE(FieldTexts(), before);
        QVERIFY(form->isVisible());
    }

    // Qt's own texts, as in a field's context menu, are in the user's language.
    void contextMenuInTheUsersLanguage() {
        // createStandardContextMenu() hands its menu over to the caller, so the unique_ptr deletes
        // it at the end of the test.
        const std::unique_ptr<QMenu> menu(
            Field(QStringLiteral("EdtSeiteA"))->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            // An action's text can hold an ampersand and, after a tab, its shortcut:
            // "&Undo\tCtrl+Z" is reduced to "Undo". Separators have no text and would shift the
            // list.
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        }
        const QStringList expected = qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de"))
                                         ? QStringList{"Rückgängig", "Wiederherstellen",
                                                       "Ausschneiden", "Kopieren", "Einfügen"}
                                         : QStringList{"Undo", "Redo", "Cut", "Copy", "Paste"};
        // The comparison covers the first five entries, so whatever the menu offers after Paste
        // does not matter here.
        QCOMPARE(texts.mid(0, 5), expected);
    }

    // Calculate: results, or the error box with every field kept.
    void calculate_data() {
        QTest::addColumn<QString>("sideA");
        QTest::addColumn<QString>("sideB");
        QTest::addColumn<Texts>("results"); // empty where there is an error
        QTest::addColumn<QString>("error");
        const QString d = DecimalSymbol();
        QTest::newRow("3 and 4") << "3"
                                 << "4"
                                 << Texts{{"EdtUmfang", "14"},
                                          {"EdtFlaeche", "12"},
                                          {"EdtDiagonale", "5"}}
                                 << "";
        // The diagonals are written with 15 significant digits and no trailing zeros. The root of
        // 2 is 1.414213562373095, which rounds to 1.41421356237310 and loses its last zero. The
        // root of 10001 in the next row becomes 100.004999875006 in the same way.
        QTest::newRow("1 and 1") << "1"
                                 << "1"
                                 << Texts{{"EdtUmfang", "4"},
                                          {"EdtFlaeche", "1"},
                                          {"EdtDiagonale", "1" + d + "4142135623731"}}
                                 << "";
        QTest::newRow("100 and 1") << "100"
                                   << "1"
                                   << Texts{{"EdtUmfang", "202"},
                                            {"EdtFlaeche", "100"},
                                            {"EdtDiagonale", "100" + d + "004999875006"}}
                                   << "";
        // Signs are taken as they come: 2 * (-3 + 4) = 2 and -3 * 4 = -12, while the squares 9 +
        // 16 still give a diagonal of 5.
        QTest::newRow("negative side")
            << "-3"
            << "4" << Texts{{"EdtUmfang", "2"}, {"EdtFlaeche", "-12"}, {"EdtDiagonale", "5"}} << "";
        QTest::newRow("zero sides")
            << "0"
            << "0" << Texts{{"EdtUmfang", "0"}, {"EdtFlaeche", "0"}, {"EdtDiagonale", "0"}} << "";
        // Both "$" and "x" introduce hexadecimal digits, so the sides are 10 and 16: 2 * 26 = 52,
        // 10 * 16 = 160, and the root of 100 + 256 = 356. The leading blank is accepted, unlike
        // the trailing one further down.
        QTest::newRow("hexadecimal, blank before")
            << " $A"
            << "x10"
            << Texts{{"EdtUmfang", "52"},
                     {"EdtFlaeche", "160"},
                     {"EdtDiagonale", "18" + d + "8679622641132"}}
            << "";
        // Each side fits 32 bits, but the area of 2,500,000,000 exceeds 2,147,483,647, the largest
        // signed 32-bit value. Arithmetic done in int would overflow here.
        QTest::newRow("beyond 32 bits") << "50000"
                                        << "50000"
                                        << Texts{{"EdtUmfang", "200000"},
                                                 {"EdtFlaeche", "2500000000"},
                                                 {"EdtDiagonale", "70710" + d + "6781186548"}}
                                        << "";
        QTest::newRow("side a invalid") << "3x"
                                        << "4" << Texts() << "'3x' ist kein gültiger Integerwert.";
        QTest::newRow("both empty") << ""
                                    << "" << Texts() << "'' ist kein gültiger Integerwert.";
        QTest::newRow("side b invalid")
            << "4"
            << "1,5" << Texts() << "'1,5' ist kein gültiger Integerwert.";
        // The message names side a alone, so the first invalid side decides which error appears.
        QTest::newRow("both invalid") << "abc"
                                      << "xyz" << Texts() << "'abc' ist kein gültiger Integerwert.";
        QTest::newRow("trailing blank") << "7 "
                                        << "1" << Texts() << "'7 ' ist kein gültiger Integerwert.";
        // Of the leading white space tried here, a blank is accepted and a tab is not. The message
        // quotes the text exactly as it was typed.
        QTest::newRow("tab") << "\t7"
                             << "1" << Texts() << "'\t7' ist kein gültiger Integerwert.";
        QTest::newRow("emoji") << "😀"
                               << "1" << Texts() << "'😀' ist kein gültiger Integerwert.";
        // Unicode counts this character as a decimal digit, so a check based on QChar::isDigit()
        // would let it through. The expected result is an error.
        QTest::newRow("fullwidth digit") << "５"
                                         << "1" << Texts() << "'５' ist kein gültiger Integerwert.";
    }
    void calculate() {
        QFETCH(QString, sideA);
        QFETCH(QString, sideB);
        QFETCH(Texts, results);
        QFETCH(QString, error);
        // The result fields start with a placeholder that no calculation produces. After an error
        // it must still be there, and after a success it must be gone, so neither case can pass by
        // accident.
        Texts before = {{QStringLiteral("EdtSeiteA"), sideA}, {QStringLiteral("EdtSeiteB"), sideB}};
        for (const QString& name : kResults)
            before.insert(name, QStringLiteral("alt"));
        SetFields(before);
        Get(QStringLiteral("EdtSeiteB"))->setFocus(Qt::OtherFocusReason);

        // The valid rows go through ReadAndDismissBox as well, so that the absence of a box is
        // checked and not just assumed.
        const SeenBox box =
            ReadAndDismissBox([&] { Get<TButton>(QStringLiteral("BtnBerechnen"))->click(); });
        if (error.isEmpty()) {
            QVERIFY(!box.seen);
            // Merging the results over `before` also demands that the sides keep the text as
            // typed: " $A" must not be rewritten as 10.
            QCOMPARE(FieldTexts(), With(before, results));
            // Results read from their start, however long.
            for (const QString& name : kResults)
                QCOMPARE(Field(name)->cursorPosition(), 0);
        } else {
            QVERIFY(box.seen);
            QCOMPARE(box.text, error);
            QCOMPARE(box.owner, form);
            QCOMPARE(box.title, Application()->Title());
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(FieldTexts(), before);
        }
        // click() does not move the focus by itself, so side b must still have it, with or without
        // an error box in between.
        QCOMPARE(FocusName(), QStringLiteral("EdtSeiteB"));
    }

    void clearEmptiesEveryFieldAndKeepsTheFocus() {
        SetFields(kThreeAndFour);
        Get(QStringLiteral("EdtSeiteB"))->setFocus(Qt::OtherFocusReason);
        Get<TButton>(QStringLiteral("BtnAbbruch"))->click();
        QCOMPARE(FieldTexts(), AllFields({}));
        QCOMPARE(FocusName(), QStringLiteral("EdtSeiteB"));
        // Calculating on the cleared window shows that the sides are empty for the command too:
        // the message quotes an empty text.
        const SeenBox box =
            ReadAndDismissBox([&] { Get<TButton>(QStringLiteral("BtnBerechnen"))->click(); });
        QCOMPARE(box.text, QStringLiteral("'' ist kein gültiger Integerwert."));
    }

    // Clearing sets the fields' texts: Ctrl+Z brings none of them back.
    void clearLeavesNothingToUndo() {
        TEdit* sideA = Field(QStringLiteral("EdtSeiteA"));
        // Typing and pasting are used in place of SetFields because edits by the user are what
        // fill a field's undo history. Without them there would be nothing for the clearing to
        // discard.
        QTest::keyClicks(sideA, QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("34"));
        QTest::keyClick(sideA, Qt::Key_V, Qt::ControlModifier);
        Get<TButton>(QStringLiteral("BtnAbbruch"))->click();
        for (const QString& name : kFields)
            QVERIFY2(!Field(name)->isUndoAvailable(), qPrintable(name));
        QTest::keyClick(sideA, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FieldTexts(), AllFields({}));
    }

    // A few hundred kilobytes pasted are held whole, reach the error box and
    // are gone after clearing.
    void longPasteIsComputedAndCleared() {
        // The loop appends the whole phrase until at least 300000 UTF-16 units are reached, so the
        // text ends with a blank. It mixes umlauts, an emoji made of two units and right-to-left
        // scripts.
        QString pasted;
        while (pasted.size() < 300000)
            pasted += QStringLiteral("Größe 😀 שלום مرحبا 123 ");
        TEdit* sideA = Field(QStringLiteral("EdtSeiteA"));
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(sideA, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(sideA->text(), pasted);
        const SeenBox box =
            ReadAndDismissBox([&] { Get<TButton>(QStringLiteral("BtnBerechnen"))->click(); });
        QVERIFY(box.seen);
        // The box wraps the text at blanks, wherever the lines fall.
        const QString shown = box.text.simplified();
        // simplified() turns every run of white space, line breaks included, into one blank.
        // Checking just the beginning and the end keeps the test independent of where the box
        // breaks its lines.
        QVERIFY(shown.startsWith(QStringLiteral("'Größe")));
        QVERIFY(shown.endsWith(QStringLiteral("' ist kein gültiger Integerwert.")));
        QCOMPARE(sideA->text(), pasted);
        Get<TButton>(QStringLiteral("BtnAbbruch"))->click();
        QTest::keyClick(sideA, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FieldTexts(), AllFields({}));
    }

    void aboutBox_data() {
        QTest::addColumn<int>("dismissKey");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void aboutBox() {
        QFETCH(int, dismissKey);
        SetFields(kThreeAndFour);
        const Texts before = FieldTexts();
        // The box is opened three times per key, so a box that works once but is not properly
        // taken down shows up in a later round.
        for (int round = 0; round < 3; ++round) {
            const SeenBox box =
                ReadAndDismissBox([&] { Get<TButton>(QStringLiteral("BtnInformation"))->click(); },
                                  Qt::Key(dismissKey));
            QVERIFY(box.seen);
            QCOMPARE(box.title, QStringLiteral("Informationen"));
            QCOMPARE(box.owner, form);
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.text.split(QLatin1Char('\n')), kAboutLines);
            QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
            // The box may be at most half the screen plus 100 pixels wide, for example 1060 on a
            // screen 1920 wide.
            QVERIFY(box.geometry.width() <= form->screen()->geometry().width() / 2 + 100);
        }
        QCOMPARE(FieldTexts(), before);
        QVERIFY(form->isVisible());
    }

    // Long use leaves the window as it was; the sanitizer build reports any
    // memory that use leaves behind.
    void heavyUse() {
        auto* berechnen = Get<TButton>(QStringLiteral("BtnBerechnen"));
        for (int i = 1; i <= 1000; ++i) {
            SetFields({{QStringLiteral("EdtSeiteA"), QString::number(i)},
                       {QStringLiteral("EdtSeiteB"), QString::number(-i * 7)}});
            berechnen->click();
            QCOMPARE(Field(QStringLiteral("EdtFlaeche"))->text(), QString::number(-7LL * i * i));
        }
        for (int i = 0; i < 20; ++i) {
            // The invalid text changes from z0 to z19, so a message left over from an earlier
            // round would not match.
            SetFields({{QStringLiteral("EdtSeiteA"), QStringLiteral("z%1").arg(i)},
                       {QStringLiteral("EdtSeiteB"), QStringLiteral("1")}});
            QCOMPARE(ReadAndDismissBox([&] { berechnen->click(); }).text,
                     QStringLiteral("'z%1' ist kein gültiger Integerwert.").arg(i));
            QVERIFY(
                ReadAndDismissBox([&] { Get<TButton>(QStringLiteral("BtnInformation"))->click(); },
                                  Qt::Key_Escape)
                    .seen);
        }
        QCOMPARE(form->size(), kDesignedSize);
        QCOMPARE(form->windowTitle(), QStringLiteral("Orvelkan (V1.0)"));
        // topLevelWidgets() includes hidden widgets, so a box that was closed but not deleted
        // would be counted next to the form.
        QCOMPARE(QApplication::topLevelWidgets().size(), 1);
    }

    void closeEndsTheWindowWithoutAsking() {
        SetFields({{QStringLiteral("EdtSeiteA"), QStringLiteral("3")},
                   {QStringLiteral("EdtSeiteB"), QStringLiteral("4")}});
        Get<TButton>(QStringLiteral("BtnSchliessen"))->click();
        QVERIFY(!form->isVisible());
        // With both sides filled there is input to lose, yet no modal box may be waiting for an
        // answer.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    // By default Qt asks the application to quit when its last window closes. The tests that press
    // BtnSchliessen would trigger that in the middle of the run.
    application.setQuitOnLastWindowClosed(false);
    WindowTest test;
    // qExec runs every test and returns the number of failures, so the exit code is zero when all
    // of them pass. The application object has to exist before it, because the tests create
    // widgets.
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
