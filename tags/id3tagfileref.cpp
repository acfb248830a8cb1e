#include "tags/id3tagfileref.h"

#include "tags/boundedstream.h"
#include "tags/id3tagfilefactory.h"
#include "tags/id3v2frames.h"
#include "tags/parseguard.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"
#include "tags/saveguard.h"
#include "tags/tagstring.h"
#include "tags/writtenfields.h"

#include <QFileInfo>
#include <QSharedPointer>
#include <QTime>

#include <taglib/fileref.h>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <cstdio>

namespace kst {

class ID3TagFileRef::ID3TagFileRefImpl
{
public:
    explicit ID3TagFileRefImpl(ID3TagFileRef *owner) : owner(owner) {}

    ID3TagAbstractFileRef *selectId3TagFile();
    TagLib::Tag *tag() const { return isOpen() ? fileRef->tag() : nullptr; }
    TagLib::File *file() const { return isOpen() ? fileRef->file() : nullptr; }
    bool isOpen() const { return fileRef && !fileRef->isNull(); }
    bool saveWithRule();
    void openFile();
    void release();
    bool acceptCover(const QString &imagePath);
    bool contentMatchesName() const;

    ID3TagFileRef *owner;
    QSharedPointer<TagLib::FileRef> fileRef;
    QString path;
    QSharedPointer<ID3TagFileFactory> factory;
    // The stream under fileRef; it outlives the TagLib file that reads through it.
    std::unique_ptr<BoundedStream> stream;
    // What the setters were given since the file was opened: what a save may add, and what
    // the saved file must read back.
    WrittenFields written;
    // A setter was given something it must not write; the save is refused.
    bool saveBlocked = false;
    QString saveProblem;
    const std::atomic_bool *abandon = nullptr;
};

void ID3TagFileRef::ID3TagFileRefImpl::release()
{
    // Handlers hold pointers into the TagLib file, and the file reads through the stream.
    factory.reset();
    fileRef.reset();
    stream.reset();
}

void ID3TagFileRef::ID3TagFileRefImpl::openFile()
{
    release();
    written.clear();
    saveBlocked = false;
    if (!ParseGuard::safeToOpen(path, abandon)) {
        fileRef = QSharedPointer<TagLib::FileRef>::create();
        return;
    }
    stream = std::make_unique<BoundedStream>(path, abandon);
    fileRef = QSharedPointer<TagLib::FileRef>::create(stream.get(), true, TagLib::AudioProperties::Average);
    // A parser that ran out of budget has looped over a damaged file: what it made of the
    // file is not to be trusted, let alone saved.
    if (stream->exceeded()) {
        fileRef = QSharedPointer<TagLib::FileRef>::create();
        stream.reset();
        return;
    }
    // TagLib gives an APE file that carries only an ID3v1 tag no APE tag to write into: the
    // common fields would be cut to ID3v1's 30 characters. The APE tag is the file's own.
    if (auto *ape = dynamic_cast<TagLib::APE::File *>(fileRef->file()))
        ape->APETag(true);
}

bool ID3TagFileRef::ID3TagFileRefImpl::acceptCover(const QString &imagePath)
{
    // A missing file or an empty path clears the cover, as asked. A picture that exists but
    // cannot be stored whole would silently clear it too: refuse the save instead.
    const QFileInfo info(imagePath);
    if (imagePath.isEmpty() || !info.exists())
        return true;
    if (!info.isFile() || !info.isReadable() || info.size() > PictureRules::MaxCoverBytes) {
        saveBlocked = true;
        saveProblem = QStringLiteral("the cover picture cannot be stored: ") + imagePath;
        return false;
    }
    return true;
}

ID3TagAbstractFileRef *ID3TagFileRef::ID3TagFileRefImpl::selectId3TagFile()
{
    if (!isOpen())
        return nullptr;
    if (!factory)
        factory = QSharedPointer<ID3TagFileFactory>::create();
    const int type = ID3TagFileFactory::typeForSuffix(upperSuffix(path));
    if (type < 0)
        return nullptr;
    return factory->create(static_cast<TagFileType>(type), fileRef.data());
}

bool ID3TagFileRef::ID3TagFileRefImpl::saveWithRule()
{
    const QString suffix = upperSuffix(path);
    const bool id3v2Family = suffix == QLatin1String("MP3") || suffix == QLatin1String("AIF")
        || suffix == QLatin1String("AIFF") || suffix == QLatin1String("AFC") || suffix == QLatin1String("AIFC")
        || (suffix == QLatin1String("FLAC") && Preferences::getSingleton()->flacTag == 1);
    auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(fileRef->file());
    const bool v3 = id3v2Family && Preferences::getSingleton()->id3v2Version == 3;
    if (mpeg)
        Id3v2Frames::prepareReleaseDate(mpeg->ID3v2Tag(false), v3 ? 3 : 4);
    if (v3) {
        if (mpeg) {
            std::fputs("use ID3v2.3 save.\n", stderr);
            return mpeg->save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                              TagLib::File::DoNotDuplicate);
        }
    }
    return fileRef->save();
}

