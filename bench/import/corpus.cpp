/*
 * Builds the benchmark's music collection on disk. make copies a sample fixture of each format
 * into an Artist/Album folder tree and tags each copy through tagFile, giving the single albumArt
 * JPEG to every other block of 20 files. copyFrom copies audio files found below a source folder
 * into numbered subfolders and tags nothing. Both fill a Collection whose formatMix is counted
 * from the paths actually kept.
 */
#include "corpus.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRandomGenerator>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace corpus {

namespace {

TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Every value comes from the file number, with the same divisions make uses for folders: for n =
// 250, artist 2 (250/120), album 20 (250/12), track 11/12 (250%12+1), year 1970 (250%50 is 0),
// genre 7.
TagLib::PropertyMap propertiesFor(int n)
{
    TagLib::PropertyMap map;
    const auto set = [&map](const char *key, const QString &value) {
        // replace overwrites whatever the fixture already holds for the key instead of adding a
        // second value.
        map.replace(key, TagLib::StringList(tagText(value)));
    };
    set("TITLE", QStringLiteral("Track Title %1").arg(n));
    set("ARTIST", QStringLiteral("Artist %1").arg(n / 120));
    set("ALBUM", QStringLiteral("Album Name %1").arg(n / 12));
    set("ALBUMARTIST", QStringLiteral("Artist %1").arg(n / 120));
    set("COMPOSER", QStringLiteral("Composer %1").arg(n % 37));
    set("DATE", QString::number(1970 + n % 50));
    set("TRACKNUMBER", QStringLiteral("%1/12").arg(n % 12 + 1));
    set("DISCNUMBER", QStringLiteral("1/1"));
    set("GENRE", QStringLiteral("Genre %1").arg(n % 9));
    set("COMMENT", QStringLiteral("Ripped for the import benchmark"));
    return map;
}

// Returns a new picture that FLAC::File::addPicture or XiphComment::addPicture takes ownership of;
// the size is fixed at 500 by 500 to match albumArt.
TagLib::FLAC::Picture *flacPicture(const QByteArray &jpeg)
{
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setWidth(500);
    picture->setHeight(500);
    picture->setColorDepth(24);
    picture->setData(TagLib::ByteVector(jpeg.constData(), static_cast<unsigned int>(jpeg.size())));
    return picture;
}

// The TagLib class is chosen by the suffix exactly as written, so anything other than lowercase
// mp3, flac or m4a is opened as Ogg Vorbis. An empty cover adds no picture; the result is whether
// save succeeded.
bool tagFile(const QString &path, int n, const QByteArray &cover)
{
    const QByteArray name = QFile::encodeName(path);
    const TagLib::ByteVector data(cover.constData(), static_cast<unsigned int>(cover.size()));
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("mp3")) {
        TagLib::MPEG::File file(name.constData());
        file.setProperties(propertiesFor(n));
        if (!cover.isEmpty()) {
            auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setMimeType("image/jpeg");
            frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            frame->setPicture(data);
            // ID3v2Tag(true) creates an ID3v2 tag when the copy has none; the tag then owns the
            // frame.
            file.ID3v2Tag(true)->addFrame(frame);
        }
        return file.save();
    }
    if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File file(name.constData());
        file.setProperties(propertiesFor(n));
        if (!cover.isEmpty())
            file.addPicture(flacPicture(cover));
        return file.save();
    }
    if (suffix == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData());
        file.setProperties(propertiesFor(n));
        if (!cover.isEmpty()) {
            TagLib::MP4::CoverArtList art;
            art.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, data));
            file.tag()->setItem("covr", TagLib::MP4::Item(art));
        }
        return file.save();
    }
    TagLib::Ogg::Vorbis::File file(name.constData());
    file.setProperties(propertiesFor(n));
    if (!cover.isEmpty())
        file.tag()->addPicture(flacPicture(cover));
    return file.save();
}

