#include "tags/savebatch.h"

#include "tags/filesync.h"
#include "tags/savejournal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

namespace {

// From this many files on one file system, one sync of the file system replaces theirs.
constexpr int kFileSystemSyncFiles = 8;

struct Staged
{
    QString temporary;
    QString target;
    int fd = -1;
    SaveBatch::Identity identity;
    std::unique_ptr<SaveJournal> journal;
};

bool sameFile(const SaveBatch::Identity &a, const SaveBatch::Identity &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

bool identityOf(const struct stat &st, SaveBatch::Identity &identity)
{
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Closes the descriptors of replaced files. A replaced file's blocks are freed when its last
// descriptor closes; that costs milliseconds a file where the file system discards freed
// blocks or its journal is busy, nearly all of it waiting, and files freed at the same time
// wait together. So the closes run on a few threads at once rather than one after another
// inside each rename.
void releaseReplaced(const std::vector<int> &fds)
{
    const size_t threads = std::min<size_t>(8, fds.size() / 2);
    if (threads < 2) {
        for (const int fd : fds)
            ::close(fd);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&fds, t, threads] {
            for (size_t i = t; i < fds.size(); i += threads)
                ::close(fds[i]);
        });
    }
    for (std::thread &thread : pool)
        thread.join();
}

} // namespace

class SaveBatch::SaveBatchImpl
{
public:
    std::vector<Staged> staged;
};

SaveBatch::SaveBatch() : d(std::make_unique<SaveBatchImpl>()) {}

SaveBatch::~SaveBatch()
{
    for (Staged &s : d->staged) {
        ::unlink(QFile::encodeName(s.temporary).constData());
        ::close(s.fd);
    }
}

int SaveBatch::size() const
{
    return int(d->staged.size());
}

qint64 SaveBatch::bytes() const
{
    qint64 total = 0;
    for (const Staged &s : d->staged)
        total += s.identity.size;
    return total;
}

bool SaveBatch::contains(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const Staged &s : d->staged) {
        if (s.target == path || s.target == canonical)
            return true;
    }
    return false;
}

void SaveBatch::stage(const QString &temporary, int fd, const QString &target, const Identity &identity,
                      std::unique_ptr<SaveJournal> journal)
{
    Staged s;
    s.temporary = temporary;
    s.target = target;
    s.fd = fd;
    s.identity = identity;
    s.journal = std::move(journal);
    d->staged.push_back(std::move(s));
}

bool SaveBatch::identify(int fd, Identity &identity)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && identityOf(st, identity);
}

QStringList SaveBatch::commit()
{
    std::vector<Staged> staged;
    staged.swap(d->staged);
    QStringList problems;
    for (size_t i = 0; i < staged.size(); ++i)
        problems.append(QString());
    // One sync of each file system for all the temporaries on it: a file system syncs many
    // files in one journal commit and one flush of the disk's cache, where a sync per file
    // costs that round-trip every time. Where it fails, each file is synced alone to learn
    // which one failed.
    // A file system with only a few files of the batch gets a sync of each file instead:
    // syncing the whole file system also waits for everything other programs wrote to it.
    QHash<quint64, int> devices;
    QHash<quint64, int> filesOn;
    for (const Staged &s : staged) {
        devices.insert(s.identity.device, s.fd);
        ++filesOn[s.identity.device];
    }
    QSet<quint64> unsynced;
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        if (filesOn.value(it.key()) < kFileSystemSyncFiles || ::syncfs(it.value()) != 0)
            unsynced.insert(it.key());
    }
    QHash<QString, quint64> folders;
    std::vector<int> replaced;
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        QString why;
        const QByteArray temporary = QFile::encodeName(s.temporary);
        const QByteArray target = QFile::encodeName(s.target);
        // Held open across the rename: the old file is freed when this closes (see above).
        const int old = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat now;
        Identity current;
        const bool stated = old >= 0 ? ::fstat(old, &now) == 0 : ::lstat(target.constData(), &now) == 0;
        if (unsynced.contains(s.identity.device) && !FileSync::syncFile(s.fd, &why)) {
            problems[int(i)] = why;
        } else if (!stated || !S_ISREG(now.st_mode) || !identityOf(now, current) || !sameFile(current, s.identity)) {
            // Someone else wrote the file meanwhile: their change is not overwritten.
            problems[int(i)] = QStringLiteral("the file changed on disk during the save");
        } else if (::rename(temporary.constData(), target.constData()) != 0) {
            problems[int(i)] = FileSync::lastError("rename");
        } else {
            folders.insert(QFileInfo(s.target).absolutePath(), s.identity.device);
        }
        if (!problems.at(int(i)).isEmpty())
            ::unlink(temporary.constData());
        if (old >= 0)
            replaced.push_back(old);
    }
    // The renames reach the disk with their folders: again one sync per file system, or one
    // per folder where that fails.
    QSet<quint64> renamedOn;
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
        renamedOn.insert(it.value());
    unsynced.clear();
    for (const quint64 device : qAsConst(renamedOn)) {
        if (filesOn.value(device) < kFileSystemSyncFiles || ::syncfs(devices.value(device)) != 0)
            unsynced.insert(device);
    }
    releaseReplaced(replaced);
    QHash<QString, QString> folderProblems;
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
        QString why;
        if (unsynced.contains(it.value()) && !FileSync::syncFolder(it.key(), &why))
            folderProblems.insert(it.key(), why);
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        const QString folderProblem = folderProblems.value(QFileInfo(s.target).absolutePath());
        if (problems.at(int(i)).isEmpty() && !folderProblem.isEmpty())
            problems[int(i)] = QStringLiteral("the file was replaced but its folder could not be synced (%1)").arg(folderProblem);
        ::close(s.fd);
        s.fd = -1;
        if (s.journal)
            s.journal->finish();
    }
    return problems;
}

} // namespace kst
