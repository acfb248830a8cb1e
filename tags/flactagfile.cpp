#include "tags/flactagfile.h"

#include "tags/id3v2frames.h"
#include "tags/oggtagfile.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"
#include "tags/tagstring.h"

#include <QMap>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/xiphcomment.h>

namespace kst {

class FlacTagFile::FlacTagFileImpl
{
public:
    FlacTagFileImpl(FlacTagFile *owner, void *fileRef) : owner(owner) { init(fileRef); }

    void init(void *fileRef);
    QVariant get(TagPropertiesKey key, ItemType type) const;
    void set(TagPropertiesKey key, const QString &value, ItemType type);

    FlacTagFile *owner;
    TagLib::FLAC::File *file = nullptr;
    bool useId3v2 = false;
    QMap<TagPropertiesKey, TagLib::ByteVector> id3v2Frames;
    QMap<TagPropertiesKey, TagLib::String> xiphFields;
};

void FlacTagFile::FlacTagFileImpl::init(void *fileRef)
{
    for (int k = Cover; k <= ReleaseDate; ++k) {
        const auto key = static_cast<TagPropertiesKey>(k);
        id3v2Frames.insert(key, Id3v2Frames::frameId(key));
        xiphFields.insert(key, OggTagFile::xiphField(key));
    }
    file = fileOf<TagLib::FLAC::File>(fileRef);
    useId3v2 = Preferences::getSingleton()->flacTag == 1;
}

QVariant FlacTagFile::FlacTagFileImpl::get(TagPropertiesKey key, ItemType type) const
{
    if (!file || type != Text)
        return QVariant();
    if (useId3v2)
        return Id3v2Frames::text(file->hasID3v2Tag() ? file->ID3v2Tag(false) : nullptr, id3v2Frames.value(key));
    const TagLib::Ogg::XiphComment *xiph = file->xiphComment(false);
    if (!xiph)
        return QVariant();
    const TagLib::Ogg::FieldListMap &fields = xiph->fieldListMap();
    const auto it = fields.find(xiphFields.value(key));
    if (it == fields.end() || it->second.isEmpty())
        return QVariant();
    return toQString(it->second.front());
}

void FlacTagFile::FlacTagFileImpl::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    if (!file)
        return;
    if (type == Picture) {
        file->removePictures();
        if (TagLib::FLAC::Picture *picture = PictureRules::makeFlacPicture(value))
            file->addPicture(picture);
        return;
    }
    if (useId3v2) {
        Id3v2Frames::setText(file->ID3v2Tag(!file->hasID3v2Tag()), id3v2Frames.value(key), value, false);
        return;
    }
    TagLib::Ogg::XiphComment *xiph = file->xiphComment(!file->hasXiphComment());
    if (xiph)
        xiph->addField(xiphFields.value(key), toTagString(value), true);
}

FlacTagFile::FlacTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<FlacTagFileImpl>(this, fileRef)) {}

FlacTagFile::~FlacTagFile() = default;

QByteArray FlacTagFile::coverData()
{
    return d->file ? PictureRules::frontCover(d->file->pictureList()) : QByteArray();
}

QVariant FlacTagFile::get(TagPropertiesKey key) const
{
    return d->get(key, Text);
}

void FlacTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(key, value, type);
}

} // namespace kst
