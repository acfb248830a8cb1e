/*
 * A Qt Test suite that checks how ID3TagFileRef reads and writes tags across audio formats. Each
 * test saves through the reference and then inspects the file either with TagLib directly or
 * through a fresh reference. Every test works on a copy of a fixture placed in a temporary
 * directory, with a serial prefix from m_serial, so no test sees another's edits. Data-driven
 * tests share fixtureRows, which adds a second FLAC row for the ID3v2 mode chosen through
 * Preferences::flacTag. init resets that preference and the ID3v2 version before each test, so a
 * test that changes them does not carry the change into the next.
 */
#include "filebytes.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"
#include "tags/tagstring.h"
#include "testsupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/apeitem.h>
#include <taglib/xiphcomment.h>

using kst::ID3TagFileRef;

namespace {

// Copies exactly size() bytes of the TagLib vector. The size is narrowed to int because that is
// what the QByteArray constructor takes.
QByteArray bytesOf(const TagLib::ByteVector &v)
{
    return QByteArray(v.data(), int(v.size()));
}

// to8Bit(true) yields UTF-8 and fromStdString decodes UTF-8, so non-ASCII text such as "Ärtist" or
// "社" survives the conversion.
QString qs(const TagLib::String &s)
{
    return QString::fromStdString(s.to8Bit(true));
}

// The eight extended text fields in the order of the editor form.
const QStringList extendedNames = {QStringLiteral("lyrics"),   QStringLiteral("albumArtist"),
                                   QStringLiteral("disc"),     QStringLiteral("copyright"),
                                   QStringLiteral("composer"), QStringLiteral("publisher"),
                                   QStringLiteral("grouping"), QStringLiteral("releaseDate")};

// Precondition: v holds at least eight entries in the order of extendedNames, so index 0 is the
// lyrics and index 7 the release date.
void setExtended(ID3TagFileRef &ref, const QStringList &v)
{
    ref.setLyrics(v[0]);
    ref.setAlbumArtist(v[1]);
    ref.setDisc(v[2]);
    ref.setCopyright(v[3]);
    ref.setComposer(v[4]);
    ref.setPublisher(v[5]);
    ref.setGrouping(v[6]);
    ref.setReleaseDate(v[7]);
}

// Returns the eight fields in the same order setExtended writes them, so comparing extended(ref)
// with the written list checks all eight in one QCOMPARE.
QStringList extended(const ID3TagFileRef &ref)
{
    return {ref.lyrics(),   ref.albumArtist(), ref.disc(),     ref.copyright(),
            ref.composer(), ref.publisher(),   ref.grouping(), ref.releaseDate()};
}

// How the album artist is stored, read with TagLib directly and not through our layer:
// null when the frame/field/item/atom is absent, else its text (possibly empty).
QVariant storedAlbumArtist(const QString &path, bool flacId3v2)
{
    // QFile::encodeName gives the path in the local file system encoding, as a narrow string for
    // TagLib's file constructors.
    const QByteArray name = QFile::encodeName(path);
    // The lowercased suffix picks the format, so "SONG.MP3" takes the same branch as "song.mp3".
    const QString suffix = QFileInfo(path).suffix().toLower();
    // MP3, AIFF and FLAC in ID3v2 mode all keep the album artist in a TPE2 frame of an ID3v2 tag,
    // so they share one lookup once the tag is found.
    if (suffix == QLatin1String("mp3") || suffix == QLatin1String("aiff") || suffix == QLatin1String("aif")
        || (suffix == QLatin1String("flac") && flacId3v2)) {
        // Owns whichever concrete file was opened, so the tag pointer taken from it stays usable
        // until the function returns.
        std::unique_ptr<TagLib::File> file;
        TagLib::ID3v2::Tag *tag = nullptr;
        if (suffix == QLatin1String("mp3")) {
            auto *f = new TagLib::MPEG::File(name.constData());
            file.reset(f);
            tag = f->ID3v2Tag();
        } else if (suffix == QLatin1String("flac")) {
            auto *f = new TagLib::FLAC::File(name.constData());
            file.reset(f);
            tag = f->ID3v2Tag();
        } else {
            auto *f = new TagLib::RIFF::AIFF::File(name.constData());
            file.reset(f);
            // For AIFF, tag() is asked for directly. For MPEG and FLAC, the ID3v2 tag is asked for
            // by name with ID3v2Tag().
            tag = f->tag();
        }
        // A missing tag or no TPE2 frame gives a null QVariant. A frame that exists with empty
        // text gives an empty string, which is the difference emptyValue tests.
        if (!tag || tag->frameListMap()["TPE2"].isEmpty())
            return QVariant();
        // Only the first TPE2 frame's text is reported.
        return qs(tag->frameListMap()["TPE2"].front()->toString());
    }
    // FLAC in its default mode keeps the value as an ALBUMARTIST Xiph comment field. Only the
    // first value of that field is returned.
    if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File f(name.constData());
        const auto map = f.xiphComment()->fieldListMap();
        return map.contains("ALBUMARTIST") ? QVariant(qs(map["ALBUMARTIST"].front())) : QVariant();
    }
    if (suffix == QLatin1String("ogg")) {
        TagLib::Ogg::Vorbis::File f(name.constData());
        const auto map = f.tag()->fieldListMap();
        return map.contains("ALBUMARTIST") ? QVariant(qs(map["ALBUMARTIST"].front())) : QVariant();
    }
    // In the RIFF INFO field map each key holds a single string, so the TPE2 entry is converted
    // without taking front().
    if (suffix == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File f(name.constData());
        const auto map = f.InfoTag()->fieldListMap();
        return map.contains("TPE2") ? QVariant(qs(map["TPE2"])) : QVariant();
    }
    // Without an APE tag there is nothing to read. Otherwise the ALBUMARTIST item's text is
    // returned, or null when the item is absent.
    if (suffix == QLatin1String("ape")) {
        TagLib::APE::File f(name.constData());
        if (!f.APETag())
            return QVariant();
        const auto map = f.APETag()->itemListMap();
        return map.contains("ALBUMARTIST") ? QVariant(qs(map["ALBUMARTIST"].toString())) : QVariant();
    }
    // ASF keeps attributes as lists under WM/AlbumArtist. An empty list counts as absent, and only
    // the first attribute's string is reported.
    if (suffix == QLatin1String("wma") || suffix == QLatin1String("asf")) {
        TagLib::ASF::File f(name.constData());
        const auto map = f.tag()->attributeListMap();
        if (!map.contains("WM/AlbumArtist") || map["WM/AlbumArtist"].isEmpty())
            return QVariant();
        return qs(map["WM/AlbumArtist"].front().toString());
    }
    // Any suffix not handled above is taken as MP4, where the album artist is the aART item. Its
    // string list is joined by TagLib's toString.
    TagLib::MP4::File f(name.constData());
    if (!f.tag()->contains("aART"))
        return QVariant();
    return qs(f.tag()->item("aART").toStringList().toString());
}

