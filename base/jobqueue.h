#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <functional>

class QThread;

// A serial job queue: work items are handled one at a time, in the order they were pushed,
// by one run at a time on Qt's global thread pool. A run starts when work is pushed while no
// run is active and ends when the queue is empty. The rules every user relies on:
//
// Order. Items are handled in push order. One push of a list is one step: no other push can
// land between its items, and a run that is ending either takes all of them or none.
//
// Cancel. cancel() acts only on a run in progress (a cancel while idle does not touch the
// next run). It drops everything queued at once, without answers, raises the abandon flag
// (a job that can give up the item in hand midway watches it; others finish it) and cuts a
// failure pause short. The item in hand always gets its answer, and drained() is called as
// at any other end of the queue.
//
// Work pushed during or after a cancel is never lost: every push gets its answers. While the
// cancelled run still finishes its item, a push queues behind it (push() says
// QueuedAfterCancel); once the cancelled run has drained, the same run goes on with that
// work and calls resumed() first, so a job can announce a new batch. A cancel is never undone
// by a later push: the item in hand is still given up and the pause still cut short. Work
// pushed once the run has ended starts a new run (begin() again).
//
// Failure pause. After an item fails, a job may call pauseAfterFailure(): the run waits
// (2 seconds by default, setFailurePause() changes it) unless a cancel comes, which ends the
// pause at once.
//
// Threads. push() and cancel() may be called from any thread, also from a job's own
// callbacks on the worker thread (a receiver connected directly to a worker's signal).
// The callbacks begin, work, drained and resumed run on the run's pool thread, never two at
// once, and never with the queue's lock held: they may push and cancel. take-side calls
// (pauseAfterFailure) belong to that thread; waitForIdle() must not be called from it, it
// would wait for itself. The queued items belong to the queue's lock; the job's own state,
// touched only by its callbacks, belongs to the run in progress.
class JobQueueBase
{
public:
    enum class Pushed {
        Nothing,           // an empty push: nothing queued, no run started
        NewRun,            // no run was active: one was started for this work
        Queued,            // a run in progress takes it
        QueuedAfterCancel, // a cancelled run takes it once it has drained, after resumed()
    };

    JobQueueBase(const JobQueueBase &) = delete;
    JobQueueBase &operator=(const JobQueueBase &) = delete;

    void cancel();
    // Blocks until no run is active. Any thread but the worker's.
    void waitForIdle();
    bool isRunning() const;
    // True on the pool thread of the run in progress, only during the run.
    bool isWorkerThread() const;

    // The pause after a failed item, for the job's callbacks. Returns false when a cancel cut
    // it short (or came before it).
    bool pauseAfterFailure();
    void setFailurePause(std::chrono::milliseconds pause);

    // Raised by a cancel until the run drains; lives as long as the queue.
    const std::atomic_bool *abandonFlag() const { return &abandon; }

protected:
    JobQueueBase() = default;
    ~JobQueueBase() = default;

    enum class After { End, More, Resumed };

    // With the lock held, right after items were appended.
    Pushed pushedLocked();
    // With the lock held: may the run take the next item?
    bool mayTakeLocked() const;
    // With the lock held, once the run has drained: ends the run when nothing is queued.
    After finishLocked(bool queued);
    void enterRun();
    void assertWorker() const;

    // Drops the queued items; with the lock held.
    virtual void clearLocked() = 0;

    mutable QMutex mutex;

private:
    QWaitCondition idle;
    QWaitCondition wake; // a cancel ends the failure pause
    bool running = false;
    bool cancelled = false;
    std::atomic_bool abandon{false};
    std::atomic<QThread *> worker{nullptr};
    std::chrono::milliseconds failurePause{2000};
};

template <typename T>
class JobQueue : public JobQueueBase
{
public:
    // How a push treats items still waiting.
    enum class Order {
        Fifo,       // every item is handled
        NewestOnly, // a push replaces what still waits (the item in hand is still handled)
    };

    // What a run does; every callback runs on the worker thread, any may be empty.
    struct Job
    {
        std::function<void()> begin;         // a run starts
        std::function<void(const T &)> work; // one item
        std::function<void()> drained;       // the queue ran dry or was cancelled
        std::function<void()> resumed;       // work pushed after a cancel follows
    };

    explicit JobQueue(Job work, Order pushOrder = Order::Fifo) : job(std::move(work)), order(pushOrder) {}
    // Waits for the run in progress; cancel first to cut it short.
    ~JobQueue() { waitForIdle(); }

    Pushed push(const T &value)
    {
        QList<T> values;
        values.append(value);
        return push(values);
    }
    Pushed push(const QList<T> &values)
    {
        if (values.isEmpty())
            return Pushed::Nothing;
        Pushed pushed;
        {
            QMutexLocker locker(&mutex);
            if (order == Order::NewestOnly) {
                queue.clear();
                queue.append(values.last());
            } else {
                queue.append(values);
            }
            pushed = pushedLocked();
        }
        if (pushed == Pushed::NewRun)
            QThreadPool::globalInstance()->start([this] { run(); });
        return pushed;
    }

    // The items waiting, not counting the one in hand.
    int queued() const
    {
        QMutexLocker locker(&mutex);
        return queue.size();
    }

private:
    void run()
    {
        enterRun();
        call(job.begin);
        for (;;) {
            T item;
            while (take(item)) {
                if (job.work)
                    job.work(item);
            }
            call(job.drained);
            After after;
            {
                QMutexLocker locker(&mutex);
                after = finishLocked(!queue.isEmpty());
            }
            // Ended: the queue may already run again on another thread; nothing here is touched.
            if (after == After::End)
                return;
            if (after == After::Resumed)
                call(job.resumed);
        }
    }

    bool take(T &item)
    {
        QMutexLocker locker(&mutex);
        assertWorker();
        if (!mayTakeLocked() || queue.isEmpty())
            return false;
        item = queue.takeFirst();
        return true;
    }

    static void call(const std::function<void()> &callback)
    {
        if (callback)
            callback();
    }

    void clearLocked() override { queue.clear(); }

    const Job job;
    const Order order;
    QList<T> queue; // the lock's
};
