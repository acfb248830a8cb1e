#include "tags/saveguard.h"

#include "tags/audiopayload.h"
#include "tags/boundedstream.h"
#include "tags/parseguard.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tfile.h>

#include <cstdio>
#include <typeinfo>

#include <unistd.h>

namespace kst {

namespace {

struct AudioSignature
{
    bool valid = false;
    int lengthMs = 0;
    int sampleRate = 0;
    int channels = 0;
};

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

bool copyInto(QFile &from, QFile &to)
{
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = from.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (to.write(buffer, n) != n)
            return false;
    }
}

} // namespace

class SaveGuard::SaveGuardImpl
{
public:
    explicit SaveGuardImpl(SaveGuard *owner) : owner(owner) {}

    SaveGuard *owner;
    QString path;
    QString backupPath;
    const std::type_info *fileType = nullptr;
    AudioSignature before;
    AudioPayload payload;
    qint64 sizeBefore = 0;
    qint64 allowance = 0;
    QString problem;
    bool done = false;
    bool keepBackup = false;

    bool makeBackup();
    bool verify();
    bool rewriteInPlace();
    void putBack();
};

bool SaveGuard::SaveGuardImpl::makeBackup()
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(path);
    // Next to the file, so that a last-resort rename stays on the same file system.
    QTemporaryFile backup(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.sonnary-save"));
    backup.setAutoRemove(false);
    if (!backup.open())
        return false;
    const bool copied = copyInto(source, backup) && backup.flush() && backup.size() == source.size()
        && ::fsync(backup.handle()) == 0;
    backupPath = backup.fileName();
    backup.setPermissions(source.permissions());
    backup.close();
    if (!copied) {
        QFile::remove(backupPath);
        backupPath.clear();
        return false;
    }
    return true;
}

bool SaveGuard::SaveGuardImpl::verify()
{
    const qint64 sizeAfter = QFileInfo(path).size();
    if (sizeAfter > sizeBefore + allowance) {
        problem = QStringLiteral("the save grew the file by %1 bytes").arg(sizeAfter - sizeBefore);
        return false;
    }
    if (!ParseGuard::safeToOpen(path)) {
        problem = QStringLiteral("the saved file cannot be parsed safely");
        return false;
    }
    BoundedStream stream(path);
    TagLib::FileRef check(&stream, true, TagLib::AudioProperties::Average);
    if (stream.exceeded() || check.isNull() || !check.file()->isValid()) {
        problem = QStringLiteral("the saved file does not open");
        return false;
    }
    TagLib::File *checked = check.file();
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
    if (payload.status() == AudioPayload::Consistent) {
        const AudioPayload now = AudioPayload::scan(checked, path);
        if (now.status() != AudioPayload::Consistent || now.digest() != payload.digest()) {
            problem = QStringLiteral("the save changed the audio data");
            return false;
        }
    }
    return !stream.exceeded();
}

// Writing the old bytes back into the same file keeps what a rename would lose: hard links,
// owner, extended attributes.
bool SaveGuard::SaveGuardImpl::rewriteInPlace()
{
    QFile backup(backupPath);
    QFile target(path);
    if (!backup.open(QIODevice::ReadOnly) || !target.open(QIODevice::ReadWrite))
        return false;
    return copyInto(backup, target) && target.resize(backup.size()) && target.flush()
        && ::fsync(target.handle()) == 0;
}

void SaveGuard::SaveGuardImpl::putBack()
{
    if (backupPath.isEmpty())
        return;
    if (rewriteInPlace()) {
        QFile::remove(backupPath);
        backupPath.clear();
        return;
    }
    // rename(2) replaces the damaged file in one step and needs no space.
    if (std::rename(QFile::encodeName(backupPath).constData(), QFile::encodeName(path).constData()) == 0) {
        backupPath.clear();
        return;
    }
    // The copy stays where it is: it is the only intact version of the file.
    keepBackup = true;
    problem += QStringLiteral("; the original is kept in ") + backupPath;
}

SaveGuard::SaveGuard(const QString &path, TagLib::File *file) : d(std::make_unique<SaveGuardImpl>(this))
{
    const QFileInfo info(path);
    d->path = info.isSymLink() ? info.canonicalFilePath() : path;
    d->done = true;
    if (d->path.isEmpty() || !QFileInfo(d->path).isFile()) {
        d->problem = QStringLiteral("not a regular file");
        return;
    }
    if (file)
        d->fileType = &typeid(*file);
    d->before = signatureOf(file);
    d->sizeBefore = QFileInfo(d->path).size();
    d->payload = AudioPayload::scan(file, d->path);
    if (d->payload.status() == AudioPayload::Inconsistent) {
        d->problem = QStringLiteral("inconsistent file structure: ") + d->payload.problem();
        return;
    }
    if (!d->makeBackup()) {
        d->problem = QStringLiteral("no copy of the file could be made");
        return;
    }
    d->done = false;
}

SaveGuard::~SaveGuard()
{
    if (!d->done)
        d->putBack();
    if (!d->backupPath.isEmpty() && !d->keepBackup)
        QFile::remove(d->backupPath);
}

bool SaveGuard::isReady() const
{
    return !d->backupPath.isEmpty();
}

void SaveGuard::setGrowthAllowance(qint64 bytes)
{
    d->allowance = bytes;
}

qint64 SaveGuard::maximumSize() const
{
    return d->sizeBefore + d->allowance;
}

bool SaveGuard::commit(const std::function<QString()> &check)
{
    d->done = true;
    if (d->verify()) {
        const QString problem = check ? check() : QString();
        if (problem.isEmpty())
            return true;
        d->problem = problem;
    }
    d->putBack();
    return false;
}

void SaveGuard::restore()
{
    d->done = true;
    d->putBack();
    if (d->problem.isEmpty())
        d->problem = QStringLiteral("TagLib reported the save as failed");
}

QString SaveGuard::problem() const
{
    return d->problem;
}

} // namespace kst