// The handler follows the file name, TagLib the content. When they disagree the handler has
// no file to write the extended fields into, and a save would drop them while reporting
// success; such a file is read but not saved.
bool ID3TagFileRef::ID3TagFileRefImpl::contentMatchesName() const
{
    TagLib::File *f = file();
    switch (ID3TagFileFactory::typeForSuffix(upperSuffix(path))) {
    case Mpeg:
        return dynamic_cast<TagLib::MPEG::File *>(f);
    case Mp4:
        return dynamic_cast<TagLib::MP4::File *>(f);
    case Flac:
        return dynamic_cast<TagLib::FLAC::File *>(f);
    case Ape:
        return dynamic_cast<TagLib::APE::File *>(f);
    case Ogg:
        return dynamic_cast<TagLib::Ogg::Vorbis::File *>(f);
    case Aiff:
        return dynamic_cast<TagLib::RIFF::AIFF::File *>(f);
    case Asf:
        return dynamic_cast<TagLib::ASF::File *>(f);
    case Wav:
        return dynamic_cast<TagLib::RIFF::WAV::File *>(f);
    default:
        return true;
    }
}

ID3TagFileRef::ID3TagFileRef() : d(std::make_unique<ID3TagFileRefImpl>(this)) {}

ID3TagFileRef::ID3TagFileRef(const QString &path) : ID3TagFileRef()
{
    open(path);
}

ID3TagFileRef::~ID3TagFileRef()
{
    d->release();
}

void ID3TagFileRef::open(const QString &path)
{
    d->path = path;
    d->saveProblem.clear();
    d->openFile();
}

bool ID3TagFileRef::isOpen() const
{
    return d->isOpen();
}

void ID3TagFileRef::close()
{
    if (!isOpen())
        return;
    d->release();
}

void ID3TagFileRef::setAbandonFlag(const std::atomic_bool *flag)
{
    d->abandon = flag;
}

bool ID3TagFileRef::save()
{
    TagLib::File *file = d->file();
    if (!file || file->readOnly()) {
        d->saveProblem = file ? QStringLiteral("the file is read-only") : QStringLiteral("the file is not open");
        return false;
    }
    if (d->saveBlocked)
        return false;
    if (!d->contentMatchesName()) {
        d->saveProblem = QStringLiteral("the content is not what the file name says");
        return false;
    }
    SaveGuard guard(d->path, file);
    // Tag data in every tag the format keeps (ID3v2 with ID3v1, INFO with ID3v2, ...), plus
    // the padding TagLib adds.
    guard.setGrowthAllowance(4 * d->written.bytes() + 1024 * 1024);
    if (!guard.isReady()) {
        d->saveProblem = guard.problem();
        return false;
    }
    d->stream->resetBudget();
    d->stream->setWriteLimit(static_cast<long>(guard.maximumSize()));
    const bool saved = d->saveWithRule() && !d->stream->exceeded();
    // TagLib writes through a buffered stream: only closing the file makes every byte reach
    // the disk, so the check runs on the closed file. The reference is opened again after.
    d->release();
    bool result = false;
    const int handlerType = ID3TagFileFactory::typeForSuffix(upperSuffix(d->path));
    if (saved)
        result = guard.commit([this, handlerType] { return d->written.verify(d->path, handlerType); });
    else
        guard.restore();
    d->saveProblem = result ? QString() : guard.problem();
    d->openFile();
    return result;
}

QString ID3TagFileRef::saveProblem() const
{
    return d->saveProblem;
}

Preferences *ID3TagFileRef::settings() const
{
    return Preferences::getSingleton();
}

QString ID3TagFileRef::title() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? toQString(tag->title()) : QString();
}

QString ID3TagFileRef::artist() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? toQString(tag->artist()) : QString();
}

QString ID3TagFileRef::album() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? toQString(tag->album()) : QString();
}

QString ID3TagFileRef::comment() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? toQString(tag->comment()) : QString();
}

QString ID3TagFileRef::genre() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? toQString(tag->genre()) : QString();
}

unsigned int ID3TagFileRef::year() const
{
    TagLib::Tag *tag = d->tag();
    return tag ? tag->year() : 0;
}

