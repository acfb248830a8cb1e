/*
 * Tests JobQueue, which hands pushed items one at a time to a job on a worker thread and reports
 * each run through begin, drained and resumed callbacks. Probe wires those callbacks into a
 * mutex-guarded event log. It can also hold the worker inside one item at a semaphore gate, so a
 * test can push, cancel or inspect the queue at a known point of a run. Each test then compares
 * the log with the expected sequence of events and checks the answers returned by push.
 */
#include "base/jobqueue.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds on any wait for the worker, so a broken queue fails the test instead
// of hanging it.
constexpr int kWaitMs = 10000;

// A queue of ints whose job records every callback in order. An item may hold the worker at
// a gate until the test opens it, so a cancel or a push lands at a known point of the run.
class Probe
{
public:
    // The Job takes four callbacks in this order: start of a run, each item, queue emptied, and
    // work taken up again after a cancel. Each callback logs its event so the tests can compare
    // the order.
    explicit Probe(JobQueue<int>::Order order = JobQueue<int>::Order::Fifo)
        : queue(JobQueue<int>::Job{[this] { note(QStringLiteral("begin")); },
                                   [this](const int &item) { work(item); },
                                   [this] {
                                       note(QStringLiteral("drained"));
                                       // drained is logged before onDrained runs, so work pushed
                                       // from onDrained appears after the drained entry.
                                       if (onDrained)
                                           onDrained();
                                   },
                                   [this] { note(QStringLiteral("resumed")); }},
                order)
    {
    }

    // Releasing the gate many times frees a worker still held there. Waiting for idle keeps the
    // callbacks, which capture this, from running once the members are gone.
    ~Probe()
    {
        gate.release(1000);
        queue.waitForIdle();
    }

    void work(int item)
    {
        // wrongThread and overlapped stay false only if every item runs on the worker thread and
        // never two at once. busy counts items in progress, so a previous value above zero means
        // two items overlapped.
        if (!queue.isWorkerThread())
            wrongThread = true;
        if (busy.fetch_add(1) != 0)
            overlapped = true;
        // For the gated item, the worker signals atGate and then blocks on gate. Once the test
        // releases it, the worker reads the abandon flag, which shows whether a cancel reached the
        // item it is working on.
        if (item == gatedItem) {
            atGate.release();
            gate.acquire();
            abandonedAtGate = queue.abandonFlag()->load();
        }
        if (onItem)
            onItem(item);
        // The item is logged after onItem, so events noted by onItem, such as a push answer, come
        // before the item's number.
        note(QString::number(item));
        busy.fetch_sub(1);
    }

    void note(const QString &event)
    {
        // The log is written from the worker and read from the test thread, hence the lock; log
        // returns a copy taken under it.
        QMutexLocker locker(&mutex);
        events.append(event);
    }

    QStringList log() const
    {
        QMutexLocker locker(&mutex);
        return events;
    }

    // Pushes the gated item and returns once the worker holds it.
    bool holdAt(int item)
    {
        // gatedItem is set before the push so the worker cannot pass the item before it is marked.
        // tryAcquire gives up after kWaitMs if the worker never reaches the gate.
        gatedItem = item;
        queue.push(item);
        return atGate.tryAcquire(1, kWaitMs);
    }

    JobQueue<int> queue;
    std::function<void(int)> onItem;
    std::function<void()> onDrained;
    // -1 marks no gate, and it cannot clash with an item because every item pushed in these tests
    // is non-negative.
    std::atomic_int gatedItem{-1};
    QSemaphore atGate;
    QSemaphore gate;
    std::atomic_bool abandonedAtGate{false};
    std::atomic_bool wrongThread{false};
    std::atomic_bool overlapped{false};
    std::atomic_int busy{0};

private:
    mutable QMutex mutex;
    QStringList events;
};

