#include "tags/aifftagfile.h"

#include "tags/id3v2frames.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2tag.h>

namespace kst {

class AiffTagFile::AiffTagFileImpl
{
public:
    AiffTagFileImpl(AiffTagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::RIFF::AIFF::File>(fileRef)) {}

    TagLib::ID3v2::Tag *tag() const { return file ? file->tag() : nullptr; }
    QVariant get(const TagLib::ByteVector &frameId) const;
    void set(const TagLib::ByteVector &frameId, const QString &value, ItemType type);

    AiffTagFile *owner;
    TagLib::RIFF::AIFF::File *file;
};


QVariant AiffTagFile::AiffTagFileImpl::get(const TagLib::ByteVector &frameId) const
{
    return Id3v2Frames::text(tag(), frameId);
}

void AiffTagFile::AiffTagFileImpl::set(const TagLib::ByteVector &frameId, const QString &value, ItemType type)
{
    if (!file)
        return;
    if (type == Picture)
        Id3v2Frames::setPicture(tag(), value);
    else
        Id3v2Frames::setText(tag(), frameId, value, false);
}

AiffTagFile::AiffTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<AiffTagFileImpl>(this, fileRef)) {}

AiffTagFile::~AiffTagFile() = default;

QByteArray AiffTagFile::coverData()
{
    return Id3v2Frames::picture(d->tag());
}

QVariant AiffTagFile::get(TagPropertiesKey key) const
{
    return d->get(Id3v2Frames::frameId(key));
}

void AiffTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(Id3v2Frames::frameId(key), value, type);
}

} // namespace kst
