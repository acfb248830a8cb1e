#include "tags/asftagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

namespace kst {

namespace {

const TagLib::String asfNames[] = {
    TagLib::String("WM/Picture"),    TagLib::String("WM/Lyrics"),   TagLib::String("WM/AlbumArtist"),
    TagLib::String("WM/PartOfSet"),  TagLib::String("WM/Copyright"), TagLib::String("WM/Composer"),
    TagLib::String("WM/Publisher"),  TagLib::String("WM/ContentGroupDescription"),
    TagLib::String("WM/OriginalReleaseYear"),
};

} // namespace

class AsfTagFile::AsfTagFileImpl
{
public:
    AsfTagFileImpl(AsfTagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::ASF::File>(fileRef)) {}

    TagLib::ASF::AttributeList attributes(const TagLib::String &key) const;
    QVariant get(const TagLib::String &key, ItemType type) const;
    void set(const TagLib::String &key, const QString &value, ItemType type);

    AsfTagFile *owner;
    TagLib::ASF::File *file;
};

TagLib::ASF::AttributeList AsfTagFile::AsfTagFileImpl::attributes(const TagLib::String &key) const
{
    const TagLib::ASF::Tag *tag = file ? file->tag() : nullptr;
    if (!tag)
        return TagLib::ASF::AttributeList();
    const TagLib::ASF::AttributeListMap &map = tag->attributeListMap();
    const auto it = map.find(key);
    return it == map.end() ? TagLib::ASF::AttributeList() : it->second;
}

QVariant AsfTagFile::AsfTagFileImpl::get(const TagLib::String &key, ItemType type) const
{
    const TagLib::ASF::AttributeList list = attributes(key);
    if (list.isEmpty() || type != Text)
        return QVariant();
    return toQString(list.front().toString());
}

void AsfTagFile::AsfTagFileImpl::set(const TagLib::String &key, const QString &value, ItemType type)
{
    TagLib::ASF::Tag *tag = file ? file->tag() : nullptr;
    if (!tag)
        return;
    tag->removeItem(key);
    if (type == Text) {
        // Kept even when empty: the attribute then holds an empty string.
        tag->setAttribute(key, TagLib::ASF::Attribute(toTagString(value)));
        return;
    }
    TagLib::ASF::AttributeList pictures;
    const TagLib::ByteVector data = PictureRules::readImageFile(value);
    if (!data.isEmpty()) {
        TagLib::ASF::Picture picture;
        picture.setPicture(data);
        picture.setType(TagLib::ASF::Picture::FrontCover);
        picture.setDescription(TagLib::String("cover"));
        picture.setMimeType(toTagString(PictureRules::xiphMimeType(value)));
        pictures.append(TagLib::ASF::Attribute(picture));
    }
    tag->setAttribute(key, pictures);
}

AsfTagFile::AsfTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<AsfTagFileImpl>(this, fileRef)) {}

AsfTagFile::~AsfTagFile() = default;

QByteArray AsfTagFile::coverData()
{
    const TagLib::ASF::AttributeList list = d->attributes(asfNames[Cover]);
    for (const TagLib::ASF::Attribute &attribute : list) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid() && picture.type() == TagLib::ASF::Picture::FrontCover)
            return PictureRules::toByteArray(picture.picture());
    }
    return QByteArray();
}

QVariant AsfTagFile::get(TagPropertiesKey key) const
{
    return d->get(asfNames[key], Text);
}

void AsfTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(asfNames[key], value, type);
}

} // namespace kst