QString ID3TagFileRef::track() const
{
    TagLib::File *file = d->file();
    if (!file)
        return QString();
    const TagLib::PropertyMap map = file->properties();
    const auto it = map.find("TRACKNUMBER");
    if (it == map.end() || it->second.isEmpty())
        return QString();
    return toQString(it->second.front());
}

void ID3TagFileRef::setTitle(const QString &value)
{
    d->written.note(WrittenFields::Title, value);
    if (TagLib::Tag *tag = d->tag())
        tag->setTitle(toTagString(value));
}

void ID3TagFileRef::setArtist(const QString &value)
{
    d->written.note(WrittenFields::Artist, value);
    if (TagLib::Tag *tag = d->tag())
        tag->setArtist(toTagString(value));
}

void ID3TagFileRef::setAlbum(const QString &value)
{
    d->written.note(WrittenFields::Album, value);
    if (TagLib::Tag *tag = d->tag())
        tag->setAlbum(toTagString(value));
}

void ID3TagFileRef::setComment(const QString &value)
{
    d->written.noteUnchecked(value);
    if (TagLib::Tag *tag = d->tag())
        tag->setComment(toTagString(value));
}

void ID3TagFileRef::setGenre(const QString &value)
{
    d->written.note(WrittenFields::Genre, value);
    if (TagLib::Tag *tag = d->tag())
        tag->setGenre(toTagString(value));
}

void ID3TagFileRef::setYear(unsigned int value)
{
    d->written.note(WrittenFields::Year, QString::number(value));
    if (TagLib::Tag *tag = d->tag())
        tag->setYear(value);
}

void ID3TagFileRef::setTrack(const QString &value)
{
    d->written.noteUnchecked(value);
    TagLib::File *file = d->file();
    if (!file)
        return;
    TagLib::PropertyMap map = file->properties();
    map.erase("TRACKNUMBER");
    if (!value.isEmpty())
        map.insert("TRACKNUMBER", TagLib::StringList(toTagString(value)));
    file->setProperties(map);
}

long ID3TagFileRef::fileSize() const
{
    TagLib::File *file = d->file();
    return file ? file->length() : 0;
}

QString ID3TagFileRef::timeText(int seconds)
{
    QString text = QTime(0, 0, 0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
    if (text.startsWith(QLatin1String("00:")))
        text.remove(0, 3);
    return text;
}

QString ID3TagFileRef::time() const
{
    if (!isOpen() || !d->fileRef->audioProperties())
        return QString();
    return timeText(d->fileRef->audioProperties()->lengthInSeconds());
}

QImage &ID3TagFileRef::cover()
{
    if (ID3TagAbstractFileRef *handler = d->selectId3TagFile())
        return handler->cover();
    return coverImage;
}

QByteArray ID3TagFileRef::coverData()
{
    ID3TagAbstractFileRef *handler = d->selectId3TagFile();
    return handler ? handler->coverData() : QByteArray();
}

#define KST_FORWARD_GET(name)                                                   \
    QString ID3TagFileRef::name() const                                         \
    {                                                                           \
        ID3TagAbstractFileRef *handler = d->selectId3TagFile();                 \
        return handler ? handler->name() : QString();                           \
    }
#define KST_FORWARD_SET(name, field)                                            \
    void ID3TagFileRef::name(const QString &value)                              \
    {                                                                           \
        d->written.note(WrittenFields::field, value);                           \
        if (ID3TagAbstractFileRef *handler = d->selectId3TagFile())             \
            handler->name(value);                                               \
    }

KST_FORWARD_GET(lyrics)
KST_FORWARD_GET(albumArtist)
KST_FORWARD_GET(disc)
KST_FORWARD_GET(copyright)
KST_FORWARD_GET(composer)
KST_FORWARD_GET(publisher)
KST_FORWARD_GET(grouping)
KST_FORWARD_GET(releaseDate)

void ID3TagFileRef::setCover(const QString &imagePath)
{
    if (!d->acceptCover(imagePath))
        return;
    d->written.noteCover(imagePath);
    if (ID3TagAbstractFileRef *handler = d->selectId3TagFile())
        handler->setCover(imagePath);
}

KST_FORWARD_SET(setLyrics, Lyrics)
KST_FORWARD_SET(setAlbumArtist, AlbumArtist)
KST_FORWARD_SET(setDisc, Disc)
KST_FORWARD_SET(setCopyright, Copyright)
KST_FORWARD_SET(setComposer, Composer)
KST_FORWARD_SET(setPublisher, Publisher)
KST_FORWARD_SET(setGrouping, Grouping)
KST_FORWARD_SET(setReleaseDate, ReleaseDate)

#undef KST_FORWARD_GET
#undef KST_FORWARD_SET

} // namespace kst
