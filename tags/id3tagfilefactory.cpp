#include "tags/id3tagfilefactory.h"

#include "tags/id3tagabstractfileref.h"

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
    const auto found = files->constFind(type);
    if (found != files->constEnd())
        return found.value();

    ID3TagAbstractFileRef *handler = nullptr;
    switch (type) {
    case Mpeg:
    case Mp4:
    case Flac:
    case Ape:
    case Ogg:
    case Aiff:
    case Asf:
    case Wav:
        // The per-format handlers are wired in here as they are written.
        Q_UNUSED(fileRef);
        break;
    }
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
    return table.value(upperSuffix, static_cast<TagFileType>(-1));
}

} // namespace kst
