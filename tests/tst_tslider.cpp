/*
 * Exercises TSlider through Qt Test, with a fresh 300x24 slider for each test, ranging 0..1000,
 * created in init and deleted in cleanup so no state carries between rows. ProbeSlider exposes the
 * handle rectangle the current style computes. The tests use it to pick points off the handle and
 * to check where the handle lands after a click. Signal spies on sliderMoved, sliderPressed,
 * valueChanged and the slider's own mouseHover, mouseEntered and MouseLeaved signals record what
 * the widget emits for synthetic mouse and enter/leave events.
 */
#include "testsupport.h"
#include "widgets/tslider.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

// Reaches the style geometry the slider itself uses.
class ProbeSlider : public TSlider
{
public:
    // Asks the style for the handle rectangle using the same option the slider paints with, so the
    // result follows the live value, range and inverted appearance.
    QRect handleRect() const
    {
        QStyleOptionSlider opt;
        // initStyleOption is protected in QSlider, which is why a subclass is needed to reach it.
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    }
};

class TestTSlider : public QObject
{
    Q_OBJECT

private:
    ProbeSlider *m_slider = nullptr;

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void init()
    {
        m_slider = new ProbeSlider;
        m_slider->setRange(0, 1000);
        m_slider->resize(300, 24);
        m_slider->show();
        // Waiting for exposure makes geometry and style metrics final before any handle rectangle
        // is measured.
        QVERIFY(QTest::qWaitForWindowExposed(m_slider));
    }

    void cleanup() { delete m_slider; }

    void construction()
    {
        QCOMPARE(m_slider->orientation(), Qt::Horizontal);
        // Mouse tracking lets hover signals arrive while no button is pressed.
        QVERIFY(m_slider->hasMouseTracking());
    }

    void clickFarFromHandleJumps_data()
    {
        QTest::addColumn<int>("x");
        QTest::newRow("near the right end") << 250;
        QTest::newRow("middle") << 150;
        QTest::newRow("left of centre") << 90;
    }

    // A left press away from the handle must emit exactly one sliderMoved, one sliderPressed and
    // one valueChanged. It must leave the value and the slider position equal to the emitted
    // position, with the handle's centre within one pixel of the click. y = 12 is the vertical
    // middle of the 24-pixel-tall widget.
    void clickFarFromHandleJumps()
    {
        QFETCH(int, x);
        // The row only exercises the jump path if the click misses the handle while the value is
        // still 0.
        QVERIFY(!m_slider->handleRect().contains(QPoint(x, 12)));
        QSignalSpy moved(m_slider, &QAbstractSlider::sliderMoved);
        QSignalSpy pressed(m_slider, &QAbstractSlider::sliderPressed);
        QSignalSpy changed(m_slider, &QAbstractSlider::valueChanged);

        QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 12));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(pressed.count(), 1);
        const int position = moved.at(0).at(0).toInt();
        QCOMPARE(m_slider->sliderPosition(), position);
        QCOMPARE(m_slider->value(), position);
        QCOMPARE(changed.count(), 1);
        // The handle's centre has come under the mouse.
        QVERIFY2(qAbs(m_slider->handleRect().center().x() - x) <= 1,
                 qPrintable(QStringLiteral("handle centre %1").arg(m_slider->handleRect().center().x())));
        // Ends the press begun above, so the slider is no longer down when it is deleted.
        QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 12));
    }

    void pressOnHandleDragsNormally()
    {
        // Value 500 puts the handle mid-groove, and a press on its centre must start an ordinary
        // drag with no jump: the value stays 500 and sliderMoved stays silent.
        m_slider->setValue(500);
        const QPoint centre = m_slider->handleRect().center();
        QSignalSpy moved(m_slider, &QAbstractSlider::sliderMoved);
        QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(m_slider->isSliderDown());
        QCOMPARE(m_slider->value(), 500);
        QCOMPARE(moved.count(), 0);
        QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, centre);
    }

    void rightButtonDoesNotJump()
    {
        QSignalSpy moved(m_slider, &QAbstractSlider::sliderMoved);
        // A right-button press at the same far spot must not jump, so the value stays at its
        // initial 0.
        QTest::mousePress(m_slider, Qt::RightButton, Qt::NoModifier, QPoint(250, 12));
        QTest::mouseRelease(m_slider, Qt::RightButton, Qt::NoModifier, QPoint(250, 12));
        QCOMPARE(moved.count(), 0);
        QCOMPARE(m_slider->value(), 0);
    }

    void hoverReportsValueUnderMouse()
    {
        // Each mouseHover emission carries the pixel x first and the range value second, as the
        // indexes below read them.
        QSignalSpy hover(m_slider, &TSlider::mouseHover);
        QTest::mouseMove(m_slider, QPoint(2, 12));
        QTest::mouseMove(m_slider, QPoint(150, 12));
        QTest::mouseMove(m_slider, QPoint(298, 12));
        // QTRY_COMPARE keeps spinning the event loop until all three moves have been delivered.
        QTRY_COMPARE(hover.count(), 3);
        QCOMPARE(hover.at(0).at(0).toInt(), 2);
        QCOMPARE(hover.at(0).at(1).toInt(), 0);
        QCOMPARE(hover.at(1).at(0).toInt(), 150);
        // The middle of a 300-pixel widget maps to about 500. The tolerance of 10 allows for the
        // handle width and style margins.
        QVERIFY(qAbs(hover.at(1).at(1).toInt() - 500) <= 10);
        QCOMPARE(hover.at(2).at(1).toInt(), 1000);
        // Hovering changes nothing.
        QCOMPARE(m_slider->value(), 0);
    }

    // pixelPosToRangeValue clamps, so -50 gives the minimum 0 and 1000 gives the maximum 1000.
    // Stepping 7 pixels at a time across the groove, which is the width minus the handle width,
    // the value never decreases. With inverted appearance the mapping flips, so the far-left clamp
    // becomes the maximum.
    void pixelPositionsAcrossTheGroove()
    {
        const int handleWidth = m_slider->handleRect().width();
        QCOMPARE(m_slider->pixelPosToRangeValue(-50), 0);
        QCOMPARE(m_slider->pixelPosToRangeValue(1000), 1000);
        int previous = -1;
        for (int x = 0; x < 300 - handleWidth; x += 7) {
            const int value = m_slider->pixelPosToRangeValue(x);
            QVERIFY(value >= previous);
            previous = value;
        }
        m_slider->setInvertedAppearance(true);
        QCOMPARE(m_slider->pixelPosToRangeValue(-50), 1000);
    }

    void enterAndLeave()
    {
        QSignalSpy entered(m_slider, &TSlider::mouseEntered);
        QSignalSpy left(m_slider, &TSlider::MouseLeaved);
        // Enter and Leave are sent straight to the widget instead of moving a real cursor, and
        // each must produce exactly one signal.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(m_slider, &enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_slider, &leave);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(left.count(), 1);
    }
};

QTEST_MAIN(TestTSlider)
#include "tst_tslider.moc"
