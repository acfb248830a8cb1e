#include "tags/wavtagfile.h"

#include "tags/id3v2frames.h"
#include "tags/tagstring.h"

#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

namespace kst {

namespace {

const char trackFrame[] = "TRCK";

} // namespace

class WavTagFile::WavTagFileImpl
{
public:
    explicit WavTagFileImpl(void *fileRef) { init(fileRef); }

    void init(void *fileRef);
    TagLib::RIFF::Info::Tag *info() const { return file ? file->InfoTag() : nullptr; }
    TagLib::ID3v2::Tag *id3v2() const { return file ? file->ID3v2Tag() : nullptr; }

    TagLib::RIFF::WAV::File *file = nullptr;
    // The file keeps INFO fields, so other software reads the common fields there too.
    bool keepsInfo = false;
};

void WavTagFile::WavTagFileImpl::init(void *fileRef)
{
    file = fileOf<TagLib::RIFF::WAV::File>(fileRef);
    keepsInfo = info() && !info()->isEmpty();
}

WavTagFile::WavTagFile(void *ref) : TagHandler(ref), d(std::make_unique<WavTagFileImpl>(ref)) {}

WavTagFile::~WavTagFile() = default;

// The extended fields are kept in INFO under the IDs this program has always used (five of
// them are ID3v2 frame IDs used as chunk IDs); what INFO lacks is read from the ID3v2 chunk.
QList<KeyFormat> WavTagFile::formats() const
{
    return {KeyFormat::RiffInfo, KeyFormat::Id3v2};
}

bool WavTagFile::has(KeyFormat format, const char *key) const
{
    if (format == KeyFormat::Id3v2)
        return Id3v2Frames::has(d->id3v2(), key);
    // An INFO field cannot be empty: TagLib drops it.
    return d->info() && !d->info()->fieldText(TagLib::ByteVector(key)).isEmpty();
}

QString WavTagFile::read(KeyFormat format, const char *key) const
{
    if (format == KeyFormat::Id3v2)
        return Id3v2Frames::read(d->id3v2(), key);
    return d->info() ? toQString(d->info()->fieldText(TagLib::ByteVector(key))) : QString();
}

void WavTagFile::write(KeyFormat format, const char *key, const QString &value)
{
    if (format == KeyFormat::Id3v2) {
        Id3v2Frames::write(d->id3v2(), key, value, false);
        return;
    }
    if (!d->info())
        return;
    // TagLib drops the field when the text is empty.
    d->info()->setFieldText(TagLib::ByteVector(key), toTagString(value));
    if (!d->keepsInfo && !value.isEmpty() && d->id3v2()) {
        // The first INFO field of a file: INFO gets the common fields as well, from the
        // ID3v2 chunk, which the common fields of a save have already reached.
        d->keepsInfo = true;
        const TagLib::ID3v2::Tag *tag = d->id3v2();
        followCommonField(FieldId::Title, toQString(tag->title()));
        followCommonField(FieldId::Artist, toQString(tag->artist()));
        followCommonField(FieldId::Album, toQString(tag->album()));
        followCommonField(FieldId::Genre, toQString(tag->genre()));
        followCommonField(FieldId::Comment, toQString(tag->comment()));
        followCommonField(FieldId::Track, Id3v2Frames::read(tag, trackFrame));
    }
}

void WavTagFile::remove(KeyFormat format, const char *key)
{
    write(format, key, QString());
}

void WavTagFile::writeCover(const QString &)
{
}

bool WavTagFile::ownsField(FieldId id) const
{
    // The other common fields go through TagLib's common tag, the ID3v2 chunk; INFO only
    // keeps copies of them.
    return d->file && id == FieldId::Track;
}

QVariant WavTagFile::fieldValue(FieldId id) const
{
    if (id == FieldId::Track && Id3v2Frames::has(d->id3v2(), trackFrame))
        return Id3v2Frames::read(d->id3v2(), trackFrame);
    return TagHandler::fieldValue(id);
}

void WavTagFile::setFieldValue(FieldId id, const QString &value)
{
    if (id != FieldId::Track) {
        TagHandler::setFieldValue(id, value);
        return;
    }
    Id3v2Frames::write(d->id3v2(), trackFrame, value, false);
    followCommonField(id, value);
}

void WavTagFile::followCommonField(FieldId id, const QString &value)
{
    const FieldKeys &keys = keysOf(id, KeyFormat::RiffInfo);
    if (!d->keepsInfo || !keys.write)
        return;
    // INFO keeps the track number alone.
    const QString text = id == FieldId::Track ? value.section(QLatin1Char('/'), 0, 0) : value;
    write(KeyFormat::RiffInfo, keys.write, text);
    for (const char *key : keys.synonyms) {
        if (has(KeyFormat::RiffInfo, key))
            write(KeyFormat::RiffInfo, key, text);
    }
}

bool WavTagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
