/*
 * Wraps one TagLib save of a file in checks and a way back. The constructor records the file's
 * identity, audio properties and audio payload digest. It then copies the file to a hidden
 * temporary in the same folder, or, when that cannot be made or the file has several hard links,
 * keeps a journalled backup so the save can write the file in place. The caller writes to
 * writePath() and then calls commit(). commit() checks the written file against the record and
 * either stages the temporary into a SaveBatch or syncs the file in place. A failed check drops
 * the temporary or puts the backup back, and a guard destroyed before commit() restores.
 */
#include "tags/saveguard.h"

#include "base/pathtext.h"
#include "tags/audiopayload.h"
#include "tags/boundedstream.h"
#include "tags/filesync.h"
#include "tags/parseguard.h"
#include "tags/savebatch.h"
#include "tags/savejournal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tfile.h>

#include <cerrno>
#include <typeinfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kst {

namespace {

// The audio properties compared before and after a save. When valid is false no audio properties
// were read, and verify skips this comparison.
struct AudioSignature
{
    bool valid = false;
    int lengthMs = 0;
    int sampleRate = 0;
    int channels = 0;
};

// A null file, or one without audio properties, gives an invalid signature.
AudioSignature signatureOf(const TagLib::File *file)
{
    AudioSignature s;
    const TagLib::AudioProperties *props = file ? file->audioProperties() : nullptr;
    if (props) {
        s.valid = true;
        s.lengthMs = props->lengthInMilliseconds();
        s.sampleRate = props->sampleRate();
        s.channels = props->channels();
    }
    return s;
}

// A short name, whatever the length of the file's own: a file whose name has the longest
// length the file system allows still gets one. The suffix tells TagLib the kind of file.
QString temporaryName(const QString &folder, const QString &fileName)
{
    // The name is ten random characters from these 36, plus the file's dotted suffix when that
    // suffix is at most 16 encoded bytes. For "song.flac" in "/m" this gives "/m/.sonnary-"
    // followed by ten characters and ".flac".
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = folder + QStringLiteral("/.sonnary-");
    for (int i = 0; i < 10; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    const QString suffix = pathtext::dottedSuffix(fileName);
    if (!suffix.isEmpty() && QFile::encodeName(suffix).size() <= 16)
        name += suffix;
    return name;
}

} // namespace

class SaveGuard::SaveGuardImpl
{
public:
    QString path;       // the file saved (a symbolic link resolved)
    QString temporary;  // the copy TagLib writes into; empty when the file is saved in place
    int temporaryFd = -1;
    SaveBatch::Identity identity;
    std::unique_ptr<SaveJournal> journal;
    bool ready = false;
    // The concrete TagLib class of the file before the save, which verify compares with the class
    // of the file reopened after it. Null when no file was given, and then that check is skipped.
    const std::type_info *fileType = nullptr;
    AudioSignature before;
    AudioPayload payload;
    qint64 sizeBefore = 0;
    // verify rejects a written file larger than sizeBefore plus this allowance.
    qint64 allowance = 0;
    QString problem;
    // True until the constructor has set up a save, and again after commit() or restore(). The
    // destructor restores only while it is false.
    bool done = false;

    // Makes the temporary copy; false with inPlaceWhy set when the file is to be saved in
    // place instead, false with problem set when it is not to be saved at all.
    bool makeTemporary(int source, QString &inPlaceWhy);
    bool makeBackup(int source);
    bool verify(const QString &written, TagLib::File *opened);
    void dropTemporary();
    void putBack();
};

// Permission errors on creating the file, or a failed copy of owner or attributes, give
// inPlaceWhy. The caller then falls back to a backup, because a renamed copy would lack what could
// not be copied. Any other failure to create or fill the copy sets problem, and the file is not
// saved.
bool SaveGuard::SaveGuardImpl::makeTemporary(int source, QString &inPlaceWhy)
{
    const QFileInfo info(path);
    const QString name = temporaryName(info.absolutePath(), info.fileName());
    QString why;
    // The record comes first: a save killed at any later point leaves nothing that the next
    // start's recovery does not know about. Without a journal folder the save still works.
    journal = SaveJournal::forTemporary(name, path, &why);
    // O_EXCL never opens a file already there. Mode 0600 holds until the owner and attributes are
    // copied over.
    temporaryFd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temporaryFd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            inPlaceWhy = QStringLiteral("no file can be created in the folder");
            return false;
        }
        problem = QStringLiteral("no copy of the file could be made (%1)").arg(FileSync::lastError("create"));
        return false;
    }
    // The name is recorded only after the open succeeds, so dropTemporary unlinks only a file this
    // guard created.
    temporary = name;
    if (!FileSync::copyContents(source, temporaryFd, &why)) {
        problem = QStringLiteral("no copy of the file could be made (%1)").arg(why);
        dropTemporary();
        return false;
    }
    if (!FileSync::copyOwnership(source, temporaryFd, &why) || !FileSync::copyAttributes(source, temporaryFd, &why)) {
        inPlaceWhy = why;
        dropTemporary();
        return false;
    }
    return true;
}

