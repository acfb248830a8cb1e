#include "model/filehelper.h"

#include "base/utils.h"
#include "base/vlog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutexLocker>
#include <QPair>
#include <QRecursiveMutex>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFailurePauseMs = 2000;
constexpr qint64 kCopyChunk = 1 << 20;

// One kind of work. The mutex is recursive because a receiver connected directly to a
// signal runs on the worker thread while the reporter is held, and may queue more work.
// One queued entry and the instance that queued it. The queuer hears about its entry even
// when another instance's run does the work, so no caller waits for an answer that only
// went elsewhere.
template <typename Entry>
struct Job
{
    Entry entry;
    FileHelper *requester = nullptr;
};

template <typename Entry>
struct WorkQueue
{
    QRecursiveMutex mutex;
    QList<Job<Entry>> entries;
    QSet<const FileHelper *> live; // instances that queued work and still exist
    bool running = false;
    std::atomic_bool cancel{false};
    FileHelper *reporter = nullptr; // the instance that started the run; null once it is gone

    // Work queued after a cancel while the cancelled run still finishes its current entry.
    // Dropping it with the cancelled entries would leave its caller waiting for answers
    // forever, so it gets a run of its own as soon as the cancelled one stops.
    bool restart = false;
    FileHelper *nextReporter = nullptr;
};

using PathPair = QPair<QString, QString>;

// Every removal keeps its own trash choice: removals queued by different callers can share a
// run, and a file meant for the trash must never be deleted for good.
struct RemoveEntry
{
    QString path;
    bool toTrash = true;
};

struct Queues
{
    WorkQueue<PathPair> rename;
    WorkQueue<PathPair> copy;
    WorkQueue<RemoveEntry> remove;
};

Queues &queues()
{
    // Never freed: a pool thread may still finish its entry while static objects are destroyed.
    static Queues *q = new Queues;
    return *q;
}

// Sends a signal through the run's reporter and, when another instance queued the entry,
// through that one too. The lock keeps both alive while they emit: their destructors take
// the same lock to detach themselves.
template <typename Entry, typename Emit>
void report(WorkQueue<Entry> &q, Emit emitSignal, FileHelper *requester = nullptr)
{
    QMutexLocker lock(&q.mutex);
    if (q.reporter)
        emitSignal(q.reporter);
    if (requester && requester != q.reporter && q.live.contains(requester))
        emitSignal(requester);
}

// The pause after a failure; a cancel cuts it short so a dying run never holds things up.
template <typename Entry>
void pauseAfterFailure(const WorkQueue<Entry> &q)
{
    const QDeadlineTimer deadline(kFailurePauseMs);
    while (!deadline.hasExpired() && !q.cancel)
        QThread::msleep(20);
}

enum class Next { Entry, End, NewRun };

// Takes the next entry, or ends the run. The emptiness test and the reset share one lock, so
// an entry queued while the run ends is either taken here or starts a new run.
template <typename Entry>
Next takeNext(WorkQueue<Entry> &q, Job<Entry> &job)
{
    QMutexLocker lock(&q.mutex);
    if (q.cancel) {
        q.cancel = false;
        if (q.restart) {
            q.restart = false;
            q.reporter = q.nextReporter;
            return Next::NewRun;
        }
        q.entries.clear();
    }
    if (q.entries.isEmpty()) {
        q.running = false;
        q.reporter = nullptr;
        return Next::End;
    }
    job = q.entries.takeFirst();
    return Next::Entry;
}

// One run: the started signal, then the entries until the queue is empty or cancelled; work
// queued after a cancel opens a new run with a started signal of its own.
template <typename Entry, typename Started, typename Work>
void runWorker(WorkQueue<Entry> &q, Started started, Work work)
{
    report(q, started);
    Job<Entry> job;
    for (Next next; (next = takeNext(q, job)) != Next::End;) {
        if (next == Next::NewRun)
            report(q, started);
        else
            work(job.entry, job.requester);
    }
}

template <typename Entry, typename Run>
void enqueue(WorkQueue<Entry> &q, FileHelper *self, const QList<Entry> &entries, Run run)
{
    QMutexLocker lock(&q.mutex);
    for (const Entry &entry : entries)
        q.entries.append(Job<Entry>{entry, self});
    q.live.insert(self);
    if (q.running) {
        if (q.cancel && !q.restart) {
            q.restart = true;
            q.nextReporter = self;
        }
        return;
    }
    q.running = true;
    q.cancel = false;
    q.reporter = self;
    QtConcurrent::run(QThreadPool::globalInstance(), run);
}

template <typename Entry>
void stopRun(WorkQueue<Entry> &q)
{
    q.cancel = true;
    q.entries.clear(); // entries dropped by a cancel get no signal
    q.restart = false;
}

