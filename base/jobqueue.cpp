#include "base/jobqueue.h"

#include <QDeadlineTimer>
#include <QThread>

void JobQueueBase::cancel()
{
    QMutexLocker locker(&mutex);
    // A flag left from an idle moment would stop the next run before its first item.
    if (!running)
        return;
    cancelled = true;
    abandon = true;
    clearLocked();
    wake.wakeAll();
}

void JobQueueBase::waitForIdle()
{
    Q_ASSERT(!isWorkerThread());
    QMutexLocker locker(&mutex);
    while (running)
        idle.wait(&mutex);
}

bool JobQueueBase::isRunning() const
{
    QMutexLocker locker(&mutex);
    return running;
}

bool JobQueueBase::isWorkerThread() const
{
    return worker.load() == QThread::currentThread();
}

bool JobQueueBase::pauseAfterFailure()
{
    QMutexLocker locker(&mutex);
    assertWorker();
    const QDeadlineTimer deadline(failurePause);
    while (!cancelled && !deadline.hasExpired())
        wake.wait(&mutex, deadline);
    return !cancelled;
}

void JobQueueBase::setFailurePause(std::chrono::milliseconds pause)
{
    QMutexLocker locker(&mutex);
    failurePause = pause;
}

JobQueueBase::Pushed JobQueueBase::pushedLocked()
{
    if (running)
        return cancelled ? Pushed::QueuedAfterCancel : Pushed::Queued;
    running = true;
    cancelled = false;
    abandon = false;
    return Pushed::NewRun;
}

bool JobQueueBase::mayTakeLocked() const
{
    return !cancelled;
}

JobQueueBase::After JobQueueBase::finishLocked(bool queued)
{
    assertWorker();
    const bool wasCancelled = cancelled;
    cancelled = false;
    abandon = false;
    // A cancel cleared the queue, so what is there now was pushed after it.
    if (queued)
        return wasCancelled ? After::Resumed : After::More;
    // The emptiness test and the end of the run are one step under the lock: a push either
    // lands before it (and this run takes it) or after it (and starts a new run).
    running = false;
    worker = nullptr;
    idle.wakeAll();
    return After::End;
}

void JobQueueBase::enterRun()
{
    QMutexLocker locker(&mutex);
    worker = QThread::currentThread();
}

void JobQueueBase::assertWorker() const
{
    Q_ASSERT(isWorkerThread());
}
