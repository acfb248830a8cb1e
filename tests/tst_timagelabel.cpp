/*
 * Checks how TImageLabel draws by grabbing the widget into an image and reading single pixels. The
 * cases are an unscaled picture centred in a larger label, autofill stretching the picture over
 * the whole label, and a border drawn over a stretched picture. The last case clears the pixmap
 * through an empty image, a resource path, clear() and a path that cannot be loaded. Each test
 * builds its own label, and only the environment set up in initTestCase is shared.
 */
#include "testsupport.h"
#include "widgets/timagelabel.h"

#include <QPainter>
#include <QtTest>

class TestTImageLabel : public QObject
{
    Q_OBJECT

private:
    // A 20x10 picture: left half red, right half blue.
    static QImage twoColours()
    {
        QImage image(20, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 10, Qt::red);
        painter.fillRect(10, 0, 10, 10, Qt::blue);
        return image;
    }

    // Converting to RGB32 gives every grab the same format, so pixelColor results can be compared
    // with plain opaque QColor values.
    static QImage render(TImageLabel &label) { return label.grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void centredUnscaled()
    {
        TImageLabel label;
        label.resize(40, 30);
        label.setImage(twoColours());
        const QImage shot = render(label);
        // Offsets (40-20)/2 = 10 and (30-10)/2 = 10.
        QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::red));
        // (29, 19) is the picture's bottom-right pixel, 10 + 19 and 10 + 9, which lies in the blue
        // half.
        QCOMPARE(shot.pixelColor(29, 19), QColor(Qt::blue));
        // These pixels sit just left of and just below the picture, so they must not be red.
        QVERIFY(shot.pixelColor(9, 10) != QColor(Qt::red));
        QVERIFY(shot.pixelColor(10, 20) != QColor(Qt::red));
    }

    void autoFillStretches()
    {
        TImageLabel label;
        label.resize(40, 30);
        label.setImage(twoColours());
        label.setAutoFill(true);
        const QImage shot = render(label);
        // With autofill the 20x10 picture stretches to 40x30, so each corner takes the colour of
        // its half.
        QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(38, 28), QColor(Qt::blue));
    }

    void border()
    {
        TImageLabel label;
        label.resize(40, 30);
        label.setImage(twoColours());
        label.setAutoFill(true);
        label.setBorder(2, Qt::green);
        const QImage shot = render(label);
        // A 2-pixel pen on the rectangle (2, 2, 36, 26) covers x = 1..2 on the left edge.
        QCOMPARE(shot.pixelColor(2, 15), QColor(Qt::green));
        QCOMPARE(shot.pixelColor(20, 2), QColor(Qt::green));
        // x = 5 lies inside the 2-pixel border, so the stretched red half shows there.
        QCOMPARE(shot.pixelColor(5, 15), QColor(Qt::red));
    }

    void clearing()
    {
        TImageLabel label;
        label.setImage(twoColours());
        QVERIFY(!label.pixmap().isNull());
        label.setImage(QImage());
        QVERIFY(label.pixmap().isNull());
        label.setImage(QStringLiteral(":/resources/images/info.png"));
        // The resource image loads at its own size of 64x64.
        QCOMPARE(label.pixmap().size(), QSize(64, 64));
        label.clear();
        QVERIFY(label.pixmap().isNull());
        label.setImage(QStringLiteral("/nonexistent.png"));
        // A path that fails to load leaves the pixmap null.
        QVERIFY(label.pixmap().isNull());
    }
};

QTEST_MAIN(TestTImageLabel)
#include "tst_timagelabel.moc"
