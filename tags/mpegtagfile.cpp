/*
 * Serves the extended fields of MPEG files entirely through Id3v2Frames on the file's ID3v2 tag.
 * has, read, remove and the cover read use existingTag, which is null without an ID3v2 tag on
 * disk, so they do nothing rather than create one. write and writeCover use writableTag, which
 * asks TagLib to create the tag when it is missing.
 */
#include "tags/mpegtagfile.h"

#include "tags/id3v2frames.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace kst {

class MpegTagFile::MpegTagFileImpl
{
public:
    explicit MpegTagFileImpl(void *fileRef) : file(fileOf<TagLib::MPEG::File>(fileRef)) {}

    TagLib::ID3v2::Tag *existingTag() const;
    // The create argument is true only when the file has no ID3v2 tag yet.
    TagLib::ID3v2::Tag *writableTag() const { return file ? file->ID3v2Tag(!file->hasID3v2Tag()) : nullptr; }

    TagLib::MPEG::File *file;
};

TagLib::ID3v2::Tag *MpegTagFile::MpegTagFileImpl::existingTag() const
{
    if (!file || !file->hasID3v2Tag())
        return nullptr;
    return file->ID3v2Tag(false);
}

MpegTagFile::MpegTagFile(void *ref) : TagHandler(ref), d(std::make_unique<MpegTagFileImpl>(ref)) {}

MpegTagFile::~MpegTagFile() = default;

QByteArray MpegTagFile::coverData()
{
    return Id3v2Frames::picture(d->existingTag());
}

QList<KeyFormat> MpegTagFile::formats() const
{
    return {KeyFormat::Id3v2};
}

bool MpegTagFile::has(KeyFormat, const char *key) const
{
    return Id3v2Frames::has(d->existingTag(), key);
}

QString MpegTagFile::read(KeyFormat, const char *key) const
{
    return Id3v2Frames::read(d->existingTag(), key);
}

void MpegTagFile::write(KeyFormat, const char *key, const QString &value)
{
    // keepEmpty is true, so an empty value still leaves a frame with empty text, which has() then
    // reports as present.
    Id3v2Frames::write(d->writableTag(), key, value, true);
}

void MpegTagFile::remove(KeyFormat, const char *key)
{
    Id3v2Frames::remove(d->existingTag(), key);
}

void MpegTagFile::writeCover(const QString &imagePath)
{
    Id3v2Frames::setPicture(d->writableTag(), imagePath);
}

bool MpegTagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