// Without a journal holding a backup there is no in-place save, and problem says why.
bool SaveGuard::SaveGuardImpl::makeBackup(int source)
{
    QString why;
    journal = SaveJournal::forBackup(path, source, &why);
    if (!journal) {
        problem = QStringLiteral("no backup of the file could be made (%1)").arg(why);
        return false;
    }
    return true;
}

// A second call finds both fields cleared and does nothing.
void SaveGuard::SaveGuardImpl::dropTemporary()
{
    if (temporaryFd >= 0) {
        ::close(temporaryFd);
        temporaryFd = -1;
    }
    if (!temporary.isEmpty()) {
        ::unlink(QFile::encodeName(temporary).constData());
        temporary.clear();
        // The temporary's record; a backup's record stays until the backup is put back.
        journal.reset();
    }
}

// The checks run in order: growth, reopening, same concrete class, same length, rate and channels,
// then same audio digest. The first failure sets problem. With sizeBefore 5000000 and allowance
// 65536, a written size of up to 5065536 bytes passes the first check.
bool SaveGuard::SaveGuardImpl::verify(const QString &written, TagLib::File *opened)
{
    const qint64 sizeAfter = QFileInfo(written).size();
    if (sizeAfter > sizeBefore + allowance) {
        problem = QStringLiteral("the save grew the file by %1 bytes").arg(sizeAfter - sizeBefore);
        return false;
    }
    std::unique_ptr<BoundedStream> stream;
    std::unique_ptr<TagLib::FileRef> check;
    if (!opened) {
        if (!ParseGuard::safeToOpen(written)) {
            problem = QStringLiteral("the saved file cannot be parsed safely");
            return false;
        }
        // When the caller gives no opened file, the written file is reopened here under ParseGuard
        // and a BoundedStream. stream is declared before check, so it is destroyed after the
        // FileRef that reads from it.
        stream = std::make_unique<BoundedStream>(written);
        check = std::make_unique<TagLib::FileRef>(stream.get(), true, TagLib::AudioProperties::Average);
        // A stream that hit its bound is treated as a file that does not open.
        if (!stream->exceeded() && !check->isNull())
            opened = check->file();
    }
    if (!opened || !opened->isValid()) {
        problem = QStringLiteral("the saved file does not open");
        return false;
    }
    TagLib::File *checked = opened;
    if (fileType && typeid(*checked) != *fileType) {
        problem = QStringLiteral("the saved file opens as another kind of file");
        return false;
    }
    const AudioSignature after = signatureOf(checked);
    if (before.valid) {
        if (!after.valid || after.lengthMs != before.lengthMs || after.sampleRate != before.sampleRate
            || after.channels != before.channels) {
            problem = QStringLiteral("the saved file has other audio properties");
            return false;
        }
    }
    // The digest is compared only when the original scanned as consistent; other statuses skip
    // this check.
    if (payload.status() == AudioPayload::Consistent) {
        const AudioPayload now = AudioPayload::scan(checked, written);
        if (now.status() != AudioPayload::Consistent || now.digest() != payload.digest()) {
            problem = QStringLiteral("the save changed the audio data");
            return false;
        }
    }
    // A reopened file also fails when its bounded stream was exceeded during the checks above.
    return !stream || !stream->exceeded();
}

