#include "tags/oggtagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace kst {

namespace {

const TagLib::String xiphFields[] = {
    TagLib::String("METADATA_BLOCK_PICTURE"), TagLib::String("LYRICS"),    TagLib::String("ALBUMARTIST"),
    TagLib::String("DISCNUMBER"),             TagLib::String("COPYRIGHT"), TagLib::String("PERFORMER"),
    TagLib::String("PUBLISHER"),              TagLib::String("GROUPING"),  TagLib::String("RELEASETIME"),
};

} // namespace

class OggTagFile::OggTagFileImpl
{
public:
    OggTagFileImpl(OggTagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::Ogg::Vorbis::File>(fileRef)) {}

    TagLib::Ogg::XiphComment *comment() const { return file ? file->tag() : nullptr; }
    QVariant get(const TagLib::String &name, ItemType type) const;
    void set(const TagLib::String &name, const QString &value, ItemType type);

    OggTagFile *owner;
    TagLib::Ogg::Vorbis::File *file;
};

QVariant OggTagFile::OggTagFileImpl::get(const TagLib::String &name, ItemType type) const
{
    TagLib::Ogg::XiphComment *xiph = comment();
    if (!xiph || type != Text)
        return QVariant();
    const TagLib::Ogg::FieldListMap &fields = xiph->fieldListMap();
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.isEmpty())
        return QVariant();
    return toQString(it->second.front());
}

void OggTagFile::OggTagFileImpl::set(const TagLib::String &name, const QString &value, ItemType type)
{
    TagLib::Ogg::XiphComment *xiph = comment();
    if (!xiph)
        return;
    if (type == Picture) {
        xiph->removeAllPictures();
        if (TagLib::FLAC::Picture *picture = PictureRules::makeFlacPicture(value))
            xiph->addPicture(picture);
        return;
    }
    // Replacing drops every earlier value; TagLib adds nothing for an empty one.
    xiph->addField(name, toTagString(value), true);
}

OggTagFile::OggTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<OggTagFileImpl>(this, fileRef)) {}

OggTagFile::~OggTagFile() = default;

const TagLib::String &OggTagFile::xiphField(TagPropertiesKey key)
{
    return xiphFields[key];
}

QByteArray OggTagFile::coverData()
{
    TagLib::Ogg::XiphComment *xiph = d->comment();
    return xiph ? PictureRules::frontCover(xiph->pictureList()) : QByteArray();
}

QVariant OggTagFile::get(TagPropertiesKey key) const
{
    return d->get(xiphField(key), Text);
}

void OggTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(xiphField(key), value, type);
}

} // namespace kst
