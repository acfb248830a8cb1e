#include "tags/asftagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

#include <cstring>

namespace kst {

namespace {

// The field table's name for the copyright of the content description object, the place
// other software reads it from; every other key is an attribute name.
bool isContentCopyright(const char *key)
{
    return std::strcmp(key, "Copyright") == 0;
}

// Turns an attribute into text: Unicode strings convert directly and the three unsigned integer
// types become decimal numbers, so a DWord of 42 reads "42". Any other type reads as an empty
// string.
QString attributeText(const TagLib::ASF::Attribute &attribute)
{
    switch (attribute.type()) {
    case TagLib::ASF::Attribute::UnicodeType:
        return toQString(attribute.toString());
    case TagLib::ASF::Attribute::DWordType:
        return QString::number(attribute.toUInt());
    case TagLib::ASF::Attribute::QWordType:
        return QString::number(attribute.toULongLong());
    case TagLib::ASF::Attribute::WordType:
        return QString::number(attribute.toUShort());
    default:
        return QString();
    }
}

} // namespace

class AsfTagFile::AsfTagFileImpl
{
public:
    explicit AsfTagFileImpl(void *fileRef) : file(fileOf<TagLib::ASF::File>(fileRef)) {}

    TagLib::ASF::Tag *tag() const { return file ? file->tag() : nullptr; }
    TagLib::ASF::AttributeList attributes(const char *key) const;

    TagLib::ASF::File *file;
};

// Returns a copy of every value stored under key, or an empty list when there is no tag or no such
// attribute; callers treat an empty list as absence.
TagLib::ASF::AttributeList AsfTagFile::AsfTagFileImpl::attributes(const char *key) const
{
    const TagLib::ASF::Tag *asf = tag();
    if (!asf)
        return TagLib::ASF::AttributeList();
    const TagLib::ASF::AttributeListMap &map = asf->attributeListMap();
    const auto it = map.find(TagLib::String(key));
    return it == map.end() ? TagLib::ASF::AttributeList() : it->second;
}

AsfTagFile::AsfTagFile(void *ref) : TagHandler(ref), d(std::make_unique<AsfTagFileImpl>(ref)) {}

AsfTagFile::~AsfTagFile() = default;

// Checks the cover key's values in order and returns the bytes of the first valid picture whose
// type is front cover; other picture types and values that do not parse as pictures are skipped,
// and no match gives an empty array.
QByteArray AsfTagFile::coverData()
{
    const TagLib::ASF::AttributeList list = d->attributes(keysOf(FieldId::Cover, KeyFormat::Asf).write);
    for (const TagLib::ASF::Attribute &attribute : list) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid() && picture.type() == TagLib::ASF::Picture::FrontCover)
            return PictureRules::toByteArray(picture.picture());
    }
    return QByteArray();
}

QList<KeyFormat> AsfTagFile::formats() const
{
    return {KeyFormat::Asf};
}

// The format argument is ignored, since formats() offers only the ASF one.
bool AsfTagFile::has(KeyFormat, const char *key) const
{
    if (isContentCopyright(key))
        return d->tag() && !d->tag()->copyright().isEmpty();
    return !d->attributes(key).isEmpty();
}

QString AsfTagFile::read(KeyFormat, const char *key) const
{
    if (isContentCopyright(key))
        return d->tag() ? toQString(d->tag()->copyright()) : QString();
    // A multi-valued attribute reads as its first value only; a non-text value goes through
    // attributeText, so a picture stored under a text key reads as empty.
    const TagLib::ASF::AttributeList list = d->attributes(key);
    return list.isEmpty() ? QString() : attributeText(list.front());
}

void AsfTagFile::write(KeyFormat, const char *key, const QString &value)
{
    TagLib::ASF::Tag *asf = d->tag();
    if (!asf)
        return;
    if (isContentCopyright(key)) {
        asf->setCopyright(toTagString(value));
        return;
    }
    // Earlier values under the key, of whatever type, are dropped first so they do not remain
    // beside the new text value.
    asf->removeItem(TagLib::String(key));
    // Kept even when empty: the attribute then holds an empty string.
    asf->setAttribute(TagLib::String(key), TagLib::ASF::Attribute(toTagString(value)));
}

void AsfTagFile::remove(KeyFormat, const char *key)
{
    TagLib::ASF::Tag *asf = d->tag();
    if (!asf)
        return;
    if (isContentCopyright(key))
        asf->setCopyright(TagLib::String());
    else
        asf->removeItem(TagLib::String(key));
}

void AsfTagFile::writeCover(const QString &imagePath)
{
    TagLib::ASF::Tag *asf = d->tag();
    if (!asf)
        return;
    const TagLib::String key(keysOf(FieldId::Cover, KeyFormat::Asf).write);
    // Only the front cover is the form's: the file's other pictures stay.
    TagLib::ASF::AttributeList pictures;
    // The kept list is built before removeItem, which discards the values read here.
    for (const TagLib::ASF::Attribute &attribute : d->attributes(keysOf(FieldId::Cover, KeyFormat::Asf).write)) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (!picture.isValid() || picture.type() != TagLib::ASF::Picture::FrontCover)
            pictures.append(attribute);
    }
    // After the removal the new front cover goes to the head of the kept list, so coverData()
    // finds it first. An image that reads as no bytes leaves only the kept pictures, which drops
    // the front cover; when nothing is kept either, the key stays removed.
    asf->removeItem(key);
    const TagLib::ByteVector data = PictureRules::readImageFile(imagePath);
    if (!data.isEmpty()) {
        TagLib::ASF::Picture picture;
        picture.setPicture(data);
        picture.setType(TagLib::ASF::Picture::FrontCover);
        picture.setDescription(TagLib::String("cover"));
        picture.setMimeType(toTagString(PictureRules::xiphMimeType(imagePath)));
        pictures.prepend(TagLib::ASF::Attribute(picture));
    }
    if (!pictures.isEmpty())
        asf->setAttribute(key, pictures);
}

// True only when the reference held an ASF file.
bool AsfTagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
