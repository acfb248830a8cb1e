/*
 * Builds one tag handler per file kind on demand and caches it in a map keyed by that kind. A
 * later request for the same kind returns the same object, whatever fileRef is passed then. The
 * factory owns the handlers and deletes them all when it is destroyed, so callers must not delete
 * what create returns. typeForSuffix maps an upper-case extension to a kind, which create then
 * takes.
 */
#include "tags/id3tagfilefactory.h"

#include "tags/aifftagfile.h"
#include "tags/apetagfile.h"
#include "tags/asftagfile.h"
#include "tags/flactagfile.h"
#include "tags/id3tagabstractfileref.h"
#include "tags/mp4tagfile.h"
#include "tags/mpegtagfile.h"
#include "tags/oggtagfile.h"
#include "tags/wavtagfile.h"

#include <QHash>
#include <QString>

namespace kst {

ID3TagFileFactory::ID3TagFileFactory() : files(std::make_unique<QMap<TagFileType, ID3TagAbstractFileRef *>>()) {}

ID3TagFileFactory::~ID3TagFileFactory()
{
    qDeleteAll(*files);
}

ID3TagAbstractFileRef *ID3TagFileFactory::create(TagFileType type, void *fileRef)
{
    // The cached handler wins: its fileRef was fixed when it was built.
    const auto found = files->constFind(type);
    if (found != files->constEnd())
        return found.value();

    ID3TagAbstractFileRef *handler = nullptr;
    switch (type) {
    case Mpeg:
        handler = new MpegTagFile(fileRef);
        break;
    case Mp4:
        handler = new Mp4TagFile(fileRef);
        break;
    case Flac:
        handler = new FlacTagFile(fileRef);
        break;
    case Ape:
        handler = new ApeTagFile(fileRef);
        break;
    case Ogg:
        handler = new OggTagFile(fileRef);
        break;
    case Aiff:
        handler = new AiffTagFile(fileRef);
        break;
    case Asf:
        handler = new AsfTagFile(fileRef);
        break;
    case Wav:
        handler = new WavTagFile(fileRef);
        break;
    }
    // A type outside the switch leaves handler null, and null is never cached, so such a type
    // gives null on every call.
    if (handler)
        files->insert(type, handler);
    return handler;
}

int ID3TagFileFactory::typeForSuffix(const QString &upperSuffix)
{
    static const QHash<QString, TagFileType> table = {
        {QStringLiteral("MP3"), Mpeg},
        {QStringLiteral("M4A"), Mp4},  {QStringLiteral("M4R"), Mp4},  {QStringLiteral("M4B"), Mp4},
        {QStringLiteral("M4P"), Mp4},  {QStringLiteral("MP4"), Mp4},  {QStringLiteral("3G2"), Mp4},
        {QStringLiteral("M4V"), Mp4},
        {QStringLiteral("FLAC"), Flac},
        {QStringLiteral("APE"), Ape},
        {QStringLiteral("OGG"), Ogg},
        {QStringLiteral("AIF"), Aiff}, {QStringLiteral("AIFF"), Aiff}, {QStringLiteral("AFC"), Aiff},
        {QStringLiteral("AIFC"), Aiff},
        {QStringLiteral("WMA"), Asf},  {QStringLiteral("ASF"), Asf},
        {QStringLiteral("WAV"), Wav},
    };
    // Unknown or lower-case suffixes give -1: "mp3" is not found, while "MP3" gives Mpeg.
    return table.value(upperSuffix, static_cast<TagFileType>(-1));
}

} // namespace kst
