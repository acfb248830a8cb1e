/*
 * Sends synthetic mouse events to a CFramelessWindow or to its native QWindow and checks that
 * dragging moves it, that pressing near its edges resizes it and sets the matching cursor, and
 * that the close, minimise and zoom buttons handed to it change its state. The helpers set the
 * local and global positions separately, so a test can give fractional screen positions. Every
 * gesture is a press, one or two moves and a release, followed by a move with no button held to
 * show that the gesture has ended.
 */
#include "testsupport.h"
#include "ui/cframelesswindow.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// Mouse events as the window receives them: local position and global (screen) position.
void sendMouse(QObject *target, QEvent::Type type, const QPoint &local, const QPointF &global,
               Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The local point also serves as the scene position; only the global position may be
    // fractional.
    QMouseEvent event(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press holds only the pressed button, a move reports the buttons still held, and a release
// reports none held.
void press(QObject *w, const QPoint &local, const QPointF &global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, local, global, button, button);
}

void moveTo(QObject *w, const QPoint &local, const QPointF &global, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, local, global, Qt::NoButton, buttons);
}

void release(QObject *w, const QPoint &local, const QPointF &global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, local, global, button, Qt::NoButton);
}

} // namespace

class TestCFramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    // The default height of 0 lets the whole window act as a drag handle; a negative height is
    // clamped to 0.
    void isFrameless()
    {
        CFramelessWindow window;
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.draggableAreaHeight(), 0);
        window.setDraggableAreaHeight(-5);
        QCOMPARE(window.draggableAreaHeight(), 0);
        window.setDraggableAreaHeight(38);
        QCOMPARE(window.draggableAreaHeight(), 38);
    }

    // With a height of 38, rows 0 to 37 drag and row 38 does not. Only the left button drags, and
    // a maximised window never moves.
    void dragMovesTheWindow_data()
    {
        QTest::addColumn<int>("draggableHeight");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("moves");
        QTest::newRow("whole window, top") << 0 << QPoint(10, 10) << int(Qt::LeftButton) << false << true;
        QTest::newRow("whole window, bottom") << 0 << QPoint(300, 190) << int(Qt::LeftButton) << false << true;
        QTest::newRow("in the strip") << 38 << QPoint(200, 37) << int(Qt::LeftButton) << false << true;
        QTest::newRow("below the strip") << 38 << QPoint(200, 38) << int(Qt::LeftButton) << false << false;
        QTest::newRow("right button") << 0 << QPoint(10, 10) << int(Qt::RightButton) << false << false;
        QTest::newRow("maximised") << 0 << QPoint(10, 10) << int(Qt::LeftButton) << true << false;
    }

    void dragMovesTheWindow()
    {
        QFETCH(int, draggableHeight);
        QFETCH(QPoint, pressAt);
        QFETCH(int, button);
        QFETCH(bool, maximised);
        QFETCH(bool, moves);

        CFramelessWindow window;
        window.setDraggableAreaHeight(draggableHeight);
        window.resize(400, 200);
        window.move(100, 80);
        if (maximised)
            window.showMaximized();
        else
            window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        const auto mouseButton = static_cast<Qt::MouseButton>(button);

        // Fractional screen positions are rounded, as high-dpi screens deliver them.
        const QPointF global = QPointF(start + pressAt) + QPointF(0.4, 0.4);
        press(&window, pressAt, global, mouseButton);
        // The first move is an intermediate step; after both moves the window must sit at the
        // start plus the total offset of (30, 50), and the 0.4 fractions must not add a pixel.
        moveTo(&window, pressAt + QPoint(15, 5), global + QPointF(15, 5), mouseButton);
        moveTo(&window, pressAt + QPoint(30, 50), global + QPointF(30, 50), mouseButton);
        QCOMPARE(window.pos(), moves ? start + QPoint(30, 50) : start);
        release(&window, pressAt + QPoint(30, 50), global + QPointF(30, 50), mouseButton);

        // After the release the mouse moves the window no more.
        const QPoint afterRelease = window.pos();
        // The local point here is arbitrary; only the global jump of 100 by 100 would move the
        // window if the drag were still going on.
        moveTo(&window, QPoint(5, 5), global + QPointF(100, 100), Qt::NoButton);
        QCOMPARE(window.pos(), afterRelease);
    }

    // Worked examples: dragging the top edge by (9, 25) gives y 80+25=105 and height 300-25=275,
    // and the horizontal part is ignored; dragging the left edge by -20 gives x 80 and width 420.
    // Presses up to 2 px from an edge resize.
    void edgesResize_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QRect>("expected"); // relative to the start geometry (100, 80, 400, 300)
        QTest::newRow("bottom-right corner") << QPoint(398, 298) << QPoint(40, 30) << false << QRect(100, 80, 440, 330);
        QTest::newRow("left edge") << QPoint(1, 150) << QPoint(-20, 7) << false << QRect(80, 80, 420, 300);
        QTest::newRow("top edge") << QPoint(200, 0) << QPoint(9, 25) << false << QRect(100, 105, 400, 275);
        QTest::newRow("top-left corner") << QPoint(2, 2) << QPoint(10, 10) << false << QRect(110, 90, 390, 290);
        // The right edge dragged 1000 px to the left stops at the minimum width of 250; the left
        // edge dragged to the right stops there too, with the right side held at 500, so x becomes
        // 250.
        QTest::newRow("not below the minimum") << QPoint(399, 150) << QPoint(-1000, 0) << false
                                               << QRect(100, 80, 250, 300);
        QTest::newRow("left not below the minimum") << QPoint(0, 150) << QPoint(1000, 0) << false
                                                    << QRect(250, 80, 250, 300);
        // An empty expected rect means the geometry must stay as it was.
        QTest::newRow("inside") << QPoint(200, 150) << QPoint(40, 30) << false << QRect();
        QTest::newRow("maximised") << QPoint(398, 298) << QPoint(40, 30) << true << QRect();
    }

    void edgesResize()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, drag);
        QFETCH(bool, maximised);
        QFETCH(QRect, expected);

        CFramelessWindow window;
        window.setMinimumSize(250, 200);
        window.setDraggableAreaHeight(20); // so that a press inside neither resizes nor moves
        window.setGeometry(100, 80, 400, 300);
        if (maximised)
            window.showMaximized();
        else
            window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect start = window.geometry();
        // The resize gestures go to the native window handle, while the drag test sends its events
        // to the widget itself.
        QWindow *handle = window.windowHandle();

        const QPointF global = QPointF(start.topLeft() + pressAt);
        press(handle, pressAt, global);
        // Half the drag first, then the rest; the result must match the full drag.
        moveTo(handle, pressAt + drag / 2, global + QPointF(drag / 2));
        moveTo(handle, pressAt + drag, global + QPointF(drag));
        release(handle, pressAt + drag, global + QPointF(drag));
        QCOMPARE(window.geometry(), expected.isNull() ? start : expected);

        // Released: moving again changes nothing.
        const QRect after = window.geometry();
        moveTo(handle, pressAt, global + QPointF(100, 100), Qt::NoButton);
        QCOMPARE(window.geometry(), after);
    }

    // Hovering with no button held must set the cursor of the native window: one diagonal at the
    // bottom-right corner, the other at the top-right, horizontal on the left edge, vertical on
    // the bottom edge, and an arrow inside.
    void edgeCursor()
    {
        CFramelessWindow window;
        window.setGeometry(100, 80, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow *handle = window.windowHandle();
        const auto hover = [&](const QPoint &at) {
            moveTo(handle, at, QPointF(window.geometry().topLeft() + at), Qt::NoButton);
            return handle->cursor().shape();
        };
        QCOMPARE(hover(QPoint(399, 299)), Qt::SizeFDiagCursor);
        QCOMPARE(hover(QPoint(399, 0)), Qt::SizeBDiagCursor);
        QCOMPARE(hover(QPoint(0, 150)), Qt::SizeHorCursor);
        QCOMPARE(hover(QPoint(200, 299)), Qt::SizeVerCursor);
        QCOMPARE(hover(QPoint(200, 150)), Qt::ArrowCursor);
    }

    // Zoom toggles maximised, and each enable setter passes straight through to its button; zoom
    // stays disabled afterwards because only close and minimise are switched back on.
    void windowButtons()
    {
        CFramelessWindow window;
        QPushButton close(&window), minimise(&window), zoom(&window);
        window.setWindowButtons(&close, &minimise, &zoom);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        zoom.click();
        QVERIFY(window.isMaximized());
        zoom.click();
        QVERIFY(!window.isMaximized());

        window.setMinBtnEnabled(false);
        window.setZoomBtnEnabled(false);
        window.setCloseBtnEnabled(false);
        QVERIFY(!minimise.isEnabled() && !zoom.isEnabled() && !close.isEnabled());
        window.setCloseBtnEnabled(true);
        window.setMinBtnEnabled(true);
        QVERIFY(close.isEnabled() && minimise.isEnabled());

        minimise.click();
        QTRY_VERIFY(window.isMinimized());
        window.showNormal();

        // Not quitting: the close button puts the window away instead of closing it.
        window.setCloseBtnQuit(false);
        close.click();
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.isMinimized());
        window.showNormal();

        // With quitting switched on, the close button leaves the window no longer visible.
        window.setCloseBtnQuit(true);
        close.click();
        QVERIFY(!window.isVisible());
    }

    // Null close and minimise buttons are accepted too.
    void buttonsMayOutliveNothing()
    {
        // A button deleted before the window leaves the setters harmless.
        CFramelessWindow window;
        auto *zoom = new QPushButton(&window);
        window.setWindowButtons(nullptr, nullptr, zoom);
        delete zoom;
        window.setZoomBtnEnabled(false);
        window.setCloseBtnEnabled(false);
        window.setMinBtnEnabled(false);
    }
};

QTEST_MAIN(TestCFramelessWindow)
#include "tst_cframelesswindow.moc"