// Only WAV fixtures are expected to hold no cover. Every other fixture, judged by its suffix, must
// store and return the picture.
bool carriesCover(const QString &fixture)
{
    return !fixture.endsWith(QLatin1String(".wav"));
}

} // namespace

class TestTagHandlers : public QObject
{
    Q_OBJECT

private:
    // Holds every copied fixture and generated image for the whole run. QTemporaryDir removes it
    // when the test object goes away.
    QTemporaryDir m_dir;
    // Incremented to make each file name in m_dir unique. For example, the third copy made in a
    // run of sample.mp3 is named "f3-sample.mp3".
    int m_serial = 0;

    // Copies a fixture into m_dir under a fresh serial prefix and returns the new path, so tests
    // only ever write to copies.
    QString copy(const QString &fixture)
    {
        const QString path = testsupport::copyFixture(fixture, m_dir.path(),
                                                      QStringLiteral("f%1-").arg(++m_serial) + fixture);
        return path;
    }

    // One row per fixture, and FLAC once per mode.
    static void fixtureRows()
    {
        // Two columns: the fixture name, and the FLAC mode written to Preferences::flacTag. Rows
        // use 0 for the default mode and 1 for the mode in which storedAlbumArtist reads ID3v2.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("flacTag");
        for (const QString &name : testsupport::audioFixtures()) {
            // Every fixture gets a mode-0 row, and FLAC fixtures also get a mode-1 row. The mode-1
            // row name is the literal "sample.flac id3v2", whatever the file name.
            QTest::newRow(qPrintable(name)) << name << 0;
            if (name.endsWith(QLatin1String(".flac")))
                QTest::newRow("sample.flac id3v2") << name << 1;
        }
    }

private slots:
    // Runs once before all tests. Every copy depends on the temporary directory having been
    // created.
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    // Runs before each test function and data row. It restores ID3v2.4 writing and FLAC mode 0 on
    // the shared Preferences singleton, which several tests change.
    void init()
    {
        kst::Preferences::getSingleton()->id3v2Version = 4;
        kst::Preferences::getSingleton()->flacTag = 0;
    }

    void extendedFieldsRoundTrip_data() { fixtureRows(); }

