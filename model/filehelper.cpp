#include "model/filehelper.h"

#include "base/jobqueue.h"
#include "base/pathtext.h"
#include "base/utils.h"
#include "base/vlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutexLocker>
#include <QPair>
#include <QRecursiveMutex>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pause after a failed entry; a cancel cuts it short.
constexpr std::chrono::milliseconds kFailurePause{2000};
constexpr qint64 kCopyChunk = 1 << 20;

// One queued entry and the instance that queued it. The queuer hears about its entry even
// when another instance's run does the work, so no caller waits for an answer that only
// went elsewhere.
template <typename Entry>
struct Job
{
    Entry entry;
    FileHelper *requester = nullptr;
};

// One kind of work: its job queue (shared by every instance) and whom its runs report to.
// The lock is recursive because a receiver connected directly to a signal runs on the worker
// thread while the reporter is held, and may queue or cancel more work. The order is always
// this lock, then the queue's own: the queue calls back without its lock held.
template <typename Entry>
class Channel
{
public:
    using Started = void (*)(FileHelper *);
    using Work = void (*)(Channel &, const Entry &, FileHelper *);

    Channel(Started started, Work work)
        : queue(typename JobQueue<Job<Entry>>::Job{
              [this, started] { report([started](FileHelper *r) { started(r); }); },
              [this, work](const Job<Entry> &job) { work(*this, job.entry, job.requester); }, nullptr,
              [this, started] { resume(started); }})
    {
        queue.setFailurePause(kFailurePause);
    }

    // Sends a signal through the run's reporter and, when another instance queued the entry,
    // through that one too. The lock keeps both alive while they emit: their destructors take
    // the same lock to detach themselves.
    template <typename Emit>
    void report(Emit emitSignal, FileHelper *requester = nullptr)
    {
        QMutexLocker lock(&mutex);
        if (reporter)
            emitSignal(reporter);
        if (requester && requester != reporter && live.contains(requester))
            emitSignal(requester);
    }

    void enqueue(FileHelper *self, const QList<Entry> &entries)
    {
        QList<Job<Entry>> jobs;
        jobs.reserve(entries.size());
        for (const Entry &entry : entries)
            jobs.append(Job<Entry>{entry, self});
        QMutexLocker lock(&mutex);
        live.insert(self);
        switch (queue.push(jobs)) {
        case JobQueueBase::Pushed::NewRun:
            // Set before the run can report: its started signal waits for this lock.
            reporter = self;
            break;
        case JobQueueBase::Pushed::QueuedAfterCancel:
            // The cancelled run goes on with this work once it has stopped, as a new batch
            // with a started signal of its own, reported through the first caller after the
            // cancel.
            if (!restart) {
                restart = true;
                nextReporter = self;
            }
            break;
        default:
            break;
        }
    }

    void cancel()
    {
        QMutexLocker lock(&mutex);
        queue.cancel(); // entries dropped by a cancel get no signal
        restart = false;
    }

    void detach(const FileHelper *self)
    {
        QMutexLocker lock(&mutex);
        live.remove(self);
        if (restart && nextReporter == self)
            nextReporter = nullptr;
        if (reporter != self)
            return;
        reporter = nullptr;
        queue.cancel();
        restart = false;
    }

    // The pause after a failure; a cancel cuts it short so a dying run never holds things up.
    void pauseAfterFailure() { queue.pauseAfterFailure(); }

private:
    void resume(Started started)
    {
        QMutexLocker lock(&mutex);
        reporter = nextReporter;
        nextReporter = nullptr;
        restart = false;
        report([started](FileHelper *r) { started(r); });
    }

    QRecursiveMutex mutex;
    QSet<const FileHelper *> live; // instances that queued work and still exist
    // The instance whose work started the run; null once it is gone. Left in place when the
    // run ends: the next run sets its own before it reports anything.
    FileHelper *reporter = nullptr;
    bool restart = false;
    FileHelper *nextReporter = nullptr;
    JobQueue<Job<Entry>> queue;
};

using PathPair = QPair<QString, QString>;

// Every removal keeps its own trash choice: removals queued by different callers can share a
// run, and a file meant for the trash must never be deleted for good.
struct RemoveEntry
{
    QString path;
    bool toTrash = true;
};

