#include "batchtesthelpers.h"
#include "testsupport.h"
#include "ui/batchprogress.h"
#include "widgets/tmessagebox.h"

#include <QPointer>
#include <QtTest>

#include <memory>

// The progress box of a batch closes a moment after its last answer, without an event loop
// inside the slot that closes it: what has to follow the close runs once it is closed.
class TestBatchProgress : public QObject
{
    Q_OBJECT

private:
    static QPointer<TMessageBox> openCounted(BatchProgress &progress, int total)
    {
        progress.reset(total);
        progress.openBox(QStringLiteral("Batch"), QStringLiteral("Cancel"), nullptr);
        for (int i = 0; i < total; ++i)
            progress.count(QStringLiteral("[OK] %1").arg(i));
        return progress.box();
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void closeRunsItsContinuationAfterTheDelay()
    {
        BatchProgress progress;
        QPointer<TMessageBox> box = openCounted(progress, 2);
        QVERIFY(box && box->isVisible());
        QVERIFY(progress.isComplete());
        bool boxGoneWhenRun = false;
        int runs = 0;
        progress.closeBox(150, [&] {
            ++runs;
            boxGoneWhenRun = !batchtest::visibleBox(TMessageBox::Progress);
        });
        // Nothing waited: the last answer is still on screen and nothing followed yet.
        QCOMPARE(runs, 0);
        QVERIFY(box && box->isVisible());
        QCOMPARE(batchtest::messageOf(box), QStringLiteral("[OK] 1"));
        QTRY_COMPARE(runs, 1);
        QVERIFY(boxGoneWhenRun);
        QTest::qWait(200);
        QCOMPARE(runs, 1);
    }

    // A batch that opens while the last one's box waits to close: the waiting close and its
    // continuation come first, then the new batch has a box of its own.
    void openBoxEndsAPendingClose()
    {
        BatchProgress progress;
        QPointer<TMessageBox> first = openCounted(progress, 1);
        int runs = 0;
        progress.closeBox(60000, [&runs] { ++runs; });
        progress.reset(3);
        progress.openBox(QStringLiteral("Batch"), QStringLiteral("Cancel"), nullptr);
        QCOMPARE(runs, 1);
        QTRY_VERIFY(!first);
        QVERIFY(progress.box());
        progress.count(QStringLiteral("[OK] next"));
        QVERIFY(progress.box()->isVisible());
        QTest::qWait(50);
        QVERIFY(progress.box() && progress.box()->isVisible());
    }

    void continuationRunsWhenTheBoxIsAlreadyGone()
    {
        BatchProgress progress;
        QPointer<TMessageBox> box = openCounted(progress, 1);
        box->close();
        QTRY_VERIFY(!box);
        int runs = 0;
        progress.closeBox(0, [&runs] { ++runs; });
        QTRY_COMPARE(runs, 1);
    }

    // The owner of the batch is gone: its continuation is dropped with it.
    void destructionDropsAPendingClose()
    {
        auto progress = std::make_unique<BatchProgress>();
        QPointer<TMessageBox> box = openCounted(*progress, 1);
        int runs = 0;
        progress->closeBox(20, [&runs] { ++runs; });
        progress.reset();
        QTest::qWait(80);
        QCOMPARE(runs, 0);
        QTRY_VERIFY(!box);
    }

    // The box has no parent, yet it is no window of the user's: closing the last main window
    // ends the program while a batch's box is still on screen, instead of running on, its
    // window gone, until the batch ends and the box closes.
    void openBoxDoesNotKeepTheProgramRunning()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BatchProgress progress;
        QPointer<TMessageBox> box = openCounted(progress, 3);
        QVERIFY(box && box->isVisible());

        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        bool boxStillOpen = false;
        QTimer::singleShot(0, &window, [&] {
            window.close();
            boxStillOpen = box && box->isVisible();
        });
        // A stop for the test when the program would not end by itself.
        QTimer guard;
        guard.setSingleShot(true);
        bool guardFired = false;
        QObject::connect(&guard, &QTimer::timeout, qApp, [&guardFired] {
            guardFired = true;
            QCoreApplication::quit();
        });
        guard.start(3000);
        // Only the application's own loop announces the last window closed.
        QCoreApplication::exec();
        guard.stop();

        QVERIFY(boxStillOpen);
        QVERIFY(!guardFired);
        QCOMPARE(lastClosed.count(), 1);
    }
};

QTEST_MAIN(TestBatchProgress)
#include "tst_batchprogress.moc"