// Counts files per lowercase suffix; QMap keeps its keys sorted, so three mp3 and one flac give "1
// flac, 3 mp3".
QString mixText(const QStringList &paths)
{
    QMap<QString, int> counts;
    for (const QString &path : paths)
        ++counts[QFileInfo(path).suffix().toLower()];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return parts.join(QStringLiteral(", "));
}

} // namespace

QByteArray albumArt()
{
    QImage image(500, 500, QImage::Format_RGB32);
    // A fixed seed yields the same bytes on each call, so every run tags with an identical cover.
    QRandomGenerator random(2026);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(12));
            // Gradients plus up to 11 levels of grain keep the JPEG from shrinking to a trivial
            // size; at x = 250, y = 0 with grain 5 the pixel is (132, 5, 67).
            line[x] = qRgb((x * 255 / 500 + grain) % 256, (y * 255 / 500 + grain) % 256, ((x + y) / 4 + grain) % 256);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF5, 0x9A, 0x23));
    painter.drawEllipse(90, 90, 320, 320);
    painter.setBrush(QColor(0x32, 0xA7, 0x70));
    painter.drawRect(180, 40, 140, 420);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

Collection make(const QString &dir, int count)
{
    // In every 20 files, 14 are MP3 and 2 each are FLAC, M4A and OGG; n % 20 picks the kind.
    static const char *const kinds[] = {"mp3", "mp3", "mp3", "mp3", "mp3", "mp3", "mp3",
                                        "mp3", "mp3", "mp3", "mp3", "mp3", "mp3", "mp3",
                                        "flac", "flac", "m4a", "m4a", "ogg", "ogg"};
    Collection collection;
    collection.cover = albumArt();
    for (int n = 0; n < count; ++n) {
        const QString suffix = QString::fromLatin1(kinds[n % 20]);
        // File 250 goes to Artist 2/Album Name 20 as "11 - Track Title 250.mp3", matching the tags
        // propertiesFor writes.
        const QString folder = QStringLiteral("%1/Artist %2/Album Name %3").arg(dir).arg(n / 120).arg(n / 12);
        const QString path = QStringLiteral("%1/%2 - Track Title %3.%4").arg(folder).arg(n % 12 + 1, 2, 10, QLatin1Char('0')).arg(n).arg(suffix);
        QDir().mkpath(folder);
        // A failed copy or tag skips the file, so paths may hold fewer than count entries and
        // covered counts only kept files.
        if (!QFile::copy(QStringLiteral(SONNARY_FIXTURES_DIR "/sample.") + suffix, path))
            continue;
        // Makes the copy writable by its owner whatever the fixture's permissions, since tagging
        // and the later saves write to it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Blocks of 20 files (each with the whole format mix) alternate: half of every format
        // has a cover.
        const bool withCover = (n / 20) % 2 == 0;
        if (!tagFile(path, n, withCover ? collection.cover : QByteArray()))
            continue;
        collection.paths << path;
        if (withCover)
            ++collection.covered;
    }
    collection.formatMix = mixText(collection.paths);
    return collection;
}

Collection copyFrom(const QString &source, const QString &dir)
{
    static const QStringList suffixes = {QStringLiteral("MP3"),  QStringLiteral("M4A"), QStringLiteral("M4R"),
                                         QStringLiteral("FLAC"), QStringLiteral("OGG"), QStringLiteral("WAV"),
                                         QStringLiteral("APE"),  QStringLiteral("ASF"), QStringLiteral("WMA"),
                                         QStringLiteral("AIFF"), QStringLiteral("AIF")};
    Collection collection;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Suffixes are compared uppercase, so a file ending in .Mp3 is taken too.
        if (!suffixes.contains(info.suffix().toUpper()))
            continue;
        // Every 100 matching files share one numbered folder, so n = 249 goes to dir/2; n advances
        // even when a same-named target already exists, and that file is then left as it is.
        const QString target = QStringLiteral("%1/%2/%3").arg(dir).arg(n++ / 100).arg(info.fileName());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::exists(target) && QFile::copy(info.filePath(), target))
            collection.paths << target;
    }
    collection.formatMix = mixText(collection.paths);
    return collection;
}

} // namespace corpus
