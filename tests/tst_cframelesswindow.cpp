#include "testsupport.h"
#include "ui/cframelesswindow.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {

// Mouse events as the window receives them: local position and global (screen) position.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, const QPointF &global,
               Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void press(QWidget *w, const QPoint &local, const QPointF &global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, local, global, button, button);
}

void moveTo(QWidget *w, const QPoint &local, const QPointF &global, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, local, global, Qt::NoButton, buttons);
}

void release(QWidget *w, const QPoint &local, const QPointF &global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, local, global, button, Qt::NoButton);
}

} // namespace

class TestCFramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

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
        moveTo(&window, pressAt + QPoint(15, 5), global + QPointF(15, 5), mouseButton);
        moveTo(&window, pressAt + QPoint(30, 50), global + QPointF(30, 50), mouseButton);
        QCOMPARE(window.pos(), moves ? start + QPoint(30, 50) : start);
        release(&window, pressAt + QPoint(30, 50), global + QPointF(30, 50), mouseButton);

        // After the release the mouse moves the window no more.
        const QPoint afterRelease = window.pos();
        moveTo(&window, QPoint(5, 5), global + QPointF(100, 100), Qt::NoButton);
        QCOMPARE(window.pos(), afterRelease);
    }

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

        window.setCloseBtnQuit(true);
        close.click();
        QVERIFY(!window.isVisible());
    }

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