template <typename Entry>
void requestCancel(WorkQueue<Entry> &q)
{
    // Only a run can be cancelled; a flag left over from an idle moment would kill the next one.
    QMutexLocker lock(&q.mutex);
    if (q.running)
        stopRun(q);
}

template <typename Entry>
void detach(WorkQueue<Entry> &q, const FileHelper *self)
{
    QMutexLocker lock(&q.mutex);
    q.live.remove(self);
    if (q.restart && q.nextReporter == self)
        q.nextReporter = nullptr;
    if (q.reporter != self)
        return;
    q.reporter = nullptr;
    stopRun(q);
}

bool pathTaken(const QString &path)
{
    // lstat, not QFileInfo::exists: a dangling symbolic link still holds the name.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

enum class Publish { Done, Exists, Unsupported, Failed };

// Gives the file at from the name to, failing when to exists. rename(2) itself would replace
// the target, so the kernel is asked to refuse (RENAME_NOREPLACE); filesystems that do not
// know that flag still refuse an existing name in link(2).
Publish moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::Exists;
    if (errno == EXDEV)
        return Publish::Unsupported;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Publish::Failed;

    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return Publish::Exists;
        return (errno == EPERM || errno == ENOTSUP || errno == EMLINK) ? Publish::Unsupported : Publish::Failed;
    }
    if (::unlink(from.constData()) == 0)
        return Publish::Done;
    ::unlink(to.constData()); // the link we just made; the file keeps its old name
    return Publish::Failed;
}

bool copyData(QFile &in, QFile &out)
{
    QByteArray buffer;
    for (;;) {
        buffer = in.read(kCopyChunk);
        if (buffer.isEmpty())
            return in.error() == QFileDevice::NoError && in.atEnd();
        if (out.write(buffer) != buffer.size())
            return false;
    }
}

// Copies source to target without ever replacing target. The data goes to a hidden temporary
// file in the target folder first and gets its final name only when complete, so a failed or
// interrupted copy leaves no partial file under the target name.
bool copyNoReplace(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileDevice::Permissions permissions = in.permissions();
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    QTemporaryFile temp(target.left(slash + 1) + QStringLiteral(".sonnary-copy-XXXXXX"));
    if (temp.open()) {
        const bool written = copyData(in, temp) && temp.flush() && ::fsync(temp.handle()) == 0;
        temp.close();
        if (!written)
            return false;
        temp.setPermissions(permissions);
        const Publish result = moveNoReplace(QFile::encodeName(temp.fileName()), QFile::encodeName(target));
        if (result == Publish::Done)
            temp.setAutoRemove(false);
        if (result != Publish::Unsupported)
            return result == Publish::Done;
    }
    // No temporary file or no way to rename it without replacing: create the target
    // exclusively (O_EXCL) and remove what we wrote if the copy fails half-way.
    in.seek(0);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (copyData(in, out) && out.flush()) {
        out.close();
        out.setPermissions(permissions);
        return true;
    }
    out.close();
    out.remove();
    return false;
}

bool renameNoReplace(const QString &oldPath, const QString &newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    const Publish result = moveNoReplace(QFile::encodeName(oldPath), QFile::encodeName(newPath));
    if (result != Publish::Unsupported)
        return result == Publish::Done;
    // Another filesystem, or one without any atomic no-replace rename: copy, and remove the
    // original only once the copy is complete.
    if (!QFileInfo(oldPath).isFile() || !copyNoReplace(oldPath, newPath))
        return false;
    if (QFile::remove(oldPath))
        return true;
    QFile::remove(newPath);
    return false;
}

} // namespace

class FileHelper::FileHelperImpl
{
public:
    explicit FileHelperImpl(FileHelper *owner) : q(owner) {}

    static void runRename();
    static void runCopy();
    static void runRemove();

    FileHelper *q;
};

void FileHelper::FileHelperImpl::runRename()
{
    auto &queue = queues().rename;
    runWorker(queue, [](FileHelper *r) { emit r->renameStarted(); }, [&queue](const PathPair &pair, FileHelper *requester) {
        const QString target = FileHelper::uniqueFilePath(pair.second);
        const bool ok = renameNoReplace(pair.first, target);
        if (!ok) {
            vlog::info(QStringLiteral("rename failed! - %1 -> %2").arg(pair.first, target));
            pauseAfterFailure(queue);
        }
        report(queue, [&](FileHelper *r) { emit r->renameFinished(pair.first, target, ok); }, requester);
        QThread::msleep(1);
    });
}