// Writing the old bytes back into the same file keeps what a rename would lose: hard links,
// owner, extended attributes.
void SaveGuard::SaveGuardImpl::putBack()
{
    // Only an in-place save has a backup path.
    if (!journal || journal->backupPath().isEmpty())
        return;
    QString why;
    const int from = ::open(QFile::encodeName(journal->backupPath()).constData(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    const bool ok = from >= 0 && to >= 0 && FileSync::copyContents(from, to, &why) && FileSync::syncFile(to, &why);
    if (from >= 0)
        ::close(from);
    if (to >= 0)
        ::close(to);
    // The restored bytes are synced, so the record is ended.
    if (ok) {
        journal.reset();
        return;
    }
    // The backup stays with its record: the next start's recovery tries again.
    problem += QStringLiteral("; the original is kept in ") + journal->backupPath();
    // release() gives up the record without destroying it, so nothing of it is undone here.
    journal.release();
}

// The guard starts as done with problem set, and leaves that state only when a temporary or a
// backup is ready.
SaveGuard::SaveGuard(const QString &path, TagLib::File *file, const SaveBatch::Identity *readAs)
    : d(std::make_unique<SaveGuardImpl>())
{
    const QFileInfo info(path);
    // Resolving the link puts the temporary in the real file's folder, so the rename replaces the
    // target rather than the link.
    d->path = info.isSymLink() ? info.canonicalFilePath() : path;
    d->done = true;
    if (d->path.isEmpty() || !QFileInfo(d->path).isFile()) {
        d->problem = QStringLiteral("not a regular file");
        return;
    }
    if (file)
        d->fileType = &typeid(*file);
    d->before = signatureOf(file);
    d->payload = AudioPayload::scan(file, d->path);
    // Only an inconsistent payload stops the save; the other statuses go on.
    if (d->payload.status() == AudioPayload::Inconsistent) {
        d->problem = QStringLiteral("inconsistent file structure: ") + d->payload.problem();
        return;
    }
    const int source = ::open(QFile::encodeName(d->path).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0 || !SaveBatch::identify(source, d->identity)) {
        d->problem = FileSync::lastError("cannot read the file");
        if (source >= 0)
            ::close(source);
        return;
    }
    // readAs is the identity from when the caller read the file. A mismatch means someone else
    // wrote the file in between.
    if (readAs && !SaveBatch::sameFile(*readAs, d->identity)) {
        d->problem = QStringLiteral("the file changed on disk after it was read");
        ::close(source);
        return;
    }
    d->sizeBefore = d->identity.size;
    struct stat st;
    QString inPlaceWhy;
    // Several hard links force an in-place save, because a rename would split the file from its
    // other names.
    if (::fstat(source, &st) == 0 && st.st_nlink > 1)
        inPlaceWhy = QStringLiteral("the file has several hard links");
    bool ready = inPlaceWhy.isEmpty() && d->makeTemporary(source, inPlaceWhy);
    // The backup is tried only when there is a reason to save in place and makeTemporary set no
    // fatal problem.
    if (!ready && !inPlaceWhy.isEmpty() && d->problem.isEmpty())
        ready = d->makeBackup(source);
    ::close(source);
    if (!ready)
        return;
    d->ready = true;
    d->done = false;
}

// An abandoned save is restored; after a commit this only removes a temporary that is still left.
SaveGuard::~SaveGuard()
{
    if (!d->done)
        restore();
    d->dropTemporary();
}

bool SaveGuard::isReady() const
{
    return d->ready;
}

QString SaveGuard::writePath() const
{
    return d->temporary.isEmpty() ? d->path : d->temporary;
}

bool SaveGuard::inPlace() const
{
    return d->temporary.isEmpty();
}

void SaveGuard::setGrowthAllowance(qint64 bytes)
{
    d->allowance = bytes;
}

qint64 SaveGuard::maximumSize() const
{
    return d->sizeBefore + d->allowance;
}

bool SaveGuard::commit(const std::function<QString(const QString &)> &check, SaveBatch *batch)
{
    return commit(nullptr, check, batch);
}

// A second call, or a call on a guard that never became ready, returns false. A non-empty text
// from check fails the save and becomes problem.
bool SaveGuard::commit(TagLib::File *opened, const std::function<QString(const QString &)> &check, SaveBatch *batch)
{
    if (d->done)
        return false;
    d->done = true;
    const QString written = writePath();
    bool stands = d->verify(written, opened);
    if (stands && check) {
        const QString problem = check(written);
        stands = problem.isEmpty();
        d->problem = problem;
    }
    if (!stands) {
        d->dropTemporary();
        d->putBack();
        return false;
    }
    // The file is synced before the journal is ended, so the backup is not dropped while the new
    // bytes may still be only in memory.
    if (inPlace()) {
        // The new bytes are on disk before the backup goes.
        QString why;
        const int fd = ::open(QFile::encodeName(d->path).constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && FileSync::syncFile(fd, &why);
        if (fd >= 0)
            ::close(fd);
        if (!synced) {
            d->problem = QStringLiteral("the saved file could not be synced (%1)").arg(why);
            d->putBack();
            return false;
        }
        d->journal.reset();
        return true;
    }
    // Staging moves the temporary, descriptor and journal into the batch, so this guard's
    // destructor no longer touches them. With a batch, true means only that the save is staged;
    // the batch's commit() reports the result.
    SaveBatch single;
    SaveBatch &target = batch ? *batch : single;
    target.stage(d->temporary, d->temporaryFd, d->path, d->identity, std::move(d->journal));
    d->temporary.clear();
    d->temporaryFd = -1;
    if (batch)
        return true;
    // The single batch holds one save, so value(0) is its problem, and an empty string means the
    // file was replaced.
    d->problem = single.commit().value(0);
    return d->problem.isEmpty();
}

// Drops the temporary or puts the backup back. problem gets a default text when nothing more
// specific was recorded.
void SaveGuard::restore()
{
    d->done = true;
    d->dropTemporary();
    d->putBack();
    if (d->problem.isEmpty())
        d->problem = QStringLiteral("TagLib reported the save as failed");
}

QString SaveGuard::problem() const
{
    return d->problem;
}

} // namespace kst
