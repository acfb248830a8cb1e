#include "model/coverthumbnailpass.h"

#include "base/utils.h"
#include "model/covercache.h"

#include <QFile>

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

class CoverThumbnailPass::CoverThumbnailPassImpl
{
public:
    void run();
    void startThread(); // under the mutex

    mutable QMutex mutex;
    QWaitCondition wake;
    QWaitCondition idle;
    QQueue<QString> queue;
    // The wanted files with their size; a file taken off the list leaves this but stays in the
    // queue, where it is skipped: a removal costs the same with 10 or 100,000 files queued.
    QHash<QString, QSize> wanted;
    // Cache pictures to delete, before any further picture is made.
    QStringList discarded;
    QThread *thread = nullptr;
    bool busy = false;
    bool stopping = false;
    int made = 0;
};

void CoverThumbnailPass::CoverThumbnailPassImpl::run()
{
    // The lowest niceness: the pass gets a core only when nobody else wants it. Not
    // SCHED_IDLE (QThread::IdlePriority): a thread of that class can wait for seconds on a
    // busy machine, and the GUI thread may wait for it on the mutex.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    QMutexLocker locker(&mutex);
    while (!stopping) {
        if (!discarded.isEmpty()) {
            const QStringList paths = std::exchange(discarded, QStringList());
            busy = true;
            locker.unlock();
            for (const QString &path : paths)
                ::unlink(QFile::encodeName(utils::getLocalCoverFileName(path)).constData());
            locker.relock();
            busy = false;
            continue;
        }
        if (queue.isEmpty()) {
            idle.wakeAll();
            wake.wait(&mutex);
            continue;
        }
        const QString path = queue.dequeue();
        const auto found = wanted.constFind(path);
        if (found == wanted.constEnd())
            continue;
        const QSize size = found.value();
        wanted.erase(found);
        busy = true;
        locker.unlock();
        const bool madeOne = !CoverCache::make(path, size).isNull();
        locker.relock();
        busy = false;
        made += madeOne ? 1 : 0;
    }
    idle.wakeAll();
}

CoverThumbnailPass::CoverThumbnailPass() : d(std::make_unique<CoverThumbnailPassImpl>()) {}

CoverThumbnailPass::~CoverThumbnailPass()
{
    stop();
}

void CoverThumbnailPass::add(const QStringList &musicPaths, const QSize &size)
{
    if (musicPaths.isEmpty())
        return;
    QMutexLocker locker(&d->mutex);
    if (d->stopping)
        return;
    for (const QString &path : musicPaths) {
        if (!d->wanted.contains(path))
            d->queue.enqueue(path);
        d->wanted.insert(path, size);
    }
    d->startThread();
}

void CoverThumbnailPass::CoverThumbnailPassImpl::startThread()
{
    if (!thread) {
        thread = QThread::create([this] { run(); });
        thread->setObjectName(QStringLiteral("cover thumbnails"));
        thread->start();
    }
    wake.wakeAll();
}

void CoverThumbnailPass::forget(const QStringList &musicPaths)
{
    QMutexLocker locker(&d->mutex);
    if (d->wanted.isEmpty())
        return;
    for (const QString &path : musicPaths)
        d->wanted.remove(path);
}

void CoverThumbnailPass::forgetAll()
{
    QMutexLocker locker(&d->mutex);
    d->wanted.clear();
    d->queue.clear();
}

void CoverThumbnailPass::discard(const QStringList &musicPaths)
{
    if (musicPaths.isEmpty())
        return;
    QMutexLocker locker(&d->mutex);
    if (d->stopping)
        return;
    for (const QString &path : musicPaths)
        d->wanted.remove(path);
    d->discarded += musicPaths;
    d->startThread();
}

void CoverThumbnailPass::stop()
{
    QThread *thread = nullptr;
    {
        QMutexLocker locker(&d->mutex);
        d->stopping = true;
        d->queue.clear();
        d->wanted.clear();
        d->wake.wakeAll();
        thread = d->thread;
        d->thread = nullptr;
    }
    if (thread) {
        thread->wait();
        delete thread;
    }
    // Deletions still pending are done here: a picture left behind would show at the next
    // listing of the file.
    QStringList paths;
    {
        QMutexLocker locker(&d->mutex);
        paths = std::exchange(d->discarded, QStringList());
    }
    for (const QString &path : paths)
        ::unlink(QFile::encodeName(utils::getLocalCoverFileName(path)).constData());
}

void CoverThumbnailPass::waitForIdle()
{
    QMutexLocker locker(&d->mutex);
    while (d->thread && (d->busy || !d->queue.isEmpty() || !d->discarded.isEmpty()))
        d->idle.wait(&d->mutex);
}

int CoverThumbnailPass::madeCount() const
{
    QMutexLocker locker(&d->mutex);
    return d->made;
}
