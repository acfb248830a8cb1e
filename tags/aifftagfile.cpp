/*
 * Reads and writes the extended fields and the cover of AIFF files by handing every call to
 * Id3v2Frames together with the file's ID3v2 tag. The KeyFormat argument is ignored, since
 * formats() offers only Id3v2.
 */
#include "tags/aifftagfile.h"

#include "tags/id3v2frames.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2tag.h>

namespace kst {

class AiffTagFile::AiffTagFileImpl
{
public:
    explicit AiffTagFileImpl(void *fileRef) : file(fileOf<TagLib::RIFF::AIFF::File>(fileRef)) {}

    // Null when file is null; every Id3v2Frames call then receives a null tag.
    TagLib::ID3v2::Tag *tag() const { return file ? file->tag() : nullptr; }

    TagLib::RIFF::AIFF::File *file;
};

AiffTagFile::AiffTagFile(void *ref) : TagHandler(ref), d(std::make_unique<AiffTagFileImpl>(ref)) {}

AiffTagFile::~AiffTagFile() = default;

QByteArray AiffTagFile::coverData()
{
    return Id3v2Frames::picture(d->tag());
}

QList<KeyFormat> AiffTagFile::formats() const
{
    return {KeyFormat::Id3v2};
}

bool AiffTagFile::has(KeyFormat, const char *key) const
{
    return Id3v2Frames::has(d->tag(), key);
}

QString AiffTagFile::read(KeyFormat, const char *key) const
{
    return Id3v2Frames::read(d->tag(), key);
}

void AiffTagFile::write(KeyFormat, const char *key, const QString &value)
{
    Id3v2Frames::write(d->tag(), key, value, false);
}

void AiffTagFile::remove(KeyFormat, const char *key)
{
    Id3v2Frames::remove(d->tag(), key);
}

void AiffTagFile::writeCover(const QString &imagePath)
{
    Id3v2Frames::setPicture(d->tag(), imagePath);
}

bool AiffTagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
