/*
 * Checks TTextLabel's defaults: the colour #505050 written as a QLabel style sheet with an rgb()
 * triple, and a 12-pixel font. It also checks that setTextColor rewrites the sheet, that the bold
 * and size setters work, and that the grabbed pixels really use the set colour.
 */
#include "testsupport.h"
#include "widgets/ttextlabel.h"

#include <QtTest>

class TestTTextLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void defaults()
    {
        TTextLabel label(QStringLiteral("Title"));
        QCOMPARE(label.text(), QStringLiteral("Title"));
        QCOMPARE(label.textColor(), QColor(QStringLiteral("#505050")));
        QCOMPARE(label.styleSheet(), QStringLiteral("QLabel {  color: rgb(80,80,80);}"));
        QCOMPARE(label.font().pixelSize(), 12);
    }

    void colour_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("sheet");
        // Each colour is written as integer components, so #AAAAAA becomes 170,170,170 and #32A770
        // becomes 50,167,112.
        QTest::newRow("grey name") << QColor(QStringLiteral("#AAAAAA")) << "QLabel {  color: rgb(170,170,170);}";
        QTest::newRow("green") << QColor(QStringLiteral("#32A770")) << "QLabel {  color: rgb(50,167,112);}";
        QTest::newRow("black") << QColor(Qt::black) << "QLabel {  color: rgb(0,0,0);}";
    }

    void colour()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, sheet);
        TTextLabel label;
        label.setTextColor(colour);
        QCOMPARE(label.textColor(), colour);
        QCOMPARE(label.styleSheet(), sheet);
    }

    void fontSetters()
    {
        TTextLabel label;
        label.setBold(true);
        // setBold switches the weight between 75 and 50. setFontPointSize, despite its name, sets
        // a pixel size.
        QCOMPARE(label.font().weight(), 75);
        label.setBold(false);
        QCOMPARE(label.font().weight(), 50);
        label.setFontPointSize(16);
        QCOMPARE(label.font().pixelSize(), 16);
    }

    void paintsInItsColour()
    {
        // Wide text at a large size makes sure some pixels are fully inside glyphs and not only
        // antialiased edges.
        TTextLabel label(QStringLiteral("MMMMMMMM"));
        label.setTextColor(QColor(255, 0, 0));
        label.setFontPointSize(30);
        label.resize(label.sizeHint());
        const QImage image = label.grab().toImage();
        bool sawRed = false;
        for (int y = 0; y < image.height() && !sawRed; ++y) {
            for (int x = 0; x < image.width() && !sawRed; ++x) {
                const QColor c = image.pixelColor(x, y);
                // These thresholds accept near-red pixels, allowing for antialiasing.
                sawRed = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        }
        QVERIFY(sawRed);
    }
};

QTEST_MAIN(TestTTextLabel)
#include "tst_ttextlabel.moc"
