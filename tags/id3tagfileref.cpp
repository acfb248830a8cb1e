#include "tags/id3tagfileref.h"

#include "base/pathtext.h"
#include "tags/boundedstream.h"
#include "tags/id3tagfilefactory.h"
#include "tags/id3v2frames.h"
#include "tags/parseguard.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"
#include "tags/savebatch.h"
#include "tags/saveguard.h"
#include "tags/tagstring.h"
#include "tags/trackfield.h"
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
#include <taglib/textidentificationframe.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <cstdio>

namespace kst {

namespace {

// ID3v2.3 has no frame for these ID3v2.4 texts, and TagLib drops them from a v2.3 tag without
// a word. They are kept as TXXX frames named like TagLib's (and other editors') property
// names, which TagLib reads back as the same properties.
void keepV24TextFrames(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return;
    static const char *const frames[][2] = {
        {"TMOO", "MOOD"}, {"TPRO", "PRODUCEDNOTICE"}, {"TSST", "DISCSUBTITLE"}, {"TDTG", "TAGGINGDATE"}};
    for (const auto &entry : frames) {
        const TagLib::ID3v2::FrameList found = tag->frameList(entry[0]);
        if (found.isEmpty())
            continue;
        TagLib::StringList values;
        for (TagLib::ID3v2::Frame *frame : found) {
            if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
                values.append(text->fieldList());
        }
        if (auto *old = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, entry[1]))
            tag->removeFrame(old);
        tag->removeFrames(entry[0]);
        if (!values.isEmpty())
            tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(entry[1], values, TagLib::String::UTF8));
    }
}

} // namespace

class ID3TagFileRef::ID3TagFileRefImpl
{
public:
    ID3TagAbstractFileRef *selectId3TagFile();
    TagLib::Tag *tag() { return isOpen() ? fileRef->tag() : nullptr; }
    TagLib::File *file() { return isOpen() ? fileRef->file() : nullptr; }
    bool isOpen()
    {
        if (reopenPending) {
            reopenPending = false;
            openFile();
        }
        return fileRef && !fileRef->isNull();
    }
    bool saveWithRule();
    void openFile();
    void release();
    bool acceptCover(const QString &imagePath);
    QString commonValue(FieldId id);
    void setCommon(FieldId id, const QString &value);
    bool contentMatchesName();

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
    // Where checked saves wait for their common sync and rename; null: each save is done
    // before save() returns.
    SaveBatch *batch = nullptr;
    std::function<void(ID3TagFileRef &)> inspector;
    // The file is opened again after a save only when it is asked for: most callers close
    // the reference right away.
    bool reopenPending = false;
    const std::atomic_bool *abandon = nullptr;
    // What the file was just before it was parsed; readAsKnown false when it could not be
    // examined. A save checks that it still is.
    SaveBatch::Identity readAs;
    bool readAsKnown = false;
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
    reopenPending = false;
    written.clear();
    saveBlocked = false;
    readAsKnown = SaveBatch::identify(path, readAs);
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
    const int type = ID3TagFileFactory::typeForSuffix(pathtext::upperSuffix(path));
    if (type < 0)
        return nullptr;
    return factory->create(static_cast<TagFileType>(type), fileRef.data());
}

bool ID3TagFileRef::ID3TagFileRefImpl::saveWithRule()
{
    const QString suffix = pathtext::upperSuffix(path);
    const bool id3v2Family = suffix == QLatin1String("MP3") || suffix == QLatin1String("AIF")
        || suffix == QLatin1String("AIFF") || suffix == QLatin1String("AFC") || suffix == QLatin1String("AIFC")
        || (suffix == QLatin1String("FLAC") && Preferences::getSingleton()->flacTag == 1);
    auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(fileRef->file());
    const bool v3 = id3v2Family && Preferences::getSingleton()->id3v2Version == 3;
    if (mpeg)
        Id3v2Frames::prepareReleaseDate(mpeg->ID3v2Tag(false), v3 ? 3 : 4);
    if (mpeg) {
        if (v3) {
            std::fputs("use ID3v2.3 save.\n", stderr);
            // v2.3 has no frame for some v2.4 text fields: they are kept as TXXX frames.
            keepV24TextFrames(mpeg->ID3v2Tag(false));
        }
        // The ID3v2 tag and the other tags the file already has, nothing copied between them:
        // TagLib's plain save would add an ID3v1 tag to a file that had none.
        int tags = TagLib::MPEG::File::ID3v2;
        if (mpeg->hasID3v1Tag())
            tags |= TagLib::MPEG::File::ID3v1;
        if (mpeg->hasAPETag())
            tags |= TagLib::MPEG::File::APE;
        return mpeg->save(tags, TagLib::File::StripOthers, v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate);
    }
    return fileRef->save();
}

