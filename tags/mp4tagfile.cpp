#include "tags/mp4tagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>

namespace kst {

namespace {

// "\251" is the copyright sign of Latin-1 that starts iTunes' own atom names.
const TagLib::String mp4Atoms[] = {
    TagLib::String("covr"), TagLib::String("\251lyr", TagLib::String::Latin1), TagLib::String("aART"),
    TagLib::String("disk"), TagLib::String("cprt"), TagLib::String("\251wrt", TagLib::String::Latin1),
    TagLib::String("labl"), TagLib::String("\251grp", TagLib::String::Latin1), TagLib::String("relt"),
};

} // namespace

class Mp4TagFile::Mp4TagFileImpl
{
public:
    Mp4TagFileImpl(Mp4TagFile *owner, void *fileRef) : owner(owner), file(fileOf<TagLib::MP4::File>(fileRef)) {}

    bool find(const TagLib::String &key, TagLib::MP4::Item &item) const;
    QVariant get(const TagLib::String &key, ItemType type) const;
    void set(const TagLib::String &key, const QString &value, ItemType type);

    Mp4TagFile *owner;
    TagLib::MP4::File *file;
};

bool Mp4TagFile::Mp4TagFileImpl::find(const TagLib::String &key, TagLib::MP4::Item &item) const
{
    if (!file || !file->hasMP4Tag() || !file->tag() || !file->tag()->contains(key))
        return false;
    item = file->tag()->item(key);
    return true;
}

QVariant Mp4TagFile::Mp4TagFileImpl::get(const TagLib::String &key, ItemType type) const
{
    TagLib::MP4::Item item;
    if (type != Text || !find(key, item))
        return QVariant();
    if (key == mp4Atoms[Disc]) {
        const TagLib::MP4::Item::IntPair pair = item.toIntPair();
        if (pair.second == -1)
            return QString::number(pair.first);
        return QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    }
    const TagLib::StringList values = item.toStringList();
    if (values.isEmpty())
        return QVariant();
    return toQString(values.front());
}

void Mp4TagFile::Mp4TagFileImpl::set(const TagLib::String &key, const QString &value, ItemType type)
{
    // The tag is written even when the file had none on disk: the common fields of the same
    // save create it, and dropping the extended ones would report a save that lost edits.
    TagLib::MP4::Tag *tag = file ? file->tag() : nullptr;
    if (!tag)
        return;
    tag->removeItem(key);
    if (value.isEmpty())
        return;
    if (type == Picture) {
        const TagLib::ByteVector data = PictureRules::readImageFile(value);
        if (data.isEmpty())
            return;
        const auto format = static_cast<TagLib::MP4::CoverArt::Format>(PictureRules::mp4Format(value));
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(format, data));
        tag->setItem(key, TagLib::MP4::Item(covers));
        return;
    }
    if (key == mp4Atoms[Disc]) {
        // A total of -1 marks a disc without total (0xFFFF in the atom's 16-bit field).
        if (!value.contains(QLatin1Char('/'))) {
            tag->setItem(key, TagLib::MP4::Item(value.toInt(), -1));
        } else {
            const QStringList parts = value.split(QLatin1Char('/'));
            tag->setItem(key, TagLib::MP4::Item(parts.value(0).toInt(), parts.value(1).toInt()));
        }
        return;
    }
    tag->setItem(key, TagLib::MP4::Item(TagLib::StringList(toTagString(value))));
}

Mp4TagFile::Mp4TagFile(void *fileRef) : TagHandler(fileRef), d(std::make_unique<Mp4TagFileImpl>(this, fileRef)) {}

Mp4TagFile::~Mp4TagFile() = default;

QByteArray Mp4TagFile::coverData()
{
    TagLib::MP4::Item item;
    if (!d->find(mp4Atoms[Cover], item))
        return QByteArray();
    const TagLib::MP4::CoverArtList covers = item.toCoverArtList();
    return covers.isEmpty() ? QByteArray() : PictureRules::toByteArray(covers.front().data());
}

QVariant Mp4TagFile::get(TagPropertiesKey key) const
{
    return d->get(mp4Atoms[key], Text);
}

void Mp4TagFile::set(TagPropertiesKey key, const QString &value, ItemType type)
{
    d->set(mp4Atoms[key], value, type);
}

} // namespace kst
