#include "tags/wavtagfile.h"

#include "tags/tagstring.h"

#include <QMap>

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

namespace kst {

class WavTagFile::WavTagFileImpl
{
public:
    WavTagFileImpl(WavTagFile *owner, void *fileRef) : owner(owner) { init(fileRef); }

    void init(void *fileRef);
    QVariant get(TagPropertiesKey key, ItemType type) const;
    void set(TagPropertiesKey key, const QString &value, ItemType type);

    WavTagFile *owner;
    TagLib::RIFF::WAV::File *file = nullptr;
    QMap<TagPropertiesKey, TagLib::ByteVector> infoFields;
};

void WavTagFile::WavTagFileImpl::init(void *fileRef)
{
    file = fileOf<TagLib::RIFF::WAV::File>(fileRef);
    // Five of the IDs are ID3v2 frame IDs used as INFO chunk IDs; that is what earlier
    // versions wrote, so files tagged by them read back the same.
    infoFields.insert(Lyrics, TagLib::ByteVector("USLT"));
    infoFields.insert(AlbumArtist, TagLib::ByteVector("TPE2"));
    infoFields.insert(Disc, TagLib::ByteVector("TPOS"));
    infoFields.insert(Copyright, TagLib::ByteVector("ICOP"));
    infoFields.insert(Composer, TagLib::ByteVector("IMUS"));
    infoFields.insert(Publisher, TagLib::ByteVector("TPUB"));
    infoFields.insert(Grouping, TagLib::ByteVector("TIT1"));
    infoFields.insert(ReleaseDate, TagLib::ByteVector("ICRD"));
}

QVariant WavTagFile::WavTagFileImpl::get(TagPropertiesKey key, ItemType type) const
{
    if (!file || type != Text || !infoFields.contains(key))
        return QVariant();
    return toQString(file->InfoTag()->fieldText(infoFields.value(key)));
}

void WavTagFile::WavTagFileImpl::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    if (!file || type != Text || !infoFields.contains(key))
        return;
    // TagLib drops the field when the text is empty.
    file->InfoTag()->setFieldText(infoFields.value(key), toTagString(value));
}

WavTagFile::WavTagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<WavTagFileImpl>(this, fileRef)) {}

WavTagFile::~WavTagFile() = default;

QVariant WavTagFile::get(TagPropertiesKey key) const
{
    return d->get(key, Text);
}

void WavTagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(key, value, type);
}

} // namespace kst
