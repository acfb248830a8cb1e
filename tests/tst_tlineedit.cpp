/*
 * Checks that TLineEdit turns off the macOS focus rectangle and uses a 12-pixel font with or
 * without starting text. It also checks that setFontPointSize sets the font's pixel size, not its
 * point size.
 */
#include "testsupport.h"
#include "widgets/tlineedit.h"

#include <QtTest>

class TestTLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void construction()
    {
        TLineEdit plain;
        QVERIFY(!plain.testAttribute(Qt::WA_MacShowFocusRect));
        QCOMPARE(plain.font().pixelSize(), 12);
        QVERIFY(plain.text().isEmpty());

        TLineEdit withText(QStringLiteral("Abbey Road"));
        QCOMPARE(withText.text(), QStringLiteral("Abbey Road"));
        QCOMPARE(withText.font().pixelSize(), 12);
    }

    void fontSize()
    {
        TLineEdit edit;
        edit.setFontPointSize(9);
        QCOMPARE(edit.font().pixelSize(), 9);
    }
};

QTEST_MAIN(TestTLineEdit)
#include "tst_tlineedit.moc"
