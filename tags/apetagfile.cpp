#include "tags/apetagfile.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <QFileInfo>

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>

namespace kst {

namespace {

// A value that starts as a picture file does is raw image bytes, as earlier versions stored
// the cover; anything else is the standard form, a file name and a NUL before the picture.
bool startsWithPicture(const QByteArray &data)
{
    static const char *const signatures[] = {"\xFF\xD8\xFF", "\x89PNG", "GIF8", "BM", "RIFF", "II*", "MM\0*"};
    static const int lengths[] = {3, 4, 4, 2, 4, 3, 4};
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        if (data.startsWith(QByteArray(signatures[i], lengths[i])))
            return true;
    }
    return false;
}

// The longest file name taken as the standard form's name.
constexpr int MaxCoverNameBytes = 1024;

} // namespace

class ApeTagFile::ApeTagFileImpl
{
public:
    explicit ApeTagFileImpl(void *fileRef) : file(fileOf<TagLib::APE::File>(fileRef)) {}

    const TagLib::APE::Item *item(const char *key) const;
    TagLib::APE::Tag *writableTag() const { return file ? file->APETag(!file->hasAPETag()) : nullptr; }

    TagLib::APE::File *file;
};

const TagLib::APE::Item *ApeTagFile::ApeTagFileImpl::item(const char *key) const
{
    if (!file || !file->hasAPETag())
        return nullptr;
    const TagLib::APE::Tag *tag = file->APETag(false);
    if (!tag || tag->isEmpty())
        return nullptr;
    // Item keys are case-insensitive; TagLib keeps them upper-cased in its map.
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    const auto it = items.find(TagLib::String(key).upper());
    return it == items.end() ? nullptr : &it->second;
}

ApeTagFile::ApeTagFile(void *ref) : TagHandler(ref), d(std::make_unique<ApeTagFileImpl>(ref)) {}

ApeTagFile::~ApeTagFile() = default;

QByteArray ApeTagFile::coverData()
{
    const TagLib::APE::Item *cover = d->item(keysOf(FieldId::Cover, KeyFormat::Ape).write);
    if (!cover)
        return QByteArray();
    const QByteArray data = PictureRules::toByteArray(cover->binaryData());
    if (startsWithPicture(data))
        return data;
    const int nul = data.indexOf('\0');
    return nul >= 0 && nul <= MaxCoverNameBytes ? data.mid(nul + 1) : data;
}

QList<KeyFormat> ApeTagFile::formats() const
{
    return {KeyFormat::Ape};
}

bool ApeTagFile::has(KeyFormat, const char *key) const
{
    return d->item(key);
}

QString ApeTagFile::read(KeyFormat, const char *key) const
{
    const TagLib::APE::Item *found = d->item(key);
    return found ? toQString(found->toString()) : QString();
}

void ApeTagFile::write(KeyFormat, const char *key, const QString &value)
{
    TagLib::APE::Tag *tag = d->writableTag();
    if (!tag)
        return;
    tag->removeItem(TagLib::String(key));
    if (!value.isEmpty())
        tag->setItem(TagLib::String(key), TagLib::APE::Item(TagLib::String(key), TagLib::StringList(toTagString(value))));
}

void ApeTagFile::remove(KeyFormat, const char *key)
{
    if (d->item(key))
        d->writableTag()->removeItem(TagLib::String(key));
}

void ApeTagFile::writeCover(const QString &imagePath)
{
    TagLib::APE::Tag *tag = d->writableTag();
    if (!tag)
        return;
    const TagLib::String key(keysOf(FieldId::Cover, KeyFormat::Ape).write);
    tag->removeItem(key);
    const TagLib::ByteVector data = imagePath.isEmpty() ? TagLib::ByteVector() : PictureRules::readImageFile(imagePath);
    if (data.isEmpty())
        return;
    // The name part says only what kind of picture follows: the picked file's own name
    // stays out of the music file.
    const QString suffix = QFileInfo(imagePath).suffix().toLower();
    const QString name = suffix.isEmpty() ? QStringLiteral("cover") : QStringLiteral("cover.") + suffix;
    TagLib::ByteVector value(name.toUtf8().constData());
    value.append('\0');
    value.append(data);
    tag->setData(key, value);
}

bool ApeTagFile::hasFile() const
{
    return d->file;
}

} // namespace kst
