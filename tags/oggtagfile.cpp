/*
 * Maps the handler's key-based field access onto the Xiph comment of an Ogg Vorbis file, and keeps
 * the cover as a FrontCover picture in that comment's picture list. The impl holds the file
 * pointer taken at construction, and every method reaches the comment through comment(), doing
 * nothing or returning empty or false when the file or its tag is missing. The key format is
 * ignored, since only Xiph is offered, and removing a field is the same as writing an empty value.
 */
#include "tags/oggtagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace kst {

class OggTagFile::OggTagFileImpl
{
public:
    explicit OggTagFileImpl(void *fileRef) : file(fileOf<TagLib::Ogg::Vorbis::File>(fileRef)) {}

    // A null file gives a null comment, and each static helper checks for that before touching it.
    TagLib::Ogg::XiphComment *comment() const { return file ? file->tag() : nullptr; }

    TagLib::Ogg::Vorbis::File *file;
};

OggTagFile::OggTagFile(void *ref) : TagHandler(ref), d(std::make_unique<OggTagFileImpl>(ref)) {}

OggTagFile::~OggTagFile() = default;

bool OggTagFile::hasField(const TagLib::Ogg::XiphComment *xiph, const char *name)
{
    if (!xiph)
        return false;
    const TagLib::Ogg::FieldListMap &fields = xiph->fieldListMap();
    const auto it = fields.find(TagLib::String(name));
    // A field that is present but holds no values counts as absent, so readField never calls
    // front() on an empty list.
    return it != fields.end() && !it->second.isEmpty();
}

QString OggTagFile::readField(const TagLib::Ogg::XiphComment *xiph, const char *name)
{
    if (!hasField(xiph, name))
        return QString();
    // Only the first value is returned when the field holds several.
    return toQString(xiph->fieldListMap()[TagLib::String(name)].front());
}

void OggTagFile::writeField(TagLib::Ogg::XiphComment *xiph, const char *name, const QString &value)
{
    if (!xiph)
        return;
    // removeFields drops every value of the name; addField with replace set also discards every
    // earlier value, so at most one value remains.
    if (value.isEmpty())
        xiph->removeFields(TagLib::String(name));
    else
        xiph->addField(TagLib::String(name), toTagString(value), true);
}

QByteArray OggTagFile::coverData()
{
    TagLib::Ogg::XiphComment *xiph = d->comment();
    return xiph ? PictureRules::frontCover(xiph->pictureList()) : QByteArray();
}

QList<KeyFormat> OggTagFile::formats() const
{
    return {KeyFormat::Xiph};
}

bool OggTagFile::has(KeyFormat, const char *key) const
{
    return hasField(d->comment(), key);
}

QString OggTagFile::read(KeyFormat, const char *key) const
{
    return readField(d->comment(), key);
}

void OggTagFile::write(KeyFormat, const char *key, const QString &value)
{
    writeField(d->comment(), key, value);
}

void OggTagFile::remove(KeyFormat, const char *key)
{
    // Removing is delegated to writeField with an empty value, which takes the removeFields
    // branch.
    writeField(d->comment(), key, QString());
}

void OggTagFile::writeCover(const QString &imagePath)
{
    TagLib::Ogg::XiphComment *xiph = d->comment();
    if (!xiph)
        return;
    // Only the front cover is the form's: the file's other pictures stay.
    // The list TagLib hands out shares its storage, which may own the pictures: no copy of
    // it is kept while pictures are removed.
    while (TagLib::FLAC::Picture *front = PictureRules::firstFrontCover(xiph->pictureList()))
        xiph->removePicture(front, true);
    // The old front covers are already gone here, so an image that fails to decode leaves the file
    // with no front cover. The comment takes ownership of the added picture.
    if (TagLib::FLAC::Picture *picture = PictureRules::makeFlacPicture(imagePath))
        xiph->addPicture(picture);
}

bool OggTagFile::hasFile() const
{
    // The pointer converts to bool: true only when a Vorbis file was resolved.
    return d->file;
}

} // namespace kst
