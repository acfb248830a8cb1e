/*
 * Maps the extended fields onto items of the file's MP4 tag, each key turned into a Latin-1 atom
 * name. Reads go through the impl's find, which copies an item only when the tag exists on disk
 * and holds the atom; writes go through its tag(), drop the old atom first and set a new item only
 * for a non-empty value. The disc atom is an integer pair shown as "n" or "n/total"; every other
 * atom reads as its first string. The cover is rebuilt as a one-picture list from the image file's
 * bytes.
 */
#include "tags/mp4tagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>

#include <cstring>

namespace kst {

namespace {

// Atom names are Latin-1: "\251" is the copyright sign that starts iTunes' own names.
TagLib::String atom(const char *key)
{
    return TagLib::String(key, TagLib::String::Latin1);
}

// Only the disc atom is stored as an integer pair; every other key takes the string list paths in
// read and write.
bool isPair(const char *key)
{
    return std::strcmp(key, "disk") == 0;
}

} // namespace

class Mp4TagFile::Mp4TagFileImpl
{
public:
    explicit Mp4TagFileImpl(void *fileRef) : file(fileOf<TagLib::MP4::File>(fileRef)) {}

    bool find(const char *key, TagLib::MP4::Item &item) const;
    // The tag is written even when the file had none on disk: the common fields of the same
    // save create it, and dropping the extended ones would report a save that lost edits.
    TagLib::MP4::Tag *tag() const { return file ? file->tag() : nullptr; }

    TagLib::MP4::File *file;
};

// Reading never creates a tag: with no MP4 tag on disk or no such atom it returns false and leaves
// item untouched.
bool Mp4TagFile::Mp4TagFileImpl::find(const char *key, TagLib::MP4::Item &item) const
{
    if (!file || !file->hasMP4Tag() || !file->tag() || !file->tag()->contains(atom(key)))
        return false;
    item = file->tag()->item(atom(key));
    return true;
}

Mp4TagFile::Mp4TagFile(void *ref) : TagHandler(ref), d(std::make_unique<Mp4TagFileImpl>(ref)) {}

Mp4TagFile::~Mp4TagFile() = default;

QByteArray Mp4TagFile::coverData()
{
    TagLib::MP4::Item item;
    if (!d->find(keysOf(FieldId::Cover, KeyFormat::Mp4).write, item))
        return QByteArray();
    const TagLib::MP4::CoverArtList covers = item.toCoverArtList();
    return covers.isEmpty() ? QByteArray() : PictureRules::toByteArray(covers.front().data());
}

QList<KeyFormat> Mp4TagFile::formats() const
{
    return {KeyFormat::Mp4};
}

bool Mp4TagFile::has(KeyFormat, const char *key) const
{
    TagLib::MP4::Item item;
    return d->find(key, item);
}

QString Mp4TagFile::read(KeyFormat, const char *key) const
{
    TagLib::MP4::Item item;
    if (!d->find(key, item))
        return QString();
    // For example, disc 2 of 3 reads "2/3", and a pair written without total, (1, -1), reads "1".
    if (isPair(key)) {
        const TagLib::MP4::Item::IntPair pair = item.toIntPair();
        if (pair.second == -1)
            return QString::number(pair.first);
        return QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    }
    // Only the first string is shown; further values of a multi-value atom are ignored here.
    const TagLib::StringList values = item.toStringList();
    return values.isEmpty() ? QString() : toQString(values.front());
}

void Mp4TagFile::write(KeyFormat, const char *key, const QString &value)
{
    TagLib::MP4::Tag *tag = d->tag();
    if (!tag)
        return;
    // Removing first means an empty value ends with no atom at all rather than an empty one.
    tag->removeItem(atom(key));
    if (value.isEmpty())
        return;
    if (isPair(key)) {
        // A total of -1 marks a disc without total (0xFFFF in the atom's 16-bit field).
        if (!value.contains(QLatin1Char('/'))) {
            // Text that does not parse as a number gives 0, so "x" is stored as (0, -1).
            tag->setItem(atom(key), TagLib::MP4::Item(value.toInt(), -1));
        } else {
            // "2/3" becomes (2, 3); "2/" becomes (2, 0), since the empty part converts to 0;
            // anything after a second slash is ignored.
            const QStringList parts = value.split(QLatin1Char('/'));
            tag->setItem(atom(key), TagLib::MP4::Item(parts.value(0).toInt(), parts.value(1).toInt()));
        }
        return;
    }
    tag->setItem(atom(key), TagLib::MP4::Item(TagLib::StringList(toTagString(value))));
}

void Mp4TagFile::remove(KeyFormat, const char *key)
{
    if (TagLib::MP4::Tag *tag = d->tag())
        tag->removeItem(atom(key));
}

void Mp4TagFile::writeCover(const QString &imagePath)
{
    TagLib::MP4::Tag *tag = d->tag();
    if (!tag)
        return;
    const TagLib::String key = atom(keysOf(FieldId::Cover, KeyFormat::Mp4).write);
    tag->removeItem(key);
    // An empty path or an image that cannot be read leaves the cover removed.
    const TagLib::ByteVector data = imagePath.isEmpty() ? TagLib::ByteVector() : PictureRules::readImageFile(imagePath);
    if (data.isEmpty())
        return;
    const auto format = static_cast<TagLib::MP4::CoverArt::Format>(PictureRules::mp4Format(imagePath));
    // The list holds a single picture, so any further covers the atom held are dropped.
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(format, data));
    tag->setItem(key, TagLib::MP4::Item(covers));
}

bool Mp4TagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