    // The fifteen fields of the editor form and the cover, written in the order of the save
    // worker and read back through a fresh reference.
    void extendedFieldsRoundTrip()
    {
        // The FLAC mode is set before any reference is created for this row, so the reference
        // opened below works in the chosen mode.
        QFETCH(QString, fixture);
        QFETCH(int, flacTag);
        kst::Preferences::getSingleton()->flacTag = flacTag;
        const QString path = copy(fixture);
        // The values include two-line text, non-Latin characters, a "1/2" disc pair and a full
        // date, so each format's encoding and disc handling is exercised.
        const QStringList values = {QStringLiteral("Line one\nLïne two 歌"), QStringLiteral("Album Ärtist"),
                                    QStringLiteral("1/2"),                    QStringLiteral("© 2021 Label"),
                                    QStringLiteral("Compöser"),               QStringLiteral("Publisher 社"),
                                    QStringLiteral("Grouping"),               QStringLiteral("2021-03-04")};
        {
            // The write happens in its own scope, so this reference is gone before the file is
            // opened again. The read below then sees only what reached the file.
            ID3TagFileRef ref(path);
            QVERIFY(ref.isOpen());
            ref.setTitle(QStringLiteral("Title"));
            ref.setArtist(QStringLiteral("Artist"));
            ref.setAlbum(QStringLiteral("Album"));
            ref.setYear(1999);
            ref.setGenre(QStringLiteral("Rock"));
            ref.setComment(QStringLiteral("Comment"));
            ref.setTrack(QStringLiteral("4"));
            // setCover takes the path of an image file, not image data.
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            setExtended(ref, values);
            QVERIFY(ref.save());
        }
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        QCOMPARE(ref.title(), QStringLiteral("Title"));
        QCOMPARE(ref.artist(), QStringLiteral("Artist"));
        QCOMPARE(ref.album(), QStringLiteral("Album"));
        // The literal is unsigned because QCOMPARE requires both sides to have the same type, and
        // year() returns an unsigned value here.
        QCOMPARE(ref.year(), 1999u);
        QCOMPARE(ref.genre(), QStringLiteral("Rock"));
        QCOMPARE(ref.track(), QStringLiteral("4"));
        QCOMPARE(extended(ref), values);
        // For WAV, both the raw cover bytes and the decoded image must come back empty, even
        // though a cover was set before the save.
        if (carriesCover(fixture)) {
            // Stored byte for byte, decoded from exactly those bytes.
            QCOMPARE(ref.coverData(), filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))));
            // The fixture JPEG is expected to decode to 200 by 200 pixels.
            QCOMPARE(ref.cover().size(), QSize(200, 200));
        } else {
            QVERIFY(ref.coverData().isEmpty());
            QVERIFY(ref.cover().isNull());
        }
    }

    void emptyValue_data() { fixtureRows(); }

    // Clearing a field: MP3 keeps an empty frame, ASF an empty attribute, every other format
    // (AIFF, FLAC in both modes, Ogg, APE, MP4, WAV) removes what held the value.
    void emptyValue()
    {
        QFETCH(QString, fixture);
        QFETCH(int, flacTag);
        kst::Preferences::getSingleton()->flacTag = flacTag;
        // keepsEmpty decides whether the value stored after clearing must be an empty string or a
        // null QVariant.
        const bool keepsEmpty = fixture.endsWith(QLatin1String(".mp3")) || fixture.endsWith(QLatin1String(".wma"))
            || fixture.endsWith(QLatin1String(".asf"));
        const QString path = copy(fixture);
        {
            ID3TagFileRef ref(path);
            ref.setAlbumArtist(QStringLiteral("Somebody"));
            QVERIFY(ref.save());
        }
        // The first save must leave a real value, so a null result later can only come from the
        // clearing save.
        QCOMPARE(storedAlbumArtist(path, flacTag == 1), QVariant(QStringLiteral("Somebody")));
        {
            ID3TagFileRef ref(path);
            ref.setAlbumArtist(QString());
            QVERIFY(ref.save());
        }
        // This is read with TagLib directly, so the check does not depend on how ID3TagFileRef
        // presents an empty field.
        const QVariant stored = storedAlbumArtist(path, flacTag == 1);
        if (keepsEmpty)
            QCOMPARE(stored, QVariant(QString()));
        else
            QVERIFY2(stored.isNull(), qPrintable(stored.toString()));
        // Through the reference, both outcomes read as empty text.
        ID3TagFileRef ref(path);
        QVERIFY(ref.albumArtist().isEmpty());
    }

    // Only fixtures that carry covers get rows, plus the FLAC ID3v2 mode. That row names
    // "sample.flac" literally.
    void coverSetReplaceRemove_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("flacTag");
        for (const QString &name : testsupport::audioFixtures()) {
            if (carriesCover(name))
                QTest::newRow(qPrintable(name)) << name << 0;
        }
        QTest::newRow("sample.flac id3v2") << QStringLiteral("sample.flac") << 1;
    }

    void coverSetReplaceRemove()
    {
        QFETCH(QString, fixture);
        QFETCH(int, flacTag);
        kst::Preferences::getSingleton()->flacTag = flacTag;
        const QString path = copy(fixture);
        const QString jpg = testsupport::fixturePath(QStringLiteral("cover.jpg"));
        const QString png = testsupport::fixturePath(QStringLiteral("cover.png"));
        // Each call opens a fresh reference, sets the cover and saves. The reference ends with the
        // lambda, so every later read opens the file anew.
        auto saveCover = [&](const QString &image) {
            ID3TagFileRef ref(path);
            ref.setCover(image);
            return ref.save();
        };
        QVERIFY(saveCover(jpg));
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), filebytes::read(jpg));
        }
        // Replacing the JPEG with the PNG must return exactly the PNG bytes. The PNG fixture
        // decodes to 120 by 90 pixels.
        QVERIFY(saveCover(png));
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), filebytes::read(png));
            QCOMPARE(ref.cover().size(), QSize(120, 90));
        }
        // A path that does not exist removes the cover, as does an empty one.
        QVERIFY(saveCover(m_dir.filePath(QStringLiteral("no-such-picture.jpg"))));
        {
            ID3TagFileRef ref(path);
            QVERIFY(ref.coverData().isEmpty());
            QVERIFY(ref.cover().isNull());
        }
        // A cover is stored again first, so the empty-path case starts from a file that has one.
        QVERIFY(saveCover(jpg));
        QVERIFY(saveCover(QString()));
        ID3TagFileRef ref(path);
        QVERIFY(ref.coverData().isEmpty());
    }

    // WAV takes no picture. A save with a cover set must still succeed and put the composer and
    // lyrics into INFO as IMUS and USLT, while no part of the JPEG reaches the file.
    void wavHasNoCover()
    {
        const QString path = copy(QStringLiteral("sample.wav"));
        const QByteArray before = filebytes::read(path);
        {
            ID3TagFileRef ref(path);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            ref.setComposer(QStringLiteral("Composer"));
            ref.setLyrics(QStringLiteral("Words"));
            QVERIFY(ref.save());
        }
        TagLib::RIFF::WAV::File f(QFile::encodeName(path).constData());
        const auto map = f.InfoTag()->fieldListMap();
        QCOMPARE(qs(map["IMUS"]), QStringLiteral("Composer"));
        QCOMPARE(qs(map["USLT"]), QStringLiteral("Words"));
        // Searches the whole saved file for the JPEG's first 64 bytes. Finding none shows the
        // picture went into no chunk at all.
        QVERIFY(!filebytes::read(path).contains(filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))).left(64)));
        ID3TagFileRef ref(path);
        QVERIFY(ref.cover().isNull());
        // before is only used for this size check.
        QVERIFY(before.size() > 0);
    }

    // Both FLAC modes keep the cover in picture blocks; text fields stay with their mode.
    void flacModesShareCovers()
    {
        const QString path = copy(QStringLiteral("sample.flac"));
        // Mode 0 first: the cover goes to a FLAC picture block and the composer to the Xiph
        // comment.
        kst::Preferences::getSingleton()->flacTag = 0;
        {
            ID3TagFileRef ref(path);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
            ref.setComposer(QStringLiteral("Xiph composer"));
            QVERIFY(ref.save());
        }
        // Mode 1 is set before the reference opens. Text is then read from ID3v2, where no
        // composer exists yet, while the cover still comes from the picture block.
        kst::Preferences::getSingleton()->flacTag = 1;
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), filebytes::read(testsupport::fixturePath(QStringLiteral("cover.png"))));
            // isNull, not just isEmpty, shows that ID3v2 has no composer at all.
            QVERIFY(ref.composer().isNull());
            ref.setComposer(QStringLiteral("ID3 composer"));
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
        }
        TagLib::FLAC::File raw(QFile::encodeName(path).constData());
        // There is one picture block after two saves, so the mode-1 cover replaced the mode-0 one
        // instead of adding a second.
        QCOMPARE(raw.pictureList().size(), 1u);
        // The mode-1 save left the Xiph composer untouched. The next line shows the ID3v2 tag
        // holding the new composer in TCOM.
        QCOMPARE(qs(raw.xiphComment()->fieldListMap()["COMPOSER"].front()), QStringLiteral("Xiph composer"));
        QCOMPARE(qs(raw.ID3v2Tag()->frameListMap()["TCOM"].front()->toString()), QStringLiteral("ID3 composer"));
        // Back in mode 0, the reference shows the Xiph composer but the cover written in mode 1.
        kst::Preferences::getSingleton()->flacTag = 0;
        ID3TagFileRef ref(path);
        QCOMPARE(ref.composer(), QStringLiteral("Xiph composer"));
        QCOMPARE(ref.coverData(), filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))));
    }

    // Each row gives the fields stored beforehand, what the reference shows, what it writes, and
    // what COMPOSER and PERFORMER hold afterwards. For example, "flac both" starts with Comp and
    // Perf, shows Comp, and after writing New holds COMPOSER=New and PERFORMER=Perf.
    void xiphComposer_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("composer");  // stored COMPOSER, empty for none
        QTest::addColumn<QString>("performer"); // stored PERFORMER, empty for none
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("composerAfter");
        QTest::addColumn<QString>("performerAfter");
        QTest::newRow("flac both") << QStringLiteral("sample.flac") << QStringLiteral("Comp") << QStringLiteral("Perf")
                                   << QStringLiteral("Comp") << QStringLiteral("New") << QStringLiteral("New")
                                   << QStringLiteral("Perf");
        QTest::newRow("ogg old form") << QStringLiteral("sample.ogg") << QString() << QStringLiteral("Old")
                                      << QStringLiteral("Old") << QStringLiteral("New") << QStringLiteral("New")
                                      << QStringLiteral("Old");
        // Clearing the composer where only PERFORMER held it leaves both fields absent. A
        // non-empty write, as in "ogg old form", keeps PERFORMER.
        QTest::newRow("flac old form cleared") << QStringLiteral("sample.flac") << QString() << QStringLiteral("Old")
                                               << QStringLiteral("Old") << QString() << QString() << QString();
        QTest::newRow("ogg composer alone") << QStringLiteral("sample.ogg") << QStringLiteral("Comp") << QString()
                                            << QStringLiteral("Comp") << QStringLiteral("New")
                                            << QStringLiteral("New") << QString();
    }

    // The composer is COMPOSER; PERFORMER (the performing artist, and where earlier versions
    // kept the composer) is read only without COMPOSER and left alone by a change.
    void xiphComposer()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, composer);
        QFETCH(QString, performer);
        QFETCH(QString, shown);
        QFETCH(QString, written);
        QFETCH(QString, composerAfter);
        QFETCH(QString, performerAfter);
        const QString path = copy(fixture);
        // Returns the Xiph comment for either file type. FLAC asks for xiphComment(true), while a
        // Vorbis file's tag() is the comment itself. The if constexpr lets one generic lambda
        // serve both types.
        auto comment = [&](auto &file) -> TagLib::Ogg::XiphComment * {
            if constexpr (std::is_same<std::decay_t<decltype(file)>, TagLib::FLAC::File>::value)
                return file.xiphComment(true);
            else
                return file.tag();
        };
        // Takes the file by forwarding reference, so a temporary TagLib file can be passed
        // straight in and is destroyed when the call's full expression ends.
        auto check = [&](auto &&file) {
            TagLib::Ogg::XiphComment *xiph = comment(file);
            const auto map = xiph->fieldListMap();
            // An absent field reads as a null QString, which matches the empty expected values in
            // the table.
            QCOMPARE(map.contains("COMPOSER") ? qs(map["COMPOSER"].front()) : QString(), composerAfter);
            QCOMPARE(map.contains("PERFORMER") ? qs(map["PERFORMER"].front()) : QString(), performerAfter);
        };
        // Writes the starting fields with TagLib itself and saves. Empty table entries are
        // skipped, so for them the field is absent rather than empty.
        auto store = [&](auto &&file) {
            TagLib::Ogg::XiphComment *xiph = comment(file);
            if (!composer.isEmpty())
                xiph->addField("COMPOSER", kst::toTagString(composer));
            if (!performer.isEmpty())
                xiph->addField("PERFORMER", kst::toTagString(performer));
            return file.save();
        };
        const QByteArray name = QFile::encodeName(path);
        // store runs on a temporary file object, so the file is saved and that object destroyed
        // before ID3TagFileRef opens the path.
        if (fixture.endsWith(QLatin1String(".flac")))
            QVERIFY(store(TagLib::FLAC::File(name.constData())));
        else
            QVERIFY(store(TagLib::Ogg::Vorbis::File(name.constData())));
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.composer(), shown);
            ref.setComposer(written);
            // On failure, saveProblem supplies the message shown by QVERIFY2.
            QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        }
        if (fixture.endsWith(QLatin1String(".flac")))
            check(TagLib::FLAC::File(name.constData()));
        else
            check(TagLib::Ogg::Vorbis::File(name.constData()));
        // A fresh reference must show exactly the value written, including empty text for the
        // clearing row.
        ID3TagFileRef ref(path);
        QCOMPARE(ref.composer(), written);
    }

    void frontCoverSelection_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("flac") << QStringLiteral("sample.flac");
        QTest::newRow("ogg") << QStringLiteral("sample.ogg");
        QTest::newRow("wma") << QStringLiteral("sample.wma");
    }

    // FLAC, Ogg and ASF show the first picture of type front cover and ignore the others.
    void frontCoverSelection()
    {
        QFETCH(QString, fixture);
        const QByteArray back = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.png")));
        const QByteArray front = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg")));
        // Writes a back cover and, when asked, a front cover after it, using TagLib directly.
        // Because the front cover comes second, a reader that just took the first picture would
        // return the back cover.
        auto addPictures = [&](const QString &path, bool withFront) {
            const QByteArray name = QFile::encodeName(path);
            const TagLib::ByteVector backData(back.constData(), uint(back.size()));
            const TagLib::ByteVector frontData(front.constData(), uint(front.size()));
            if (fixture.endsWith(QLatin1String(".wma"))) {
                TagLib::ASF::File f(name.constData());
                // ASF keeps pictures as attribute values in a list under WM/Picture. setAttribute
                // sets that name to the whole list built here.
                TagLib::ASF::AttributeList list;
                TagLib::ASF::Picture p;
                p.setType(TagLib::ASF::Picture::BackCover);
                p.setPicture(backData);
                list.append(TagLib::ASF::Attribute(p));
                if (withFront) {
                    p.setType(TagLib::ASF::Picture::FrontCover);
                    p.setPicture(frontData);
                    list.append(TagLib::ASF::Attribute(p));
                }
                f.tag()->setAttribute("WM/Picture", list);
                return f.save();
            }
            // FLAC and Vorbis both use TagLib's FLAC::Picture type, so one helper builds the heap
            // pictures handed to addPicture for either format.
            auto makePicture = [](TagLib::FLAC::Picture::Type type, const TagLib::ByteVector &data) {
                auto *p = new TagLib::FLAC::Picture;
                p->setType(type);
                p->setData(data);
                p->setMimeType("image/x");
                return p;
            };
            if (fixture.endsWith(QLatin1String(".flac"))) {
                TagLib::FLAC::File f(name.constData());
                f.addPicture(makePicture(TagLib::FLAC::Picture::BackCover, backData));
                if (withFront)
                    f.addPicture(makePicture(TagLib::FLAC::Picture::FrontCover, frontData));
                return f.save();
            }
            TagLib::Ogg::Vorbis::File f(name.constData());
            f.tag()->addPicture(makePicture(TagLib::FLAC::Picture::BackCover, backData));
            if (withFront)
                f.tag()->addPicture(makePicture(TagLib::FLAC::Picture::FrontCover, frontData));
            return f.save();
        };
        // With only a back cover, the reference must show no cover: a picture of another type
        // never takes the front cover's place.
        const QString onlyBack = copy(fixture);
        QVERIFY(addPictures(onlyBack, false));
        {
            ID3TagFileRef ref(onlyBack);
            QVERIFY(ref.coverData().isEmpty());
            QVERIFY(ref.cover().isNull());
        }
        const QString second = copy(fixture);
        QVERIFY(addPictures(second, true));
        ID3TagFileRef ref(second);
        QCOMPARE(ref.coverData(), front);
        // setCover replaces the front cover alone: the back cover stays where it was.
        const QByteArray newFront = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))) + QByteArray(16, '\0');
        // The serial keeps this image's name unique within m_dir.
        const QString newFrontPath = m_dir.filePath(QStringLiteral("new-front-%1.jpg").arg(++m_serial));
        QVERIFY(filebytes::write(newFrontPath, newFront));
        // What the format kept of the two pictures (an ASF file reads back one picture
        // attribute of a name).
        QSet<QByteArray> others = picturesOf(second, fixture);
        // The front must be among the stored pictures. For FLAC and Ogg the rest must be exactly
        // the back cover; for ASF the rest is not checked.
        QVERIFY(others.remove(front));
        if (!fixture.endsWith(QLatin1String(".wma")))
            QCOMPARE(others, QSet<QByteArray>{back});
        // ref is still open on the file from before. open() below reloads it after the save.
        ref.setCover(newFrontPath);
        QVERIFY(ref.save());
        ref.open(second);
        QCOMPARE(ref.coverData(), newFront);
        ref.close();
        // After the replacement, the file must hold the other pictures plus the new front and
        // nothing else. Being sets, the two sides ignore order.
        QCOMPARE(picturesOf(second, fixture), QSet<QByteArray>(others).unite(QSet<QByteArray>{newFront}));
        // Cleared, the front cover goes and the back cover still stays.
        ref.open(second);
        ref.setCover(QString());
        QVERIFY(ref.save());
        ref.open(second);
        QVERIFY(ref.coverData().isEmpty());
        ref.close();
        // Clearing must leave exactly the other pictures.
        QCOMPARE(picturesOf(second, fixture), others);
    }

    // Every picture a file holds, whatever its type.
    static QSet<QByteArray> picturesOf(const QString &path, const QString &fixture)
    {
        // Collects every picture with TagLib, whatever its type. As a set, identical picture bytes
        // count once.
        QSet<QByteArray> found;
        const QByteArray name = QFile::encodeName(path);
        auto add = [&found](const TagLib::ByteVector &data) { found.insert(QByteArray(data.data(), int(data.size()))); };
        if (fixture.endsWith(QLatin1String(".wma"))) {
            TagLib::ASF::File f(name.constData());
            for (const TagLib::ASF::Attribute &attribute : f.tag()->attribute("WM/Picture"))
                add(attribute.toPicture().picture());
        } else if (fixture.endsWith(QLatin1String(".flac"))) {
            TagLib::FLAC::File f(name.constData());
            for (const TagLib::FLAC::Picture *picture : f.pictureList())
                add(picture->data());
        } else {
            TagLib::Ogg::Vorbis::File f(name.constData());
            for (const TagLib::FLAC::Picture *picture : f.tag()->pictureList())
                add(picture->data());
        }
        return found;
    }

    // MP3 shows its first APIC frame whatever the picture type; setCover replaces that frame
    // and keeps the others after it.
    void mp3FirstPictureWins()
    {
        const QString path = copy(QStringLiteral("sample.mp3"));
        const QByteArray png = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.png")));
        {
            TagLib::MPEG::File f(QFile::encodeName(path).constData());
            // Adds two APIC frames: first an Artist picture holding the PNG, then a FrontCover
            // holding the single byte "x". This shows the first frame is used even though the
            // second is the front cover.
            for (int i = 0; i < 2; ++i) {
                auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
                frame->setType(i == 0 ? TagLib::ID3v2::AttachedPictureFrame::Artist
                                      : TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                frame->setPicture(i == 0 ? TagLib::ByteVector(png.constData(), uint(png.size())) : TagLib::ByteVector("x"));
                f.ID3v2Tag(true)->addFrame(frame);
            }
            QVERIFY(f.save());
        }
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), png);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
        }
        const QByteArray jpg = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg")));
        {
            TagLib::MPEG::File f(QFile::encodeName(path).constData());
            const TagLib::ID3v2::FrameList frames = f.ID3v2Tag()->frameListMap()["APIC"];
            // There are still two frames. The first now holds the JPEG, and the second keeps its
            // FrontCover type and its "x" content.
            QCOMPARE(frames.size(), 2u);
            auto *first = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frames.front());
            auto *second = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frames.back());
            QVERIFY(first && second);
            QCOMPARE(QByteArray(first->picture().data(), int(first->picture().size())), jpg);
            QCOMPARE(second->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            QCOMPARE(second->picture(), TagLib::ByteVector("x"));
        }
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), jpg);
            // Without a cover, no other picture may show in its place: every frame goes.
            ref.setCover(QString());
            QVERIFY(ref.save());
        }
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        // After clearing, no APIC frame of any type remains.
        QVERIFY(f.ID3v2Tag()->frameListMap()["APIC"].isEmpty());
    }

    // Lyrics go into the frame that showed them: its language and description stay, and
    // lyrics in a further language are left alone.
    void mp3LyricsKeepTheirFrame()
    {
        const QString path = copy(QStringLiteral("sample.mp3"));
        {
            TagLib::MPEG::File f(QFile::encodeName(path).constData());
            // Adds two USLT frames in order: deu then eng, with descriptions "deu words" and "eng
            // words" and texts "old deu" and "old eng".
            for (const char *language : {"deu", "eng"}) {
                auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
                frame->setLanguage(language);
                frame->setDescription(TagLib::String(language) + " words");
                frame->setText(TagLib::String("old ") + language);
                f.ID3v2Tag(true)->addFrame(frame);
            }
            QVERIFY(f.save());
        }
        {
            ID3TagFileRef ref(path);
            // The first frame's text is what the reference shows.
            QCOMPARE(ref.lyrics(), QStringLiteral("old deu"));
            ref.setLyrics(QStringLiteral("neue Zeilen \u00e4"));
            QVERIFY(ref.save());
        }
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        const TagLib::ID3v2::FrameList frames = f.ID3v2Tag()->frameListMap()["USLT"];
        // Still two frames: the first keeps its language and description but has the new text,
        // while the second is unchanged.
        QCOMPARE(frames.size(), 2u);
        auto *first = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frames.front());
        auto *second = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frames.back());
        QVERIFY(first && second);
        QCOMPARE(first->language(), TagLib::ByteVector("deu"));
        QCOMPARE(first->description(), TagLib::String("deu words"));
        // kst::toQString converts the stored text, so the non-ASCII "ä" compares as a QString.
        QCOMPARE(kst::toQString(first->text()), QStringLiteral("neue Zeilen \u00e4"));
        QCOMPARE(second->language(), TagLib::ByteVector("eng"));
        QCOMPARE(second->text(), TagLib::String("old eng"));
    }

    // Pairs image names that differ in extension and case with the exact MIME string each format
    // is expected to store. For MP4 the expected value is the cover art format number written as
    // text.
    void storedMimeType_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("imageName");
        QTest::addColumn<QString>("mime");
        QTest::newRow("mp3 jpg") << QStringLiteral("sample.mp3") << QStringLiteral("a.jpg") << QStringLiteral("image/jpeg");
        QTest::newRow("mp3 PNG") << QStringLiteral("sample.mp3") << QStringLiteral("a.PNG") << QStringLiteral("image/png");
        QTest::newRow("mp3 JPEG") << QStringLiteral("sample.mp3") << QStringLiteral("a.JPEG") << QStringLiteral("image/JPEG");
        QTest::newRow("aiff png") << QStringLiteral("sample.aiff") << QStringLiteral("a.png") << QStringLiteral("image/png");
        QTest::newRow("flac PNG") << QStringLiteral("sample.flac") << QStringLiteral("a.PNG") << QStringLiteral("image/PNG");
        QTest::newRow("flac JPG") << QStringLiteral("sample.flac") << QStringLiteral("a.JPG") << QStringLiteral("image/jpeg");
        QTest::newRow("ogg jpeg") << QStringLiteral("sample.ogg") << QStringLiteral("a.jpeg") << QStringLiteral("image/jpeg");
        QTest::newRow("wma png") << QStringLiteral("sample.wma") << QStringLiteral("a.png") << QStringLiteral("image/png");
        QTest::newRow("m4a jpeg") << QStringLiteral("sample.m4a") << QStringLiteral("a.jpeg") << QStringLiteral("0");
        QTest::newRow("m4a jpg") << QStringLiteral("sample.m4a") << QStringLiteral("a.jpg") << QStringLiteral("13");
        QTest::newRow("m4a png") << QStringLiteral("sample.m4a") << QStringLiteral("a.png") << QStringLiteral("14");
    }

    // What other programs see of a cover's type, read with TagLib directly.
    void storedMimeType()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, imageName);
        QFETCH(QString, mime);
        const QString path = copy(fixture);
        // Only the extension picks the source image: a name ending in png, in any case, gets
        // cover.png, and any other name gets cover.jpg.
        const bool png = imageName.endsWith(QLatin1String("png"), Qt::CaseInsensitive);
        // The image is copied under the row's name, so the extension the reference sees is that of
        // imageName. m_serial is not incremented here; it reuses the value copy just set.
        const QString image = testsupport::copyFixture(png ? QStringLiteral("cover.png") : QStringLiteral("cover.jpg"),
                                                       m_dir.path(), QStringLiteral("img%1-").arg(m_serial) + imageName);
        {
            ID3TagFileRef ref(path);
            ref.setCover(image);
            QVERIFY(ref.save());
        }
        const QByteArray name = QFile::encodeName(path);
        QString stored;
        if (fixture.endsWith(QLatin1String(".mp3"))) {
            TagLib::MPEG::File f(name.constData());
            // Reads the MIME type of the first APIC frame, cast to AttachedPictureFrame to reach
            // mimeType().
            stored = qs(static_cast<TagLib::ID3v2::AttachedPictureFrame *>(f.ID3v2Tag()->frameListMap()["APIC"].front())->mimeType());
        } else if (fixture.endsWith(QLatin1String(".aiff"))) {
            TagLib::RIFF::AIFF::File f(name.constData());
            stored = qs(static_cast<TagLib::ID3v2::AttachedPictureFrame *>(f.tag()->frameListMap()["APIC"].front())->mimeType());
        } else if (fixture.endsWith(QLatin1String(".flac"))) {
            TagLib::FLAC::File f(name.constData());
            stored = qs(f.pictureList().front()->mimeType());
            // FLAC also records the picture width, 120 for the PNG and 200 for the JPEG, and the
            // description "cover".
            QCOMPARE(f.pictureList().front()->width(), png ? 120 : 200);
            QCOMPARE(f.pictureList().front()->description(), TagLib::String("cover"));
        } else if (fixture.endsWith(QLatin1String(".ogg"))) {
            TagLib::Ogg::Vorbis::File f(name.constData());
            stored = qs(f.tag()->pictureList().front()->mimeType());
        } else if (fixture.endsWith(QLatin1String(".wma"))) {
            TagLib::ASF::File f(name.constData());
            const TagLib::ASF::Picture p = f.tag()->attributeListMap()["WM/Picture"].front().toPicture();
            stored = qs(p.mimeType());
            QCOMPARE(qs(p.description()), QStringLiteral("cover"));
        } else {
            TagLib::MP4::File f(name.constData());
            // MP4 stores no MIME string, so the first cover's format number is turned into text to
            // compare with the table.
            stored = QString::number(f.tag()->item("covr").toCoverArtList().front().format());
        }
        QCOMPARE(stored, mime);
    }

    // Columns: the text written, the two numbers of the disk item, and the text read back. For
    // example, "2/" stores 2 and 0 and reads back "2/0", while "x/4" stores 0 and 4.
    void mp4DiscPair_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("disc only") << QStringLiteral("2") << 2 << -1 << QStringLiteral("2");
        QTest::newRow("disc and total") << QStringLiteral("2/3") << 2 << 3 << QStringLiteral("2/3");
        QTest::newRow("empty total") << QStringLiteral("2/") << 2 << 0 << QStringLiteral("2/0");
        QTest::newRow("not a number") << QStringLiteral("x/4") << 0 << 4 << QStringLiteral("0/4");
    }

    void mp4DiscPair()
    {
        QFETCH(QString, value);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, readBack);
        const QString path = copy(QStringLiteral("sample.m4a"));
        {
            ID3TagFileRef ref(path);
            ref.setDisc(value);
            QVERIFY(ref.save());
        }
        {
            TagLib::MP4::File f(QFile::encodeName(path).constData());
            // Reads the disk item as TagLib stores it, independently of the reference.
            const TagLib::MP4::Item::IntPair pair = f.tag()->item("disk").toIntPair();
            QCOMPARE(pair.first, first);
            QCOMPARE(pair.second, second);
        }
        ID3TagFileRef ref(path);
        QCOMPARE(ref.disc(), readBack);
    }

    // Written elsewhere with disc 1 and total 0, the disc reads as 1/0.
    void mp4DiscWrittenElsewhere()
    {
        const QString path = copy(QStringLiteral("sample.m4a"));
        {
            TagLib::MP4::File f(QFile::encodeName(path).constData());
            // Item(1, 0) is an int pair. The zero total still shows, so the disc reads as "1/0"
            // and not "1".
            f.tag()->setItem("disk", TagLib::MP4::Item(1, 0));
            QVERIFY(f.save());
        }
        ID3TagFileRef ref(path);
        QCOMPARE(ref.disc(), QStringLiteral("1/0"));
    }

    // A file without an "ilst" atom: nothing to read, but the first save writes every field
    // (the common fields of the same save create the tag anyway).
    void mp4WithoutTag()
    {
        const QString path = copy(QStringLiteral("sample.m4a"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // Finds the first "udta" atom type in the file bytes. Replacing it with "free" keeps
            // the same length, so TagLib finds no tag while every atom size still matches.
            const int udta = bytes.indexOf("udta");
            // The atom name must be found past offset zero.
            QVERIFY(udta > 0);
            bytes.replace(udta, 4, "free");
            // Writes the whole buffer back from the start. The size is unchanged, so nothing needs
            // truncating.
            f.seek(0);
            f.write(bytes);
        }
        {
            TagLib::MP4::File f(QFile::encodeName(path).constData());
            QVERIFY(!f.hasMP4Tag());
        }
        {
            ID3TagFileRef ref(path);
            // With no tag, the album artist is null, not just empty.
            QVERIFY(ref.albumArtist().isNull());
            QVERIFY(ref.coverData().isEmpty());
            ref.setTitle(QStringLiteral("T"));
            ref.setAlbumArtist(QStringLiteral("AA"));
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
            QVERIFY(ref.save());
        }
        ID3TagFileRef ref(path);
        QCOMPARE(ref.title(), QStringLiteral("T"));
        QCOMPARE(ref.albumArtist(), QStringLiteral("AA"));
        // The cover written into the new tag decodes to the PNG's 120 by 90.
        QCOMPARE(ref.cover().size(), QSize(120, 90));
    }

    // The APE cover is written in the standard form, a file name and a NUL before the picture;
    // both that form and the raw image bytes that earlier versions wrote read as the cover.
    void apeCoverForms()
    {
        const QString path = copy(QStringLiteral("sample.ape"));
        const QByteArray jpg = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg")));
        const QByteArray png = filebytes::read(testsupport::fixturePath(QStringLiteral("cover.png")));
        {
            ID3TagFileRef ref(path);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
        }
        {
            TagLib::APE::File f(QFile::encodeName(path).constData());
            // The map is looked up with the upper-case key, while the item's own key keeps the
            // mixed case checked on the next line.
            const TagLib::APE::Item item = f.APETag()->itemListMap()["COVER ART (FRONT)"];
            QCOMPARE(qs(item.key()), QStringLiteral("Cover Art (Front)"));
            // The expected layout is the image's file name "cover.jpg", one NUL byte, then the
            // JPEG bytes.
            QCOMPARE(bytesOf(item.binaryData()), QByteArray("cover.jpg") + '\0' + jpg);
        }
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), jpg);
            QCOMPARE(ref.cover().size(), QSize(200, 200));
        }
        // Each raw image, with no name and no NUL, is then stored with TagLib and must read back
        // byte for byte. The PNG goes first, so the JPEG pass overwrites a different picture.
        for (const QByteArray &raw : {png, jpg}) {
            {
                TagLib::APE::File f(QFile::encodeName(path).constData());
                f.APETag()->setData("COVER ART (FRONT)", TagLib::ByteVector(raw.constData(), uint(raw.size())));
                QVERIFY(f.save());
            }
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), raw);
        }
    }

    // A WAV file tagged elsewhere with a RIFF INFO chunk alone shows its common fields; a save
    // keeps INFO's copies in step and the extended fields where they were.
    void wavInfoCommonFields()
    {
        const QString path = copy(QStringLiteral("sample.wav"));
        const QByteArray name = QFile::encodeName(path);
        {
            // Only INFO is written here: title, artist, and a composer under IMUS.
            TagLib::RIFF::WAV::File f(name.constData());
            f.InfoTag()->setTitle("Info title");
            f.InfoTag()->setArtist("Info artist");
            f.InfoTag()->setFieldText("IMUS", "Info composer");
            QVERIFY(f.save());
        }
        {
            ID3TagFileRef ref(path);
            // The reference shows INFO's title and artist, and IMUS as the composer.
            QCOMPARE(ref.title(), QStringLiteral("Info title"));
            QCOMPARE(ref.artist(), QStringLiteral("Info artist"));
            QCOMPARE(ref.composer(), QStringLiteral("Info composer"));
            ref.setTitle(QStringLiteral("New title"));
            ref.setAlbum(QStringLiteral("New album"));
            ref.setTrack(QStringLiteral("4/10"));
            QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        }
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.track(), QStringLiteral("4/10"));
        }
        TagLib::RIFF::WAV::File f(name.constData());
        // INFO's track() holds the number 4 alone, while the reference read back "4/10".
        QCOMPARE(f.InfoTag()->track(), 4u);
        QCOMPARE(qs(f.InfoTag()->title()), QStringLiteral("New title"));
        QCOMPARE(qs(f.InfoTag()->album()), QStringLiteral("New album"));
        // The artist was not changed in this save, so INFO keeps its own value.
        QCOMPARE(qs(f.InfoTag()->artist()), QStringLiteral("Info artist"));
        // The common fields also reach an ID3v2 tag, as the new title shows.
        QCOMPARE(qs(f.ID3v2Tag()->title()), QStringLiteral("New title"));
        // The composer stays in IMUS after the save.
        QCOMPARE(qs(f.InfoTag()->fieldText("IMUS")), QStringLiteral("Info composer"));
    }

    // A WAV file without INFO gets none from a change of a common field alone.
    void wavWithoutInfoStaysSo()
    {
        const QString path = copy(QStringLiteral("sample.wav"));
        {
            ID3TagFileRef ref(path);
            ref.setTitle(QStringLiteral("Title"));
            QVERIFY(ref.save());
        }
        {
            TagLib::RIFF::WAV::File f(QFile::encodeName(path).constData());
            // Only ID3v2 holds the title, and no INFO chunk was created.
            QVERIFY(!f.hasInfoTag());
            QCOMPARE(qs(f.ID3v2Tag()->title()), QStringLiteral("Title"));
        }
        // The first extended field starts INFO, and INFO gets the common fields with it.
        {
            ID3TagFileRef ref(path);
            ref.setArtist(QStringLiteral("Artist"));
            ref.setComposer(QStringLiteral("Composer"));
            QVERIFY(ref.save());
        }
        TagLib::RIFF::WAV::File f(QFile::encodeName(path).constData());
        // The composer set in the second save is in IMUS. INFO also has the title from the first
        // save and the artist from this one.
        QCOMPARE(qs(f.InfoTag()->fieldText("IMUS")), QStringLiteral("Composer"));
        QCOMPARE(qs(f.InfoTag()->title()), QStringLiteral("Title"));
        QCOMPARE(qs(f.InfoTag()->artist()), QStringLiteral("Artist"));
    }

    void genreNumbers_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("readBack");
        // The MP3 rows give "17", "(17)" and "Rock", and all three must read back as "Rock". The
        // FLAC row stores "17" and reads the digits back unchanged.
        QTest::newRow("mp3 number") << QStringLiteral("sample.mp3") << QStringLiteral("17") << QStringLiteral("Rock");
        QTest::newRow("mp3 (number)") << QStringLiteral("sample.mp3") << QStringLiteral("(17)") << QStringLiteral("Rock");
        QTest::newRow("mp3 name") << QStringLiteral("sample.mp3") << QStringLiteral("Rock") << QStringLiteral("Rock");
        QTest::newRow("flac number") << QStringLiteral("sample.flac") << QStringLiteral("17") << QStringLiteral("17");
    }

    // ID3v2 shows a genre given as an ID3v1 number by its name; the save still stands.
    void genreNumbers()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, genre);
        QFETCH(QString, readBack);
        const QString path = copy(fixture);
        {
            ID3TagFileRef ref(path);
            ref.setGenre(genre);
            // The save must succeed for the numeric forms too.
            QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        }
        ID3TagFileRef ref(path);
        QCOMPARE(ref.genre(), readBack);
    }

    // An APE file tagged by others with ID3v1 alone: what is saved goes to an APE tag, whole.
    void apeWithOnlyId3v1()
    {
        const QString path = copy(QStringLiteral("sample.ape"));
        {
            // ID3v1Tag(true) creates an ID3v1 tag. The next block confirms the file then has it
            // and no APE tag.
            TagLib::APE::File f(QFile::encodeName(path).constData());
            f.ID3v1Tag(true)->setTitle("Old title");
            QVERIFY(f.save());
        }
        {
            TagLib::APE::File f(QFile::encodeName(path).constData());
            QVERIFY(f.hasID3v1Tag());
            QVERIFY(!f.hasAPETag());
        }
        // The title is longer than 30 characters, so reading it back whole shows it went to the
        // APE tag and not only to ID3v1.
        const QString title = QStringLiteral("A title far longer than the thirty characters of ID3v1");
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.title(), QStringLiteral("Old title"));
            ref.setTitle(title);
            QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        }
        ID3TagFileRef ref(path);
        QCOMPARE(ref.title(), title);
    }

    // An ASF file whose only picture is not a front cover shows none; a missing image file
    // removes every picture.
    void asfMissingImageRemovesPictures()
    {
        const QString path = copy(QStringLiteral("sample.asf"));
        {
            ID3TagFileRef ref(path);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
            // The same reference reopens the file and must find the saved cover.
            ref.open(path);
            QVERIFY(!ref.coverData().isEmpty());
            // The path given here does not exist.
            ref.setCover(m_dir.filePath(QStringLiteral("missing.png")));
            QVERIFY(ref.save());
        }
        TagLib::ASF::File f(QFile::encodeName(path).constData());
        const auto map = f.tag()->attributeListMap();
        // Either no WM/Picture attribute at all or an empty list counts as no pictures.
        QVERIFY(!map.contains("WM/Picture") || map["WM/Picture"].isEmpty());
    }

    void mp3WithoutTag()
    {
        const QString path = copy(QStringLiteral("sample.mp3"));
        {
            ID3TagFileRef ref(path);
            // A fresh MP3 fixture shows every extended field as null, not empty.
            for (const QString &v : extended(ref))
                QVERIFY(v.isNull());
            QVERIFY(ref.cover().isNull());
            ref.setGrouping(QStringLiteral("G"));
            QVERIFY(ref.save());
        }
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        QVERIFY(f.hasID3v2Tag());
        // The grouping is stored in a TIT1 frame.
        QCOMPARE(qs(f.ID3v2Tag()->frameListMap()["TIT1"].front()->toString()), QStringLiteral("G"));
    }

    void releaseDateSurvivesId3v23_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("2.3") << 3;
        QTest::newRow("2.4") << 4;
    }

    // ID3v2.3 has no TDRL frame and TagLib drops it on a 2.3 save: the date must still read
    // back, and switching back to 2.4 must not leave two values behind.
    void releaseDateSurvivesId3v23()
    {
        QFETCH(int, version);
        // The version is chosen per row before the first save.
        kst::Preferences::getSingleton()->id3v2Version = version;
        const QString path = copy(QStringLiteral("sample.mp3"));
        {
            ID3TagFileRef ref(path);
            ref.setReleaseDate(QStringLiteral("2020-05-06"));
            QVERIFY(ref.save());
        }
        {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.releaseDate(), QStringLiteral("2020-05-06"));
        }
        kst::Preferences::getSingleton()->id3v2Version = 4;
        {
            ID3TagFileRef ref(path);
            // The second save is always made as ID3v2.4.
            ref.setReleaseDate(QStringLiteral("2021"));
            QVERIFY(ref.save());
        }
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        // After the 2.4 save, no user text frame with the description RELEASETIME may remain, and
        // the date must read back as the single value "2021".
        QVERIFY(!TagLib::ID3v2::UserTextIdentificationFrame::find(f.ID3v2Tag(), "RELEASETIME"));
        ID3TagFileRef ref(path);
        QCOMPARE(ref.releaseDate(), QStringLiteral("2021"));
    }

    void handlerFollowsExtension_data()
    {
        // served says whether the composer (an extended field) is read and written for this name;
        // saves says whether save() succeeds.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("served");
        QTest::addColumn<bool>("saves");
        QTest::newRow("mixed case") << QStringLiteral("song.Mp3") << true << true;
        // No handler for the name, but TagLib reads the content: common fields only. The name
        // names no format to hold the content against, so saving stays allowed.
        QTest::newRow("backup suffix") << QStringLiteral("song.mp3.bak") << false << true;
        // TagLib recognises the content, but the FLAC handler gets no FLAC file; a save would
        // drop the extended fields and is refused.
        QTest::newRow("mp3 named flac") << QStringLiteral("song.flac") << false << false;
    }

    void handlerFollowsExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, served);
        QFETCH(bool, saves);
        // The MP3 fixture is copied whatever the row's name, so the content and the extension can
        // disagree.
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path(),
                                                      QStringLiteral("ext%1-").arg(++m_serial) + name);
        {
            TagLib::MPEG::File f(QFile::encodeName(path).constData());
            // Adds a TCOM frame with TagLib, so there is an extended field for the reference to
            // find.
            auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TCOM", TagLib::String::UTF8);
            frame->setText("Written");
            f.ID3v2Tag(true)->addFrame(frame);
            QVERIFY(f.save());
        }
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        // The composer is visible only when a handler serves the file; otherwise it reads as null
        // text.
        QCOMPARE(ref.composer(), served ? QStringLiteral("Written") : QString());
        // The bytes before the save, used to prove that a refused save left the file untouched.
        const QByteArray before = filebytes::read(path);
        ref.setComposer(QStringLiteral("Changed"));
        ref.setTitle(QStringLiteral("Title"));
        QCOMPARE(ref.save(), saves);
        // The same reference reopens the path to read what the save stored.
        ref.open(path);
        QCOMPARE(ref.composer(), served ? QStringLiteral("Changed") : QString());
        // The title persists only when the save went through.
        QCOMPARE(ref.title(), saves ? QStringLiteral("Title") : QString());
        if (!saves)
            QCOMPARE(filebytes::read(path), before);
    }

    // An Ogg file that is not Vorbis gets nothing from the Ogg handler.
    void oggOpusIsNotServed()
    {
        const QString path = copy(QStringLiteral("opus-stream.ogg"));
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        // The bytes before any change, compared with the file after the refused save.
        const QByteArray before = filebytes::read(path);
        ref.setLyrics(QStringLiteral("x"));
        // Setting lyrics with no handler behind them changes nothing visible: the lyrics still
        // read as null.
        QVERIFY(ref.lyrics().isNull());
        QVERIFY(ref.cover().isNull());
        // Nor does the track go to the Ogg handler: TagLib's common tag keeps it.
        ref.setTrack(QStringLiteral("5/6"));
        QCOMPARE(ref.track(), QStringLiteral("5/6"));
        // The lyrics have nowhere to go: the save is refused rather than reported done.
        ref.setTitle(QStringLiteral("t"));
        QVERIFY(!ref.save());
        // A refused save must leave the file byte-for-byte unchanged.
        QCOMPARE(filebytes::read(path), before);
    }

    // The same handler answers every call within one open file, and a new open drops it.
    void handlerCachedPerOpen()
    {
        const QString path = copy(QStringLiteral("sample.ogg"));
        ID3TagFileRef ref(path);
        ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
        QVERIFY(ref.save());
        ref.open(path);
        // cover() returns a reference into the open file's handler, so its address can be taken.
        QImage &first = ref.cover();
        QVERIFY(!first.isNull());
        // The same address on a second call means the same stored image answers, not a new copy.
        QCOMPARE(&ref.cover(), &first);
        const QString other = copy(QStringLiteral("sample.ogg"));
        // Opening a fresh copy, which has no cover, must drop the earlier handler and its image.
        ref.open(other);
        QVERIFY(ref.cover().isNull());
    }
};

// Generates main with a QCoreApplication, so the tests run without a GUI. The .moc include is
// needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestTagHandlers)
#include "tst_taghandlers.moc"
