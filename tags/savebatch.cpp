#include "tags/savebatch.h"

#include "tags/filesync.h"
#include "tags/savejournal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <thread>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

namespace {

struct Staged
{
    QString temporary;
    QString target;
    int fd = -1;
    SaveBatch::Identity identity;
    std::unique_ptr<SaveJournal> journal;
};

bool identityOf(const struct stat &st, SaveBatch::Identity &identity)
{
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.statusChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Runs work(i) for i below count on a few threads at once. For the waits of a batch: syncing
// and freeing files is nearly all waiting for the disk and the file system's journal, and
// files that wait at the same time share that wait (one journal commit, one flush of the
// disk's cache for all of them), where one after another each pays it in full.
void inParallel(size_t count, const std::function<void(size_t)> &work)
{
    const size_t threads = std::min<size_t>(8, count);
    if (threads < 2) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&work, t, threads, count] {
            for (size_t i = t; i < count; i += threads)
                work(i);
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

bool SaveBatch::identify(const QString &path, Identity &identity)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && identityOf(st, identity);
}

bool SaveBatch::sameFile(const Identity &a, const Identity &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs
        && a.statusChangedNs == b.statusChangedNs;
}

QStringList SaveBatch::commit()
{
    std::vector<Staged> staged;
    staged.swap(d->staged);
    QStringList problems;
    for (size_t i = 0; i < staged.size(); ++i)
        problems.append(QString());
    // The write-back of every temporary starts at once, then they are synced side by side.
    for (const Staged &s : staged)
        ::sync_file_range(s.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    std::vector<QString> syncProblems(staged.size());
    inParallel(staged.size(), [&](size_t i) { FileSync::syncFile(staged[i].fd, &syncProblems[i]); });

    QStringList folders;
    std::vector<int> replaced;
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        const QByteArray temporary = QFile::encodeName(s.temporary);
        const QByteArray target = QFile::encodeName(s.target);
        // Held open across the rename: the old file is freed when this closes, and its
        // blocks are freed (with a discard, on some file systems) in parallel below.
        const int old = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat now;
        Identity current;
        const bool stated = old >= 0 ? ::fstat(old, &now) == 0 : ::lstat(target.constData(), &now) == 0;
        if (!syncProblems[i].isEmpty()) {
            problems[int(i)] = syncProblems[i];
        } else if (!stated || !S_ISREG(now.st_mode) || !identityOf(now, current) || !sameFile(current, s.identity)) {
            // Someone else wrote the file meanwhile: their change is not overwritten.
            problems[int(i)] = QStringLiteral("the file changed on disk during the save");
        } else if (::rename(temporary.constData(), target.constData()) != 0) {
            problems[int(i)] = FileSync::lastError("rename");
        } else {
            folders.append(QFileInfo(s.target).absolutePath());
        }
        if (!problems.at(int(i)).isEmpty())
            ::unlink(temporary.constData());
        if (old >= 0)
            replaced.push_back(old);
    }
    // The renames reach the disk with their folders.
    folders.removeDuplicates();
    std::vector<QString> folderProblems(size_t(folders.size()));
    inParallel(folderProblems.size(), [&](size_t i) { FileSync::syncFolder(folders.at(int(i)), &folderProblems[i]); });
    inParallel(replaced.size(), [&](size_t i) { ::close(replaced[i]); });
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        const int folder = folders.indexOf(QFileInfo(s.target).absolutePath());
        if (problems.at(int(i)).isEmpty() && folder >= 0 && !folderProblems[size_t(folder)].isEmpty())
            problems[int(i)] = QStringLiteral("the file was replaced but its folder could not be synced (%1)")
                                   .arg(folderProblems[size_t(folder)]);
        ::close(s.fd);
        s.fd = -1;
        if (s.journal)
            s.journal->finish();
    }
    return problems;
}

} // namespace kst
