/*
 * Tests MarqueeLabel, which shows text that fits its width centred and without a timer, and gives
 * longer text a child QTimer ticking every 33 ms that moves the text. The tests find that timer as
 * the label's first QTimer child. They then check that each of setText, clear and resize decides
 * again whether the text scrolls, and which of these calls delete, stop or reuse the timer.
 */
#include "testsupport.h"
#include "widgets/marqueelabel.h"

#include <QTimer>
#include <QtTest>

class TestMarqueeLabel : public QObject
{
    Q_OBJECT

private:
    // Returns null when the label has no QTimer child, so a null result means no scroll timer was
    // ever made or it was deleted.
    static QTimer *scrollTimer(MarqueeLabel &label) { return label.findChild<QTimer *>(); }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void fittingTextRunsNoTimer()
    {
        MarqueeLabel label;
        label.resize(400, 20);
        label.setText(QStringLiteral("Short"));
        QCOMPARE(label.text(), QStringLiteral("Short"));
        QVERIFY(!label.isScrolling());
        // Fitting text makes no timer at all, not just an idle one.
        QVERIFY(!scrollTimer(label));
    }

    void longTextScrolls()
    {
        MarqueeLabel label;
        label.resize(40, 20);
        label.show();
        // The label is exposed before the text is set, so the grabs below reflect painted frames.
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.setText(QStringLiteral("A title much longer than forty pixels"));
        QTimer *timer = scrollTimer(label);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 33);

        // The text moves left: the first column of ink appears further left once ticks ran.
        const QImage before = label.grab().toImage();
        // Re-grabs until the picture differs from the first one, which fails if the ticks never
        // move the text.
        QTRY_VERIFY(label.grab().toImage() != before);
    }

    void fittingTextAfterLongOneDeletesTimer()
    {
        MarqueeLabel label;
        label.resize(40, 20);
        label.setText(QStringLiteral("A title much longer than forty pixels"));
        // QPointer turns null when the timer is deleted, so the check cannot touch a dangling
        // pointer.
        QPointer<QTimer> timer = scrollTimer(label);
        QVERIFY(timer);
        label.setText(QStringLiteral("ok"));
        QVERIFY(timer.isNull());
        QVERIFY(!label.isScrolling());
    }

    void clearStopsButKeepsTimer()
    {
        MarqueeLabel label;
        label.resize(40, 20);
        label.setText(QStringLiteral("A title much longer than forty pixels"));
        QTimer *timer = scrollTimer(label);
        label.clear();
        QVERIFY(label.text().isEmpty());
        QCOMPARE(scrollTimer(label), timer);
        // clear() keeps the same timer object but stops it.
        QVERIFY(!timer->isActive());
        // A later long text reuses it.
        label.setText(QStringLiteral("Another title much longer than forty pixels"));
        QCOMPARE(scrollTimer(label), timer);
        QVERIFY(timer->isActive());
    }

    void resizeDecidesAgain()
    {
        MarqueeLabel label;
        label.resize(40, 20);
        label.setText(QStringLiteral("A title longer than forty"));
        // The decision is already made at setText from the 40-pixel width, before the label is
        // shown.
        QVERIFY(label.isScrolling());
        label.resize(1000, 20);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QVERIFY(!label.isScrolling());
        label.resize(30, 20);
        // Retried because the decision after the shrink may only land once events are processed.
        QTRY_VERIFY(label.isScrolling());
    }

    void fittingTextIsCentred()
    {
        MarqueeLabel label;
        label.resize(300, 30);
        label.setText(QStringLiteral("MMMM"));
        const QImage shot = label.grab().toImage();
        // Assumes the top-left pixel is background, with no ink there.
        const QColor background = shot.pixelColor(0, 0);
        int left = -1;
        int right = -1;
        // Scans columns from left to right: left keeps the first column holding any non-background
        // pixel, and right keeps the last.
        for (int x = 0; x < shot.width(); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                if (shot.pixelColor(x, y) != background) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            }
        }
        // Fails when no ink is found or the ink touches the left edge.
        QVERIFY(left > 0);
        // Ink is balanced around the middle within a few pixels of side bearing.
        QVERIFY2(qAbs((left + right) / 2 - 150) <= 3, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    }
};

QTEST_MAIN(TestMarqueeLabel)
#include "tst_marqueelabel.moc"
