// Saves arbitrary bytes under one suffix the way the save worker does. A save that reports
// failure must leave the bytes as they were; one that reports success must leave a file that
// opens, reads back what was written and did not grow beyond the tag data plus padding.
// The process runs under a 64 MiB file-size limit and libFuzzer's time limit.
#include "fuzzsupport.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

QString coverPath;
qint64 coverSize = 0;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize();
    coverPath = fuzzsupport::scratch() + QStringLiteral("/cover.png");
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(coverPath))
        fuzzsupport::fail("cannot write the cover");
    coverSize = QFileInfo(coverPath).size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size);
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // The preferences and the cover choice come from the input, so that a failure reproduces.
    kst::Preferences::getSingleton()->flacTag = int(size & 1);
    kst::Preferences::getSingleton()->id3v2Version = (size & 2) ? 3 : 4;
    const bool withCover = size & 4;
    {
        kst::ID3TagFileRef ref(path);
        if (ref.isOpen()) {
            ref.setTitle(QStringLiteral("fuzz title"));
            ref.setArtist(QStringLiteral("fuzz artist"));
            ref.setTrack(QStringLiteral("3/9"));
            ref.setCover(withCover ? coverPath : QString());
            ref.setLyrics(QStringLiteral("la la"));
            ref.setAlbumArtist(QStringLiteral("fuzz album artist"));
            ref.setDisc(QStringLiteral("1/2"));
            const bool saved = ref.save();
            const QByteArray after = fileBytes(path);
            if (!saved) {
                if (after != input)
                    fuzzsupport::fail("a save reported as failed changed the file", ref.saveProblem());
            } else {
                // Texts and cover as the layer counts them, four times over, plus 1 MiB.
                const qint64 bound = input.size() + 4 * (2 * coverSize + 1024 + 7 * 100) + 1024 * 1024;
                if (after.size() > bound)
                    fuzzsupport::fail("a save grew the file", QString::number(after.size() - input.size()));
                ref.open(path);
                if (!ref.isOpen())
                    fuzzsupport::fail("a saved file does not open again");
                if (ref.title() != QLatin1String("fuzz title"))
                    fuzzsupport::fail("a saved title does not read back", ref.title());
            }
        } else if (fileBytes(path) != input) {
            fuzzsupport::fail("opening changed the file");
        }
    }
    const QStringList left = QDir(fuzzsupport::scratch()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left.size() != 2)
        fuzzsupport::fail("files left next to the input", left.join(QLatin1Char(' ')));
    return 0;
}
