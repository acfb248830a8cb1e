#include "tags/mpegtagfile.h"

#include "tags/id3v2frames.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace kst {

class MpegTagFile::MpegTagFileImpl
{
public:
    MpegTagFileImpl(MpegTagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::MPEG::File>(fileRef)) {}

    TagLib::ID3v2::Tag *existingTag() const;
    QVariant get(const TagLib::ByteVector &frameId) const;
    void set(const TagLib::ByteVector &frameId, const QString &value, ItemType type);

    MpegTagFile *owner;
    TagLib::MPEG::File *file;
};


TagLib::ID3v2::Tag *MpegTagFile::MpegTagFileImpl::existingTag() const
{
    if (!file || !file->hasID3v2Tag())
        return nullptr;
    return file->ID3v2Tag(false);
}

QVariant MpegTagFile::MpegTagFileImpl::get(const TagLib::ByteVector &frameId) const
{
    return Id3v2Frames::text(existingTag(), frameId);
}

void MpegTagFile::MpegTagFileImpl::set(const TagLib::ByteVector &frameId, const QString &value, ItemType type)
{
    if (!file)
        return;
    TagLib::ID3v2::Tag *tag = file->ID3v2Tag(!file->hasID3v2Tag());
    if (type == Picture)
        Id3v2Frames::setPicture(tag, value);
    else
        Id3v2Frames::setText(tag, frameId, value, true);
}

MpegTagFile::MpegTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<MpegTagFileImpl>(this, fileRef)) {}

MpegTagFile::~MpegTagFile() = default;

QByteArray MpegTagFile::coverData()
{
    return Id3v2Frames::picture(d->existingTag());
}

QVariant MpegTagFile::get(TagPropertiesKey key) const
{
    return d->get(Id3v2Frames::frameId(key));
}

void MpegTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(Id3v2Frames::frameId(key), value, type);
}

} // namespace kst
