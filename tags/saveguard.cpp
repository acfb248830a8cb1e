#include "tags/saveguard.h"

#include "tags/tagstring.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tfile.h>

#include <cstdio>
#include <typeinfo>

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
    bool done = false;

    bool makeBackup();
    bool verify() const;
    void putBack();
};

bool SaveGuard::SaveGuardImpl::makeBackup()
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(path);
    // Next to the file, so that putting it back is a rename on the same file system.
    QTemporaryFile backup(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.sonnary-save"));
    backup.setAutoRemove(false);
    if (!backup.open())
        return false;
    const bool copied = copyInto(source, backup) && backup.flush() && backup.size() == source.size();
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

bool SaveGuard::SaveGuardImpl::verify() const
{
    TagLib::FileRef check(toFileName(path).constData(), true, TagLib::AudioProperties::Average);
    if (check.isNull() || !check.file()->isValid())
        return false;
    if (fileType && typeid(*check.file()) != *fileType)
        return false;
    const AudioSignature after = signatureOf(check.file());
    if (before.valid) {
        if (!after.valid)
            return false;
        if (after.lengthMs != before.lengthMs || after.sampleRate != before.sampleRate
            || after.channels != before.channels)
            return false;
    }
    return true;
}

void SaveGuard::SaveGuardImpl::putBack()
{
    if (backupPath.isEmpty())
        return;
    // rename(2) replaces the damaged file in one step.
    if (std::rename(QFile::encodeName(backupPath).constData(), QFile::encodeName(path).constData()) == 0) {
        backupPath.clear();
        return;
    }
    QFile::remove(path);
    if (QFile::copy(backupPath, path))
        QFile::remove(backupPath);
    backupPath.clear();
}

SaveGuard::SaveGuard(const QString &path, TagLib::File *file) : d(std::make_unique<SaveGuardImpl>(this))
{
    d->path = path;
    if (file)
        d->fileType = &typeid(*file);
    d->before = signatureOf(file);
    if (!d->makeBackup())
        d->done = true;
}

SaveGuard::~SaveGuard()
{
    if (!d->done)
        d->putBack();
    if (!d->backupPath.isEmpty())
        QFile::remove(d->backupPath);
}

bool SaveGuard::isReady() const
{
    return !d->backupPath.isEmpty();
}

bool SaveGuard::commit()
{
    d->done = true;
    if (d->verify())
        return true;
    d->putBack();
    return false;
}

void SaveGuard::restore()
{
    d->done = true;
    d->putBack();
}

} // namespace kst
