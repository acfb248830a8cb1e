#include "tags/savejournal.h"

#include "tags/filesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

namespace {

const char recordMagic[] = "sonnary-save 1";
const QString recordSuffix = QStringLiteral(".journal");
const QString partSuffix = QStringLiteral(".part");
const QString backupSuffix = QStringLiteral(".backup");

QMutex folderMutex;
QString &folderSetting()
{
    static QString folder;
    return folder;
}

// A backup's record, one item a line: the magic, "backup", the music file and the backup
// (paths in hex: they are bytes, newlines included), the music file's device, inode and size,
// and "end" last, so that a record cut short is known. The shared record of temporaries has
// the magic, "temporaries", then one line per temporary: the music file and the temporary.
struct Record
{
    bool valid = false;
    QByteArray path;  // the music file
    QByteArray other; // the backup
    dev_t device = 0;
    ino_t inode = 0;
};

QByteArray serialize(const Record &r, qint64 size)
{
    QByteArray text = recordMagic;
    text += "\nbackup\n";
    text += r.path.toHex() + '\n';
    text += r.other.toHex() + '\n';
    text += QByteArray::number(quint64(r.device)) + ' ' + QByteArray::number(quint64(r.inode)) + ' '
        + QByteArray::number(size) + '\n';
    text += "end\n";
    return text;
}

Record parse(const QByteArray &text)
{
    Record r;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || lines.at(0) != recordMagic || lines.at(1) != "backup" || lines.at(5) != "end")
        return r;
    const QList<QByteArray> numbers = lines.at(4).split(' ');
    if (numbers.size() != 3)
        return r;
    r.path = QByteArray::fromHex(lines.at(2));
    r.other = QByteArray::fromHex(lines.at(3));
    r.device = dev_t(numbers.at(0).toULongLong());
    r.inode = ino_t(numbers.at(1).toULongLong());
    r.valid = !r.path.isEmpty() && !r.other.isEmpty();
    return r;
}

// Opens name for reading and writing and takes its lock without waiting; -1 when it is gone
// or another process holds it.
int lockRecord(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        // Held by a save in progress, or removed by the save that just ended.
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 64 * 1024)
            return text;
        text.append(buffer, int(n));
    }
}

// Writes the backup back into the music file in place, when the file is still the one saved.
bool putBackInto(const Record &r, QString *why)
{
    struct stat st;
    if (::stat(r.path.constData(), &st) != 0) {
        *why = FileSync::lastError("the file");
        return false;
    }
    if (st.st_dev != r.device || st.st_ino != r.inode) {
        *why = QStringLiteral("the file was replaced since");
        return false;
    }
    const int from = ::open(r.other.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        *why = FileSync::lastError("the copy");
        return false;
    }
    const int to = ::open(r.path.constData(), O_WRONLY | O_CLOEXEC);
    bool ok = to >= 0;
    if (!ok)
        *why = FileSync::lastError("the file");
    ok = ok && FileSync::copyContents(from, to, why) && FileSync::syncFile(to, why);
    if (to >= 0)
        ::close(to);
    ::close(from);
    return ok;
}

} // namespace

class SaveJournal::SaveJournalImpl
{
public:
    bool temporary = false; // a line of the shared record of temporaries
    int fd = -1;
    QByteArray recordName; // the record file, once it is complete
    QByteArray backupName;

    static bool create(SaveJournal &journal, const Record &record, int sourceFd, qint64 size, QString *why);
};

SaveJournal::SaveJournal() : d(std::make_unique<SaveJournalImpl>()) {}

SaveJournal::~SaveJournal()
{
    finish();
}

void SaveJournal::setFolder(const QString &folder)
{
    QMutexLocker locker(&folderMutex);
    folderSetting() = folder;
}

