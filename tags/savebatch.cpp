#include "tags/savebatch.h"

#include "tags/filesync.h"
#include "tags/savejournal.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    // Start the write-back of every file at once; the syncs that follow then mostly wait for
    // work already under way (one journal commit of the file system covers many files).
    for (const Staged &s : staged)
        ::sync_file_range(s.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    QSet<QString> folders;
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        QString why;
        const QByteArray temporary = QFile::encodeName(s.temporary);
        const QByteArray target = QFile::encodeName(s.target);
        struct stat now;
        Identity current;
        if (!FileSync::syncFile(s.fd, &why)) {
            problems[int(i)] = why;
        } else if (::stat(target.constData(), &now) != 0 || !identityOf(now, current)
                   || !sameFile(current, s.identity)) {
            // Someone else wrote the file meanwhile: their change is not overwritten.
            problems[int(i)] = QStringLiteral("the file changed on disk during the save");
        } else if (::rename(temporary.constData(), target.constData()) != 0) {
            problems[int(i)] = FileSync::lastError("rename");
        } else {
            folders.insert(QFileInfo(s.target).absolutePath());
        }
        if (!problems.at(int(i)).isEmpty())
            ::unlink(temporary.constData());
        ::close(s.fd);
        s.fd = -1;
    }
    // The renames reach the disk with their folders.
    QHash<QString, QString> folderProblems;
    for (const QString &folder : qAsConst(folders)) {
        QString why;
        if (!FileSync::syncFolder(folder, &why))
            folderProblems.insert(folder, why);
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        const QString folderProblem = folderProblems.value(QFileInfo(s.target).absolutePath());
        if (problems.at(int(i)).isEmpty() && !folderProblem.isEmpty())
            problems[int(i)] = QStringLiteral("the file was replaced but its folder could not be synced (%1)").arg(folderProblem);
        if (s.journal)
            s.journal->finish();
    }
    return problems;
}

} // namespace kst