void renameOne(Channel<PathPair> &channel, const PathPair &pair, FileHelper *requester);
void copyOne(Channel<PathPair> &channel, const PathPair &pair, FileHelper *requester);
void removeOne(Channel<RemoveEntry> &channel, const RemoveEntry &removal, FileHelper *requester);

struct Queues
{
    Channel<PathPair> rename{[](FileHelper *r) { emit r->renameStarted(); }, &renameOne};
    Channel<PathPair> copy{[](FileHelper *r) { emit r->copyStarted(); }, &copyOne};
    Channel<RemoveEntry> remove{[](FileHelper *r) { emit r->removeStarted(); }, &removeOne};
};

Queues &queues()
{
    // Never freed: a pool thread may still finish its entry while static objects are destroyed.
    static Queues *q = new Queues;
    return *q;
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


void renameOne(Channel<PathPair> &channel, const PathPair &pair, FileHelper *requester)
{
    const QString target = FileHelper::uniqueFilePath(pair.second);
    const bool ok = renameNoReplace(pair.first, target);
    if (!ok) {
        vlog::info(QStringLiteral("rename failed! - %1 -> %2").arg(pair.first, target));
        channel.pauseAfterFailure();
    }
    channel.report([&](FileHelper *r) { emit r->renameFinished(pair.first, target, ok); }, requester);
    QThread::msleep(1);
}

void copyOne(Channel<PathPair> &channel, const PathPair &pair, FileHelper *requester)
{
    const int slash = pair.second.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash == 0 ? QStringLiteral("/") : pair.second.left(slash);
    if (slash < 0 || !QDir().mkpath(folder)) {
        vlog::info(QStringLiteral("mkpath failed! - %1").arg(folder));
        const QString detail = QStringLiteral("Mkdir error!\n%1").arg(folder);
        channel.report([&](FileHelper *r) { emit r->copyErrored(FileHelper::MkdirError, detail); }, requester);
        channel.pauseAfterFailure();
        return;
    }
    const QString target = FileHelper::uniqueFilePath(pair.second);
    const bool ok = copyNoReplace(pair.first, target);
    if (!ok)
        vlog::info(QStringLiteral("copy failed! - %1 -> %2").arg(pair.first, target));
    channel.report([&](FileHelper *r) { emit r->copyFinished(target, ok); }, requester);
    QThread::msleep(1);
}

void removeOne(Channel<RemoveEntry> &channel, const RemoveEntry &removal, FileHelper *requester)
{
    const QString &path = removal.path;
    const bool ok = removal.toTrash ? utils::moveToTrash(path) : QFile::remove(path);
    if (!ok)
        channel.pauseAfterFailure();
    channel.report([&](FileHelper *r) { emit r->removeFinished(path, ok); }, requester);
}

} // namespace

FileHelper::FileHelper(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<FileHelper::ErrorType>("FileHelper::ErrorType");
    qRegisterMetaType<FileHelper::ErrorType>("ErrorType");
}

FileHelper::~FileHelper()
{
    Queues &q = queues();
    q.rename.detach(this);
    q.copy.detach(this);
    q.remove.detach(this);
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
    queues().rename.enqueue(this, pairs);
}

void FileHelper::cancelRename()
{
    queues().rename.cancel();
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
    queues().copy.enqueue(this, pairs);
}

void FileHelper::cancelCopy()
{
    queues().copy.cancel();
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
    queues().remove.enqueue(this, removals);
}

void FileHelper::cancelRemove()
{
    queues().remove.cancel();
}

QString FileHelper::uniqueFilePath(const QString &path)
{
    if (!pathTaken(path))
        return path;
    // The extension is looked for in the file name only: a dot in a folder name must not
    // move the counter, and the file, into another folder.
    const QString ext = pathtext::dottedSuffix(path);
    const QString base = path.left(path.size() - ext.size());
    for (qint64 n = 1;; ++n) {
        // One multi-argument arg(): a "%2" inside the name must stay text.
        const QString candidate = QStringLiteral("%1 - (%2)%3").arg(base, QString::number(n), ext);
        if (!pathTaken(candidate))
            return candidate;
    }
}