QString SaveJournal::folder()
{
    QMutexLocker locker(&folderMutex);
    if (folderSetting().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sonnary/journal");
    return folderSetting();
}

bool SaveJournal::SaveJournalImpl::create(SaveJournal &journal, const Record &base, int sourceFd, qint64 size,
                                          QString *why)
{
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        *why = QStringLiteral("cannot make the save journal folder %1").arg(dir);
        return false;
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString id = dir + QLatin1Char('/') + QString::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray part = QFile::encodeName(id + partSuffix);
    // The lock is taken before anything else exists under this name: a recovery running
    // meanwhile sees a record it cannot lock and leaves the backup alone.
    journal.d->fd = ::open(part.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (journal.d->fd < 0 || ::flock(journal.d->fd, LOCK_EX) != 0) {
        *why = FileSync::lastError("save journal");
        return false;
    }
    journal.d->recordName = part;
    Record record = base;
    journal.d->backupName = QFile::encodeName(id + backupSuffix);
    record.other = journal.d->backupName;
    const int out = ::open(record.other.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *why = FileSync::lastError("backup");
        return false;
    }
    const bool copied = FileSync::copyContents(sourceFd, out, why) && FileSync::syncFile(out, why);
    ::close(out);
    if (!copied)
        return false;
    const QByteArray text = serialize(record, size);
    if (!FileSync::writeAll(journal.d->fd, text.constData(), text.size(), why) || !FileSync::syncFile(journal.d->fd, why))
        return false;
    const QByteArray name = QFile::encodeName(id + recordSuffix);
    if (::rename(part.constData(), name.constData()) != 0) {
        *why = FileSync::lastError("save journal");
        return false;
    }
    journal.d->recordName = name;
    return FileSync::syncFolder(dir, why);
}

// The temporaries of one process share one record: a line is appended for each before it is
// made, and the record goes when none of them is left. Batches of saves so cost one write a
// file instead of a file of their own.
class TemporaryRecord
{
public:
    bool add(const QByteArray &path, const QByteArray &temporary, QString *why)
    {
        QMutexLocker locker(&mutex);
        if (fd < 0) {
            const QString dir = SaveJournal::folder();
            if (!QDir().mkpath(dir)) {
                *why = QStringLiteral("cannot make the save journal folder %1").arg(dir);
                return false;
            }
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QString id = dir + QLatin1Char('/') + QString::number(QRandomGenerator::global()->generate64(), 16);
            const QByteArray part = QFile::encodeName(id + partSuffix);
            // Locked before it has its final name: a recovery never sees it unlocked.
            fd = ::open(part.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                *why = FileSync::lastError("save journal");
                close();
                return false;
            }
            const QByteArray header = QByteArray(recordMagic) + "\ntemporaries\n";
            name = QFile::encodeName(id + recordSuffix);
            if (!FileSync::writeAll(fd, header.constData(), header.size(), why)
                || ::rename(part.constData(), name.constData()) != 0) {
                if (why->isEmpty())
                    *why = FileSync::lastError("save journal");
                ::unlink(part.constData());
                close();
                return false;
            }
        }
        const QByteArray line = path.toHex() + ' ' + temporary.toHex() + '\n';
        if (!FileSync::writeAll(fd, line.constData(), line.size(), why))
            return false;
        ++pending;
        return true;
    }

    void remove()
    {
        QMutexLocker locker(&mutex);
        if (--pending > 0 || fd < 0)
            return;
        ::unlink(name.constData());
        close();
    }

private:
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        pending = 0;
    }

    QMutex mutex;
    int fd = -1;
    QByteArray name;
    int pending = 0;
};

TemporaryRecord &temporaryRecord()
{
    static TemporaryRecord record;
    return record;
}

std::unique_ptr<SaveJournal> SaveJournal::forTemporary(const QString &temporaryPath, const QString &path,
                                                       QString *why)
{
    if (!temporaryRecord().add(QFile::encodeName(path), QFile::encodeName(temporaryPath), why))
        return nullptr;
    std::unique_ptr<SaveJournal> journal(new SaveJournal);
    journal->d->temporary = true;
    return journal;
}

std::unique_ptr<SaveJournal> SaveJournal::forBackup(const QString &path, int fd, QString *why)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = FileSync::lastError("stat");
        return nullptr;
    }
    std::unique_ptr<SaveJournal> journal(new SaveJournal);
    Record record;
        record.path = QFile::encodeName(path);
    record.device = st.st_dev;
    record.inode = st.st_ino;
    if (!SaveJournalImpl::create(*journal, record, fd, st.st_size, why))
        return nullptr;
    return journal;
}