// Turns an expected log written as space-separated words into a list, so each expectation reads as
// one line.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestJobQueue : public QObject
{
    Q_OBJECT

private slots:
    void pushesAreHandledInOrderByOneRun()
    {
        Probe probe;
        // With item 0 held at the gate, later pushes only queue: the empty list answers Nothing,
        // and queued counts 1, 2 and 3 as three items.
        QVERIFY(probe.holdAt(0));
        QCOMPARE(probe.queue.push(QList<int>{1, 2}), JobQueueBase::Pushed::Queued);
        QCOMPARE(probe.queue.push(3), JobQueueBase::Pushed::Queued);
        QCOMPARE(probe.queue.push(QList<int>{}), JobQueueBase::Pushed::Nothing);
        QCOMPARE(probe.queue.queued(), 3);
        QVERIFY(probe.queue.isRunning());
        // The test thread is not the worker, and isRunning stays true while the worker is parked
        // at the gate.
        QVERIFY(!probe.queue.isWorkerThread());
        probe.gate.release();
        probe.queue.waitForIdle();
        QVERIFY(!probe.queue.isRunning());
        QCOMPARE(probe.log(), words("begin 0 1 2 3 drained"));
        QVERIFY(!probe.wrongThread);
        QVERIFY(!probe.abandonedAtGate);
    }

    void workAfterTheEndStartsANewRun()
    {
        Probe probe;
        // Each push onto an idle queue answers NewRun, and the log shows two separate
        // begin-to-drained runs.
        QCOMPARE(probe.queue.push(1), JobQueueBase::Pushed::NewRun);
        probe.queue.waitForIdle();
        QCOMPARE(probe.queue.push(2), JobQueueBase::Pushed::NewRun);
        probe.queue.waitForIdle();
        QCOMPARE(probe.log(), words("begin 1 drained begin 2 drained"));
    }

    // Work pushed as a run ends (from drained(), or from a work item) is taken by the same run.
    void workPushedWhileDrainingIsTakenByTheRun()
    {
        Probe probe;
        bool pushed = false;
        // std::exchange makes onDrained push 9 only on the first drain; otherwise each drain would
        // push again and the run would never end.
        probe.onDrained = [&] {
            if (!std::exchange(pushed, true))
                probe.queue.push(9);
        };
        probe.onItem = [&probe](int item) {
            if (item == 1)
                probe.queue.push(2);
        };
        probe.queue.push(1);
        probe.queue.waitForIdle();
        // Item 2, pushed while 1 runs, is taken before the first drained. Item 9, pushed from
        // drained, continues the same run without a second begin.
        QCOMPARE(probe.log(), words("begin 1 2 drained 9 drained"));
    }

    void cancelWhileIdleDoesNotStopTheNextRun()
    {
        Probe probe;
        // A cancel with nothing running leaves no mark on the next run, and both items are still
        // handled.
        probe.queue.cancel();
        probe.queue.push(QList<int>{1, 2});
        probe.queue.waitForIdle();
        QCOMPARE(probe.log(), words("begin 1 2 drained"));
    }

    void cancelDropsTheQueueAndAnswersTheItemInHand()
    {
        Probe probe;
        QVERIFY(probe.holdAt(0));
        probe.queue.push(QList<int>{1, 2, 3});
        // Cancel drops the three waiting items at once, so queued reads 0 while item 0 is still
        // held at the gate.
        probe.queue.cancel();
        QCOMPARE(probe.queue.queued(), 0);
        probe.gate.release();
        probe.queue.waitForIdle();
        QCOMPARE(probe.log(), words("begin 0 drained"));
        // The worker saw the abandon flag set for the item it was holding, and the flag reads
        // clear again once the run is idle.
        QVERIFY(probe.abandonedAtGate);
        QVERIFY(!probe.queue.abandonFlag()->load());
    }

    void workPushedDuringACancel_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("from the worker thread") << true;
        QTest::newRow("from the pushing thread") << false;
    }

    // Every push gets its answers: work pushed while the cancelled run still finishes its item
    // is done by the same run, announced by resumed(); the cancel still holds for the item in
    // hand.
    void workPushedDuringACancel()
    {
        QFETCH(bool, fromWorker);
        Probe probe;
        // From the worker, onItem for item 0 cancels and pushes 5 and 6, and logs the push answer
        // before 0. That cancel comes after the gate was passed, so the held item was not seen as
        // abandoned.
        if (fromWorker) {
            probe.onItem = [&probe](int item) {
                if (item == 0) {
                    probe.queue.cancel();
                    probe.note(QString::number(static_cast<int>(probe.queue.push(QList<int>{5, 6}))));
                }
            };
        }
        QVERIFY(probe.holdAt(0));
        probe.queue.push(QList<int>{1, 2});
        if (!fromWorker) {
            probe.queue.cancel();
            // From the test thread, cancel drops 1 and 2 while 0 is held, and the push that
            // follows answers QueuedAfterCancel.
            QCOMPARE(probe.queue.push(QList<int>{5, 6}), JobQueueBase::Pushed::QueuedAfterCancel);
        }
        probe.gate.release();
        probe.queue.waitForIdle();
        const QString queuedAfterCancel = QString::number(static_cast<int>(JobQueueBase::Pushed::QueuedAfterCancel));
        // The cancelled run drains after 0. Then resumed announces 5 and 6 in the same run, which
        // drains again with no second begin.
        QStringList expected = words("begin 0 drained resumed 5 6 drained");
        if (fromWorker)
            expected.insert(1, queuedAfterCancel);
        QCOMPARE(probe.log(), expected);
        QCOMPARE(probe.abandonedAtGate.load(), !fromWorker);
    }

    void cancelCutsTheFailurePauseShort()
    {
        Probe probe;
        // A 60-second pause would far exceed the 30-second bound checked below, so the test passes
        // only if cancel ends the wait early.
        probe.queue.setFailurePause(60s);
        QSemaphore pausing;
        std::atomic_bool paused{true};
        QElapsedTimer clock;
        probe.onItem = [&](int) {
            // pausing tells the test that item 1 has started. The stored result must be false,
            // since a cancelled pause reports that it did not complete.
            pausing.release();
            paused = probe.queue.pauseAfterFailure();
        };
        clock.start();
        probe.queue.push(QList<int>{1, 2});
        QVERIFY(pausing.tryAcquire(1, kWaitMs));
        QThread::msleep(20); // most likely inside the wait now; a cancel before it counts too
        probe.queue.cancel();
        probe.queue.waitForIdle();
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY(!paused);
        // The cancel dropped item 2, so only item 1 appears in the log.
        QCOMPARE(probe.log(), words("begin 1 drained"));
    }

    void failurePauseHoldsTheRun()
    {
        Probe probe;
        // An 80 ms pause after item 1 returns true when nothing cancels it, and the elapsed time
        // shows the run waited before item 2.
        probe.queue.setFailurePause(80ms);
        std::atomic_bool paused{false};
        probe.onItem = [&](int item) {
            if (item == 1)
                paused = probe.queue.pauseAfterFailure();
        };
        QElapsedTimer clock;
        clock.start();
        probe.queue.push(QList<int>{1, 2});
        probe.queue.waitForIdle();
        QVERIFY(paused);
        QVERIFY(clock.elapsed() >= 80);
        QCOMPARE(probe.log(), words("begin 1 2 drained"));
    }

    // Pushes from several threads at once: every item is handled once, each producer's items
    // in its own order, one at a time on the worker thread.
    void manyProducers()
    {
        constexpr int kProducers = 4;
        constexpr int kItems = 300;
        Probe probe;
        QList<QFuture<void>> producers;
        QSemaphore start;
        for (int p = 0; p < kProducers; ++p) {
            producers.append(QtConcurrent::run([&probe, &start, p] {
                start.acquire();
                for (int n = 0; n < kItems; ++n) {
                    // Each producer pushes 100 batches of three numbers, n, n+1 and n+2 for each n
                    // divisible by 3, which covers 0 to 299 once. Producer p adds p*1000, so
                    // producer 2 starts with 2000, 2001, 2002.
                    if (n % 3 == 0)
                        probe.queue.push(QList<int>{p * 1000 + n, p * 1000 + n + 1, p * 1000 + n + 2});
                }
            }));
        }
        // All producers block on start and are released together so that their pushes overlap.
        start.release(kProducers);
        for (QFuture<void> &producer : producers)
            producer.waitForFinished();
        probe.queue.waitForIdle();
        QVector<int> next(kProducers, 0);
        int handled = 0;
        for (const QString &event : probe.log()) {
            bool isItem = false;
            // Non-number events such as begin are skipped. For item 2005, 2005/1000 picks producer
            // 2, and 2005%1000 must equal its next expected value 5, so each producer's items
            // arrive in order with none missing or repeated.
            const int item = event.toInt(&isItem);
            if (!isItem)
                continue;
            ++handled;
            QCOMPARE(item % 1000, next[item / 1000]);
            ++next[item / 1000];
        }
        // 300 items for each of 4 producers makes 1200 items in all.
        QCOMPARE(handled, kProducers * kItems);
        QVERIFY(!probe.overlapped);
        QVERIFY(!probe.wrongThread);
    }

    void newestOnlyKeepsTheLatestWaitingItem()
    {
        // In NewestOnly order each push replaces the waiting item. After 1 to 5 and then the list
        // 7, 8, only 8 waits, because a list push keeps only its last element.
        Probe probe(JobQueue<int>::Order::NewestOnly);
        QVERIFY(probe.holdAt(0));
        for (int n = 1; n <= 5; ++n)
            probe.queue.push(n);
        probe.queue.push(QList<int>{7, 8});
        QCOMPARE(probe.queue.queued(), 1);
        probe.gate.release();
        probe.queue.waitForIdle();
        QCOMPARE(probe.log(), words("begin 0 8 drained"));
    }

    // A queue destroyed while a run is in progress waits for it.
    void destructionWaitsForTheRun()
    {
        // onItem sleeps 30 ms so the run is still busy when reset runs ~Probe. ~Probe waits for
        // idle before the queue is destroyed, so finished must already be true.
        auto probe = std::make_unique<Probe>();
        std::atomic_bool finished{false};
        probe->onItem = [&finished](int) {
            QThread::msleep(30);
            finished = true;
        };
        probe->queue.push(1);
        probe.reset();
        QVERIFY(finished);
    }
};

QTEST_GUILESS_MAIN(TestJobQueue)
#include "tst_jobqueue.moc"
