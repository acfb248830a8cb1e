/*
 * Checks the style sheets TPushButton builds for its Normal and Primary looks by comparing them
 * with sheets that colourSheet rebuilds from three-state colour lists. Colour setters, the corner
 * radius and style switches each regenerate the whole sheet. setImages replaces it with an
 * image-based sheet, and a later colour setter switches back to the colour sheet. Font setters and
 * the doubleClicked signal are checked last.
 */
#include "testsupport.h"
#include "widgets/tpushbutton.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Index 0 of each list is the normal state, 1 is hover and 2 is pressed, and the checked state
// reuses the pressed colours. Three .arg calls are needed because QString::arg with several
// strings takes at most nine of them.
QString colourSheet(int radius, const QStringList &border, const QStringList &background, const QStringList &text)
{
    return QStringLiteral("QPushButton {  border-radius: %1px;  border: 1px solid %2;  background-color: %3;  color: "
                          "%4;  outline: none;}QPushButton:hover {  border: 1px solid %5;  background-color: %6;  "
                          "color: %7;}QPushButton:pressed {  border: 1px solid %8;  background-color: %9;  color: "
                          "%10;}QPushButton:checked {  border: 1px solid %11;  background-color: %12;  color: %13;}")
        .arg(radius)
        .arg(border[0], background[0], text[0], border[1], background[1], text[1])
        .arg(border[2], background[2], text[2])
        .arg(border[2], background[2], text[2]);
}

// Normal has a grey border that turns green on hover and press, a white background and dark text.
const QStringList kNormalBorder{"#AAAAAA", "#32A770", "#32A770"};
const QStringList kNormalBackground{"#FFFFFF", "#FFFFFF", "#FFFFFF"};
const QStringList kNormalText{"#333333", "#333333", "#333333"};
// Primary has an orange border and background, a lighter orange on hover, and white text.
const QStringList kPrimaryBorder{"#F59A23", "#F59A23", "#F59A23"};
const QStringList kPrimaryBackground{"#F59A23", "#FFA944", "#F59A23"};
const QStringList kPrimaryText{"#FFFFFF", "#FFFFFF", "#FFFFFF"};
} // namespace

class TestTPushButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void constructionStyles()
    {
        TPushButton plain;
        // The default style is Normal, with radius 5 and a 12-pixel font.
        QCOMPARE(plain.buttonStyle(), TPushButton::Normal);
        QCOMPARE(plain.styleSheet(), colourSheet(5, kNormalBorder, kNormalBackground, kNormalText));
        QCOMPARE(plain.font().pixelSize(), 12);

        TPushButton primary(QStringLiteral("Yes"), TPushButton::Primary);
        QCOMPARE(primary.text(), QStringLiteral("Yes"));
        QCOMPARE(primary.styleSheet(), colourSheet(5, kPrimaryBorder, kPrimaryBackground, kPrimaryText));

        // The style-only constructor gives the same sheet as the one that takes both text and
        // style.
        TPushButton styled(TPushButton::Primary);
        QCOMPARE(styled.styleSheet(), primary.styleSheet());
    }

    void switchingStyle()
    {
        TPushButton button(QStringLiteral("Go"));
        button.setRoundedCorner(9);
        button.setButtonStyle(TPushButton::Primary);
        // A new style brings its own radius back.
        QCOMPARE(button.styleSheet(), colourSheet(5, kPrimaryBorder, kPrimaryBackground, kPrimaryText));
        button.setButtonStyle(TPushButton::Normal);
        QCOMPARE(button.styleSheet(), colourSheet(5, kNormalBorder, kNormalBackground, kNormalText));

        // Unknown styles change nothing.
        button.setBorderColor(QStringLiteral("#010101"));
        const QString before = button.styleSheet();
        // 7 is not a ButtonStyle; the call keeps both the current style and the custom border
        // already set.
        button.setButtonStyle(static_cast<TPushButton::ButtonStyle>(7));
        QCOMPARE(button.buttonStyle(), TPushButton::Normal);
        QCOMPARE(button.styleSheet(), before);
    }

    void roundedCorner()
    {
        TPushButton button;
        button.setRoundedCorner(12);
        QCOMPARE(button.styleSheet(), colourSheet(12, kNormalBorder, kNormalBackground, kNormalText));
    }

    void colourSetters_data()
    {
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("hover");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QStringList>("expected");
        // An empty hover colour falls back to the normal one, and an empty pressed colour falls
        // back to hover. A pressed colour that is given is used even when hover is empty.
        QTest::newRow("one colour") << "#111111"
                                    << ""
                                    << "" << QStringList{"#111111", "#111111", "#111111"};
        QTest::newRow("pressed follows hover") << "#111111"
                                               << "#222222"
                                               << "" << QStringList{"#111111", "#222222", "#222222"};
        QTest::newRow("all three") << "#111111"
                                   << "#222222"
                                   << "#333333" << QStringList{"#111111", "#222222", "#333333"};
        QTest::newRow("hover empty, pressed given") << "#111111"
                                                    << ""
                                                    << "#333333" << QStringList{"#111111", "#111111", "#333333"};
    }

    void colourSetters()
    {
        QFETCH(QString, normal);
        QFETCH(QString, hover);
        QFETCH(QString, pressed);
        QFETCH(QStringList, expected);

        TPushButton border;
        border.setBorderColor(normal, hover, pressed);
        // Each setter changes only its own colour group, and the other two keep the style's
        // defaults.
        QCOMPARE(border.styleSheet(), colourSheet(5, expected, kNormalBackground, kNormalText));

        TPushButton background(TPushButton::Primary);
        background.setBackgroundColor(normal, hover, pressed);
        QCOMPARE(background.styleSheet(), colourSheet(5, kPrimaryBorder, expected, kPrimaryText));

        TPushButton text;
        text.setTextColor(normal, hover, pressed);
        QCOMPARE(text.styleSheet(), colourSheet(5, kNormalBorder, kNormalBackground, expected));
    }

    void pictureSheets()
    {
        TPushButton single;
        single.setImages(QStringLiteral(":/resources/images/close_1.png"));
        // With one image, the sheet sets border-image for the normal state, grey backgrounds for
        // hover and press, and hides the menu indicator.
        QCOMPARE(single.styleSheet(),
                 QStringLiteral("QPushButton {  outline: none;  border-image: url(:/resources/images/close_1.png);}"
                                "QPushButton:hover {  background-color: rgb(220, 220, 220);}QPushButton:pressed {  "
                                "background-color: rgb(210, 210, 210);}QPushButton::menu-indicator {image: none;}"));

        TPushButton four;
        // Four images fill the normal, hover, pressed and disabled states, and empty strings still
        // produce url() entries.
        four.setImages(QStringLiteral(":/a.png"), QStringLiteral(":/b.png"), QString(), QString());
        QCOMPARE(four.styleSheet(),
                 QStringLiteral("QPushButton {  outline: none;  border-image: url(:/a.png);}QPushButton:hover {  "
                                "border-image: url(:/b.png);}QPushButton:pressed {  border-image: url();}"
                                "QPushButton:disabled {  border-image: url();}QPushButton::menu-indicator {image: "
                                "none;}"));

        // A colour setter takes the colour look back.
        four.setTextColor(QStringLiteral("#123456"));
        // The radius returns to 5, and the other colours return to the Normal defaults.
        QCOMPARE(four.styleSheet(),
                 colourSheet(5, kNormalBorder, kNormalBackground, {"#123456", "#123456", "#123456"}));
    }

    void fontSetters()
    {
        TPushButton button;
        button.setBold(true);
        // 75 and 50 are QFont::Bold and QFont::Normal.
        QCOMPARE(button.font().weight(), 75);
        button.setBold(false);
        QCOMPARE(button.font().weight(), 50);
        button.setFontPointSize(15);
        // As with the other widgets, the point-size setter sets the pixel size.
        QCOMPARE(button.font().pixelSize(), 15);
    }

    void doubleClickComesBeforeBaseHandling()
    {
        TPushButton button(QStringLiteral("x"));
        button.resize(80, 26);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy doubles(&button, &TPushButton::doubleClicked);
        QSignalSpy clicks(&button, &QPushButton::clicked);
        // A double click emits doubleClicked once. The single click that follows must not emit it
        // again, while clicked still fires at least once.
        QTest::mouseDClick(&button, Qt::LeftButton);
        QCOMPARE(doubles.count(), 1);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(doubles.count(), 1);
        QVERIFY(clicks.count() >= 1);
    }
};

QTEST_MAIN(TestTPushButton)
#include "tst_tpushbutton.moc"