void FileHelper::FileHelperImpl::runCopy()
{
    auto &queue = queues().copy;
    runWorker(queue, [](FileHelper *r) { emit r->copyStarted(); }, [&queue](const PathPair &pair, FileHelper *requester) {
        const int slash = pair.second.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash == 0 ? QStringLiteral("/") : pair.second.left(slash);
        if (slash < 0 || !QDir().mkpath(folder)) {
            vlog::info(QStringLiteral("mkpath failed! - %1").arg(folder));
            const QString detail = QStringLiteral("Mkdir error!\n%1").arg(folder);
            report(queue, [&](FileHelper *r) { emit r->copyErrored(MkdirError, detail); }, requester);
            pauseAfterFailure(queue);
            return;
        }
        const QString target = FileHelper::uniqueFilePath(pair.second);
        const bool ok = copyNoReplace(pair.first, target);
        if (!ok)
            vlog::info(QStringLiteral("copy failed! - %1 -> %2").arg(pair.first, target));
        report(queue, [&](FileHelper *r) { emit r->copyFinished(target, ok); }, requester);
        QThread::msleep(1);
    });
}

void FileHelper::FileHelperImpl::runRemove()
{
    auto &queue = queues().remove;
    runWorker(queue, [](FileHelper *r) { emit r->removeStarted(); }, [&queue](const RemoveEntry &removal, FileHelper *requester) {
        const QString &path = removal.path;
        const bool ok = removal.toTrash ? utils::moveToTrash(path) : QFile::remove(path);
        if (!ok)
            pauseAfterFailure(queue);
        report(queue, [&](FileHelper *r) { emit r->removeFinished(path, ok); }, requester);
    });
}

FileHelper::FileHelper(QObject *parent) : QObject(parent), m_impl(std::make_unique<FileHelperImpl>(this))
{
    qRegisterMetaType<FileHelper::ErrorType>("FileHelper::ErrorType");
    qRegisterMetaType<FileHelper::ErrorType>("ErrorType");
}

FileHelper::~FileHelper()
{
    Queues &q = queues();
    detach(q.rename, this);
    detach(q.copy, this);
    detach(q.remove, this);
}

bool FileHelper::rename(const QString &oldPath, const QString &newPath)
{
    return renameNoReplace(oldPath, newPath);
}

void FileHelper::rename(const QStringList &oldPaths, const QStringList &newPaths)
{
    if (oldPaths.isEmpty() || newPaths.isEmpty())
        return;
    QList<PathPair> pairs;
    const int count = std::min(oldPaths.size(), newPaths.size());
    for (int i = 0; i < count; ++i)
        pairs.append(qMakePair(oldPaths.at(i), newPaths.at(i)));
    enqueue(queues().rename, this, pairs, &FileHelperImpl::runRename);
}

void FileHelper::cancelRename()
{
    requestCancel(queues().rename);
}

void FileHelper::copy(const QString &sourcePath, const QString &targetPath)
{
    copy(QStringList{sourcePath}, QStringList{targetPath});
}

void FileHelper::copy(const QStringList &sourcePaths, const QStringList &targetPaths)
{
    if (sourcePaths.isEmpty() || sourcePaths.size() != targetPaths.size())
        return;
    QList<PathPair> pairs;
    for (int i = 0; i < sourcePaths.size(); ++i)
        pairs.append(qMakePair(sourcePaths.at(i), targetPaths.at(i)));
    enqueue(queues().copy, this, pairs, &FileHelperImpl::runCopy);
}

void FileHelper::cancelCopy()
{
    requestCancel(queues().copy);
}

void FileHelper::remove(const QString &path, bool toTrash)
{
    remove(QStringList{path}, toTrash);
}

void FileHelper::remove(const QStringList &paths, bool toTrash)
{
    if (paths.isEmpty())
        return;
    QList<RemoveEntry> removals;
    for (const QString &path : paths)
        removals.append(RemoveEntry{path, toTrash});
    enqueue(queues().remove, this, removals, &FileHelperImpl::runRemove);
}

void FileHelper::cancelRemove()
{
    requestCancel(queues().remove);
}

QString FileHelper::uniqueFilePath(const QString &path)
{
    if (!pathTaken(path))
        return path;
    // The extension is looked for in the file name only: a dot in a folder name must not
    // move the counter, and the file, into another folder.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < slash)
        dot = -1;
    const QString base = dot < 0 ? path : path.left(dot);
    const QString ext = dot < 0 ? QString() : path.mid(dot);
    for (qint64 n = 1;; ++n) {
        // One multi-argument arg(): a "%2" inside the name must stay text.
        const QString candidate = QStringLiteral("%1 - (%2)%3").arg(base, QString::number(n), ext);
        if (!pathTaken(candidate))
            return candidate;
    }
}