QString SaveJournal::backupPath() const
{
    return QFile::decodeName(d->backupName);
}

void SaveJournal::finish()
{
    if (d->temporary) {
        d->temporary = false;
        temporaryRecord().remove();
        return;
    }
    if (d->fd < 0)
        return;
    // The record goes first: a backup without its record is only an orphan to remove.
    ::unlink(d->recordName.constData());
    if (!d->backupName.isEmpty())
        ::unlink(d->backupName.constData());
    ::close(d->fd);
    d->fd = -1;
}

SaveJournal::Report SaveJournal::recover()
{
    Report report;
    const QDir dir(folder());
    if (!dir.exists())
        return report;
    const QStringList records = dir.entryList({QLatin1Char('*') + recordSuffix, QLatin1Char('*') + partSuffix},
                                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : records) {
        const QByteArray name = QFile::encodeName(dir.filePath(entry));
        const int fd = lockRecord(name);
        if (fd < 0)
            continue;
        const QByteArray text = readAll(fd);
        const QList<QByteArray> lines = text.split('\n');
        const Record record = parse(text);
        bool done = true;
        if (entry.endsWith(recordSuffix) && lines.size() > 1 && lines.at(0) == recordMagic && lines.at(1) == "temporaries") {
            for (int i = 2; i < lines.size(); ++i) {
                const QList<QByteArray> fields = lines.at(i).split(' ');
                if (fields.size() != 2)
                    continue;
                const QByteArray temporary = QByteArray::fromHex(fields.at(1));
                // Only our own hidden temporaries: a damaged record must not remove a file.
                if (QFileInfo(QFile::decodeName(temporary)).fileName().startsWith(QLatin1String(".sonnary-"))
                    && ::unlink(temporary.constData()) == 0)
                    report.removed.append(QFile::decodeName(QByteArray::fromHex(fields.at(0))));
            }
        } else if (!entry.endsWith(recordSuffix) || !record.valid) {
            // Never completed: the save had not touched the music file yet.
        } else {
            QString why;
            if (putBackInto(record, &why)) {
                report.restored.append(QFile::decodeName(record.path));
            } else {
                // The copy stays with its record: it may be the only intact version.
                done = false;
                report.failed.append(QFile::decodeName(record.path));
                report.failures.append(QStringLiteral("%1: %2; the copy from before the save is kept in %3")
                                           .arg(QFile::decodeName(record.path), why, QFile::decodeName(record.other)));
            }
        }
        if (done) {
            ::unlink(name.constData());
            ::unlink(QFile::encodeName(dir.filePath(QFileInfo(entry).completeBaseName() + backupSuffix)).constData());
        }
        ::close(fd);
    }
    // Backups whose record is gone belong to saves that ended.
    for (const QString &entry : dir.entryList({QLatin1Char('*') + backupSuffix}, QDir::Files | QDir::Hidden)) {
        const QString base = QFileInfo(entry).completeBaseName();
        if (!dir.exists(base + recordSuffix) && !dir.exists(base + partSuffix))
            ::unlink(QFile::encodeName(dir.filePath(entry)).constData());
    }
    return report;
}

QStringList SaveJournal::Report::lines() const
{
    QStringList lines;
    for (const QString &path : restored)
        lines.append(QStringLiteral("Save recovery: put back as it was before an interrupted save: %1").arg(path));
    for (const QString &path : removed)
        lines.append(QStringLiteral("Save recovery: an interrupted save left the file as it was, its temporary copy is removed: %1").arg(path));
    for (const QString &failure : failures)
        lines.append(QStringLiteral("Save recovery failed: %1").arg(failure));
    return lines;
}

} // namespace kst
