/*
 * Reads and writes the extended fields of a FLAC file held by the shared file reference. Text keys
 * go either to the Xiph comment or to an ID3v2 tag, and the cover is kept as a FLAC picture block.
 * The private implementation resolves the TagLib FLAC file once and fixes the tag mode from the
 * preference at construction, so a later change of the preference affects only handlers built
 * after it. Readers use only tags that already exist; writers create the tag when it is missing.
 */
#include "tags/flactagfile.h"

#include "tags/id3v2frames.h"
#include "tags/oggtagfile.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/xiphcomment.h>

namespace kst {

class FlacTagFile::FlacTagFileImpl
{
public:
    explicit FlacTagFileImpl(void *fileRef) { init(fileRef); }

    void init(void *fileRef);
    // ID3v2Tag(false) is asked only after hasID3v2Tag, so reading never creates a tag; the result
    // is null without a file or a tag.
    TagLib::ID3v2::Tag *existingId3v2() const { return file && file->hasID3v2Tag() ? file->ID3v2Tag(false) : nullptr; }
    TagLib::Ogg::XiphComment *existingXiph() const { return file ? file->xiphComment(false) : nullptr; }

    TagLib::FLAC::File *file = nullptr;
    bool useId3v2 = false;
};

void FlacTagFile::FlacTagFileImpl::init(void *fileRef)
{
    file = fileOf<TagLib::FLAC::File>(fileRef);
    // The value 1 selects ID3v2; any other value selects the Xiph comment.
    useId3v2 = Preferences::getSingleton()->flacTag == 1;
}

FlacTagFile::FlacTagFile(void *ref) : TagHandler(ref), d(std::make_unique<FlacTagFileImpl>(ref)) {}

FlacTagFile::~FlacTagFile() = default;

QByteArray FlacTagFile::coverData()
{
    return d->file ? PictureRules::frontCover(d->file->pictureList()) : QByteArray();
}

QList<KeyFormat> FlacTagFile::formats() const
{
    return {d->useId3v2 ? KeyFormat::Id3v2 : KeyFormat::Xiph};
}

bool FlacTagFile::has(KeyFormat format, const char *key) const
{
    if (format == KeyFormat::Id3v2)
        return Id3v2Frames::has(d->existingId3v2(), key);
    return OggTagFile::hasField(d->existingXiph(), key);
}

QString FlacTagFile::read(KeyFormat format, const char *key) const
{
    if (format == KeyFormat::Id3v2)
        return Id3v2Frames::read(d->existingId3v2(), key);
    return OggTagFile::readField(d->existingXiph(), key);
}

void FlacTagFile::write(KeyFormat format, const char *key, const QString &value)
{
    if (!d->file)
        return;
    if (format == KeyFormat::Id3v2)
        Id3v2Frames::write(d->file->ID3v2Tag(!d->file->hasID3v2Tag()), key, value, false);
    else
        OggTagFile::writeField(d->file->xiphComment(!d->file->hasXiphComment()), key, value);
}

void FlacTagFile::remove(KeyFormat format, const char *key)
{
    if (format == KeyFormat::Id3v2)
        Id3v2Frames::remove(d->existingId3v2(), key);
    else
        OggTagFile::writeField(d->existingXiph(), key, QString());
}

void FlacTagFile::writeCover(const QString &imagePath)
{
    if (!d->file)
        return;
    // Only the front cover is the form's: the file's other pictures stay.
    // The list TagLib hands out shares its storage, which may own the pictures: no copy of
    // it is kept while pictures are removed.
    while (TagLib::FLAC::Picture *front = PictureRules::firstFrontCover(d->file->pictureList()))
        d->file->removePicture(front, true);
    if (TagLib::FLAC::Picture *picture = PictureRules::makeFlacPicture(imagePath))
        d->file->addPicture(picture);
}

bool FlacTagFile::hasFile() const
{
    // False when fileOf gave no FLAC file; the writers then do nothing.
    return d->file;
}

} // namespace kst
