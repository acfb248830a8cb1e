#include "tags/apetagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>

namespace kst {

namespace {

const TagLib::String apeKeys[] = {
    TagLib::String("COVER ART (FRONT)"), TagLib::String("LYRICS"),    TagLib::String("ALBUMARTIST"),
    TagLib::String("DISC"),              TagLib::String("COPYRIGHT"), TagLib::String("COMPOSER"),
    TagLib::String("LABEL"),             TagLib::String("GROUPING"),  TagLib::String("RELEASETIME"),
};

} // namespace

class ApeTagFile::ApeTagFileImpl
{
public:
    ApeTagFileImpl(ApeTagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::APE::File>(fileRef)) {}

    const TagLib::APE::Item *item(const TagLib::String &key) const;
    QVariant get(const TagLib::String &key, ItemType type) const;
    void set(const TagLib::String &key, const QString &value, ItemType type);

    ApeTagFile *owner;
    TagLib::APE::File *file;
};

const TagLib::APE::Item *ApeTagFile::ApeTagFileImpl::item(const TagLib::String &key) const
{
    if (!file || !file->hasAPETag())
        return nullptr;
    const TagLib::APE::Tag *tag = file->APETag(false);
    if (!tag || tag->isEmpty())
        return nullptr;
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    const auto it = items.find(key);
    return it == items.end() ? nullptr : &it->second;
}

QVariant ApeTagFile::ApeTagFileImpl::get(const TagLib::String &key, ItemType type) const
{
    const TagLib::APE::Item *found = item(key);
    if (!found || type != Text)
        return QVariant();
    return toQString(found->toString());
}

void ApeTagFile::ApeTagFileImpl::set(const TagLib::String &key, const QString &value, ItemType type)
{
    if (!file)
        return;
    TagLib::APE::Tag *tag = file->APETag(!file->hasAPETag());
    if (!tag)
        return;
    tag->removeItem(key);
    if (value.isEmpty())
        return;
    if (type == Picture) {
        const TagLib::ByteVector data = PictureRules::readImageFile(value);
        if (!data.isEmpty())
            tag->setData(key, data);
        return;
    }
    tag->setItem(key, TagLib::APE::Item(key, TagLib::StringList(toTagString(value))));
}

ApeTagFile::ApeTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<ApeTagFileImpl>(this, fileRef)) {}

ApeTagFile::~ApeTagFile() = default;

QByteArray ApeTagFile::coverData()
{
    // Other writers put a file name and a NUL in front of the picture; such a value does not
    // decode and the file shows no cover.
    const TagLib::APE::Item *cover = d->item(apeKeys[Cover]);
    return cover ? PictureRules::toByteArray(cover->binaryData()) : QByteArray();
}

QVariant ApeTagFile::get(TagPropertiesKey key) const
{
    return d->get(apeKeys[key], Text);
}

void ApeTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(apeKeys[key], value, type);
}

} // namespace kst