// The handler follows the file name, TagLib the content. When they disagree the handler has
// no file to write the extended fields into, and a save would drop them while reporting
// success; such a file is read but not saved.
bool ID3TagFileRef::ID3TagFileRefImpl::contentMatchesName()
{
    TagLib::File *f = file();
    switch (ID3TagFileFactory::typeForSuffix(pathtext::upperSuffix(path))) {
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

ID3TagFileRef::ID3TagFileRef() : d(std::make_unique<ID3TagFileRefImpl>()) {}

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
    if (d->reopenPending) {
        d->reopenPending = false;
        return;
    }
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
    SaveGuard guard(d->path, file, d->readAsKnown ? &d->readAs : nullptr);
    // Tag data in every tag the format keeps (ID3v2 with ID3v1, INFO with ID3v2, ...), plus
    // the padding TagLib adds.
    guard.setGrowthAllowance(4 * d->written.bytes() + 1024 * 1024);
    if (!guard.isReady()) {
        d->saveProblem = guard.problem();
        return false;
    }
    // TagLib writes into the guard's copy: the copy is the same bytes, so every offset TagLib
    // noted while reading holds there too.
    if (!guard.inPlace() && !d->stream->redirect(guard.writePath())) {
        guard.restore();
        d->saveProblem = QStringLiteral("the copy of the file cannot be written");
        d->openFile();
        return false;
    }
    d->stream->resetBudget();
    d->stream->setWriteLimit(static_cast<long>(guard.maximumSize()));
    const bool saved = d->saveWithRule() && !d->stream->exceeded();
    // TagLib writes through a buffered stream: only closing the file makes every byte reach
    // the file, so the check runs on the closed file. The reference is opened again after.
    d->release();
    bool result = false;
    const int handlerType = ID3TagFileFactory::typeForSuffix(pathtext::upperSuffix(d->path));
    if (saved) {
        // One fresh open of what TagLib wrote serves every check: the guard's (kind of file,
        // audio) and the fields'.
        ID3TagFileRef check(guard.writePath());
        result = guard.commit(check.d->file(), [this, &check, handlerType](const QString &) {
            WrittenFields::ReadBack readBack;
            readBack.opened = check.isOpen();
            readBack.value = [&check](FieldId field) { return check.value(field); };
            readBack.coverData = [&check] { return check.coverData(); };
            const QString problem = d->written.verify(readBack, handlerType);
            if (problem.isEmpty() && d->inspector)
                d->inspector(check);
            return problem;
        }, d->batch);
    } else {
        guard.restore();
    }
    d->saveProblem = result ? QString() : guard.problem();
    d->written.clear();
    d->reopenPending = true;
    return result;
}

void ID3TagFileRef::setSaveBatch(SaveBatch *batch)
{
    d->batch = batch;
}

void ID3TagFileRef::setSaveInspector(const std::function<void(ID3TagFileRef &)> &inspector)
{
    d->inspector = inspector;
}

QString ID3TagFileRef::saveProblem() const
{
    return d->saveProblem;
}

Preferences *ID3TagFileRef::settings() const
{
    return Preferences::getSingleton();
}

// The common fields through TagLib's format-neutral tag; the track through the property map,
// the only common place that keeps its total.
QString ID3TagFileRef::ID3TagFileRefImpl::commonValue(FieldId id)
{
    if (id == FieldId::Track) {
        TagLib::File *f = file();
        if (!f)
            return QString();
        const TagLib::PropertyMap map = f->properties();
        const auto it = map.find("TRACKNUMBER");
        if (it == map.end() || it->second.isEmpty())
            return QString();
        return toQString(it->second.front());
    }
    TagLib::Tag *t = tag();
    if (!t)
        return QString();
    switch (id) {
    case FieldId::Title: return toQString(t->title());
    case FieldId::Artist: return toQString(t->artist());
    case FieldId::Album: return toQString(t->album());
    case FieldId::Comment: return toQString(t->comment());
    case FieldId::Genre: return toQString(t->genre());
    case FieldId::Year: return t->year() ? QString::number(t->year()) : QString();
    default: return QString();
    }
}

void ID3TagFileRef::ID3TagFileRefImpl::setCommon(FieldId id, const QString &value)
{
    if (id == FieldId::Track) {
        TrackField::set(file(), value);
        return;
    }
    TagLib::Tag *t = tag();
    if (!t)
        return;
    switch (id) {
    case FieldId::Title: t->setTitle(toTagString(value)); break;
    case FieldId::Artist: t->setArtist(toTagString(value)); break;
    case FieldId::Album: t->setAlbum(toTagString(value)); break;
    case FieldId::Comment: t->setComment(toTagString(value)); break;
    case FieldId::Genre: t->setGenre(toTagString(value)); break;
    case FieldId::Year: t->setYear(value.toUInt()); break;
    default: break;
    }
}

QString ID3TagFileRef::value(FieldId id) const
{
    if (id == FieldId::Cover)
        return QString();
    ID3TagAbstractFileRef *handler = d->selectId3TagFile();
    if (TagFieldTable::field(id).extended) {
        const QVariant held = handler ? handler->fieldValue(id) : QVariant();
        return held.isNull() ? QString() : held.toString();
    }
    if (handler && handler->ownsField(id)) {
        const QVariant held = handler->fieldValue(id);
        if (!held.isNull())
            return held.toString();
    }
    const QString common = d->commonValue(id);
    if (common.isEmpty() && handler) {
        // A format may keep the field in a second place (the INFO chunk of a WAV file).
        const QVariant other = handler->fieldValue(id);
        if (!other.isNull())
            return other.toString();
    }
    return common;
}

void ID3TagFileRef::setValue(FieldId id, const QString &value)
{
    if (id == FieldId::Cover) {
        setCover(value);
        return;
    }
    if (id == FieldId::Comment || id == FieldId::Track)
        d->written.noteUnchecked(value);
    else
        d->written.note(id, value);
    ID3TagAbstractFileRef *handler = d->selectId3TagFile();
    if (TagFieldTable::field(id).extended || (handler && handler->ownsField(id))) {
        if (handler)
            handler->setFieldValue(id, value);
        return;
    }
    d->setCommon(id, value);
    if (handler)
        handler->followCommonField(id, value);
}

QString ID3TagFileRef::title() const { return value(FieldId::Title); }
QString ID3TagFileRef::artist() const { return value(FieldId::Artist); }
QString ID3TagFileRef::album() const { return value(FieldId::Album); }
QString ID3TagFileRef::comment() const { return value(FieldId::Comment); }
QString ID3TagFileRef::genre() const { return value(FieldId::Genre); }
unsigned int ID3TagFileRef::year() const { return value(FieldId::Year).toUInt(); }
QString ID3TagFileRef::track() const { return value(FieldId::Track); }

void ID3TagFileRef::setTitle(const QString &value) { setValue(FieldId::Title, value); }
void ID3TagFileRef::setArtist(const QString &value) { setValue(FieldId::Artist, value); }
void ID3TagFileRef::setAlbum(const QString &value) { setValue(FieldId::Album, value); }
void ID3TagFileRef::setComment(const QString &value) { setValue(FieldId::Comment, value); }
void ID3TagFileRef::setGenre(const QString &value) { setValue(FieldId::Genre, value); }
void ID3TagFileRef::setYear(unsigned int value) { setValue(FieldId::Year, value ? QString::number(value) : QString()); }
void ID3TagFileRef::setTrack(const QString &value) { setValue(FieldId::Track, value); }

QList<RawTags::Entry> ID3TagFileRef::rawTags() const
{
    return RawTags::list(d->file());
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

QString ID3TagFileRef::lyrics() const { return value(FieldId::Lyrics); }
QString ID3TagFileRef::albumArtist() const { return value(FieldId::AlbumArtist); }
QString ID3TagFileRef::disc() const { return value(FieldId::Disc); }
QString ID3TagFileRef::copyright() const { return value(FieldId::Copyright); }
QString ID3TagFileRef::composer() const { return value(FieldId::Composer); }
QString ID3TagFileRef::publisher() const { return value(FieldId::Publisher); }
QString ID3TagFileRef::grouping() const { return value(FieldId::Grouping); }
QString ID3TagFileRef::releaseDate() const { return value(FieldId::ReleaseDate); }

void ID3TagFileRef::setCover(const QString &imagePath)
{
    if (!d->acceptCover(imagePath))
        return;
    d->written.noteCover(imagePath);
    if (ID3TagAbstractFileRef *handler = d->selectId3TagFile())
        handler->setCover(imagePath);
}

void ID3TagFileRef::setLyrics(const QString &value) { setValue(FieldId::Lyrics, value); }
void ID3TagFileRef::setAlbumArtist(const QString &value) { setValue(FieldId::AlbumArtist, value); }
void ID3TagFileRef::setDisc(const QString &value) { setValue(FieldId::Disc, value); }
void ID3TagFileRef::setCopyright(const QString &value) { setValue(FieldId::Copyright, value); }
void ID3TagFileRef::setComposer(const QString &value) { setValue(FieldId::Composer, value); }
void ID3TagFileRef::setPublisher(const QString &value) { setValue(FieldId::Publisher, value); }
void ID3TagFileRef::setGrouping(const QString &value) { setValue(FieldId::Grouping, value); }
void ID3TagFileRef::setReleaseDate(const QString &value) { setValue(FieldId::ReleaseDate, value); }

} // namespace kst
