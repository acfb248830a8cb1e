#include "filebytes.h"
#include "tags/id3tagfileref.h"
#include "tags/parseguard.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using kst::ID3TagFileRef;

namespace {

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Every getter of the layer, as the read worker calls them.
void readEverything(ID3TagFileRef &ref)
{
    ref.title();
    ref.artist();
    ref.album();
    ref.year();
    ref.genre();
    ref.comment();
    ref.track();
    ref.coverData();
    ref.cover();
    ref.lyrics();
    ref.albumArtist();
    ref.composer();
    ref.disc();
    ref.copyright();
    ref.publisher();
    ref.grouping();
    ref.releaseDate();
    ref.fileSize();
    ref.time();
}

QByteArray bigEndian(quint32 v)
{
    QByteArray bytes;
    for (int i = 3; i >= 0; --i)
        bytes += char((v >> (8 * i)) & 0xff);
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A well-formed PNG announcing a picture of width x height, with a token of picture data.
QByteArray pngHeader(quint32 width, quint32 height)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
        + pngChunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5))
        + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", QByteArray());
}

} // namespace

class TestTagBadInput : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_bystander;
    QByteArray m_bystanderBytes;
    int m_serial = 0;

    QStringList listing() const
    {
        QStringList names;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
        m_bystander = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir.path(), QStringLiteral("bystander.flac"));
        m_bystanderBytes = filebytes::read(m_bystander);
    }

    void init()
    {
        kst::Preferences::getSingleton()->id3v2Version = 4;
        kst::Preferences::getSingleton()->flacTag = 0;
    }

    // Whatever happened, no other file changed and nothing was left behind.
    void cleanup()
    {
        QCOMPARE(filebytes::read(m_bystander), m_bystanderBytes);
        for (const QString &name : listing())
            QVERIFY2(!name.startsWith(QLatin1String(".sonnary-")), qPrintable(name));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("mustFail");
        const QStringList fixtures = testsupport::audioFixtures();
        quint32 seed = 1;
        for (const QString &fixture : fixtures) {
            const QString suffix = QFileInfo(fixture).suffix();
            const QByteArray original = filebytes::read(testsupport::fixturePath(fixture));
            const QByteArray other = filebytes::read(testsupport::fixturePath(
                fixtures.at((fixtures.indexOf(fixture) + 3) % fixtures.size())));
            QTest::newRow(qPrintable(suffix + QStringLiteral(" zero bytes"))) << suffix << QByteArray() << true;
            QTest::newRow(qPrintable(suffix + QStringLiteral(" first 64 bytes"))) << suffix << original.left(64) << false;
            QTest::newRow(qPrintable(suffix + QStringLiteral(" first half"))) << suffix << original.left(original.size() / 2) << false;
            QTest::newRow(qPrintable(suffix + QStringLiteral(" random"))) << suffix << randomBytes(8192, seed++) << false;
            QTest::newRow(qPrintable(suffix + QStringLiteral(" header then random")))
                << suffix << original.left(200) + randomBytes(8192, seed++) << false;
            QTest::newRow(qPrintable(suffix + QStringLiteral(" random inside")))
                << suffix << original.left(original.size() / 3) + randomBytes(512, seed++) + original.mid(original.size() / 3 + 512)
                << false;
            // Content of another format: TagLib reads it by content, the handler by name.
            QTest::newRow(qPrintable(suffix + QStringLiteral(" holding another format"))) << suffix << other << true;
        }
    }

    // Reading gives empty values or a null cover and never crashes; saving either works or
    // reports failure with the file untouched.
    void damagedFiles()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, content);
        QFETCH(bool, mustFail);
        const QString path = m_dir.filePath(QStringLiteral("bad%1.").arg(++m_serial) + suffix);
        QVERIFY(filebytes::write(path, content));
        const QStringList before = listing();
        ID3TagFileRef ref(path);
        readEverything(ref);
        ref.setTitle(QStringLiteral("T"));
        ref.setAlbumArtist(QStringLiteral("AA"));
        ref.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
        const bool saved = ref.save();
        if (mustFail)
            QVERIFY(!saved);
        if (!saved) {
            ref.close();
            QCOMPARE(filebytes::read(path), content);
        } else {
            // A save that stood leaves a file that opens again with what was written.
            ref.open(path);
            QVERIFY(ref.isOpen());
            QCOMPARE(ref.title(), QStringLiteral("T"));
            readEverything(ref);
            QVERIFY(QFileInfo(path).size() <= content.size() + 1024 * 1024 + 16 * 1024);
        }
        ref.close();
        QCOMPARE(listing(), before);
    }

    void regressionInputs_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("saves");
        // Inputs that once crashed, hung, grew a file or lost data, kept as they were found.
        //
        // Fuzzing the save path: TagLib 1.13 reads the damaged TIT2 frame as an unknown frame,
        // and writing the track number through TagLib's property map then drops the new
        // title. TagLib reports the save as done; the layer must not.
        QTest::newRow("unparsable title frame") << QStringLiteral("regress/unparsable-title-frame.mp3") << false;
        // Fuzzing the read path: ASF headers whose objects claim more than the file holds
        // (the header object and an extended content description past the end; an object of
        // 2^64-1 bytes). TagLib refuses them, but only after allocating tens of megabytes for
        // a file of a few kilobytes: seconds per file under the sanitizers. They must stay
        // unopenable, and quick.
        QTest::newRow("ASF header object past the end") << QStringLiteral("regress/asf-header-object-past-end.wma") << false;
        QTest::newRow("ASF object of endless size") << QStringLiteral("regress/asf-object-of-endless-size.asf") << false;
    }

    // Each input is read like the read worker does and saved like the save worker does: a
    // save either stands with every field read back, or reports failure with the file intact.
    void regressionInputs()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, saves);
        const QString path = testsupport::copyFixture(fixture, m_dir.path(),
                                                      QStringLiteral("regress%1-").arg(++m_serial) + QFileInfo(fixture).fileName());
        QVERIFY(!path.isEmpty());
        const QByteArray before = filebytes::read(path);
        ID3TagFileRef ref(path);
        readEverything(ref);
        ref.setTitle(QStringLiteral("fuzz title"));
        ref.setArtist(QStringLiteral("fuzz artist"));
        ref.setTrack(QStringLiteral("3/9"));
        ref.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
        ref.setLyrics(QStringLiteral("la la"));
        ref.setAlbumArtist(QStringLiteral("fuzz album artist"));
        ref.setDisc(QStringLiteral("1/2"));
        QCOMPARE(ref.save(), saves);
        if (saves) {
            ref.open(path);
            QCOMPARE(ref.title(), QStringLiteral("fuzz title"));
            QCOMPARE(ref.albumArtist(), QStringLiteral("fuzz album artist"));
        } else {
            QVERIFY(!ref.saveProblem().isEmpty());
            ref.close();
            QCOMPARE(filebytes::read(path), before);
        }
    }

    void unreadablePictures_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QSize>("announced");
        QTest::newRow("garbage") << randomBytes(3000, 99) << QSize();
        QTest::newRow("jpeg headers only") << filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))).left(150)
                                           << QSize();
        QTest::newRow("png of 100000x100000") << pngHeader(100000, 100000) << QSize(100000, 100000);
        QTest::newRow("png of 10000x10000") << pngHeader(10000, 10000) << QSize(10000, 10000);
        QTest::newRow("png of 0x0") << pngHeader(0, 0) << QSize();
    }

    // A stored picture that does not decode to a sane size is no cover: the raw bytes are
    // there, the image is null, and nothing tries to allocate the announced size.
    void unreadablePictures()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QSize, announced);
        // The header is read as it stands: the refusal comes from the size, not a parse error.
        if (announced.isValid())
            QCOMPARE(kst::PictureRules::sizeOf(picture), announced);
        const TagLib::ByteVector data(picture.constData(), uint(picture.size()));
        const QString mp3 = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path(),
                                                     QStringLiteral("pic%1.mp3").arg(++m_serial));
        {
            TagLib::MPEG::File f(QFile::encodeName(mp3).constData());
            auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setPicture(data);
            f.ID3v2Tag(true)->addFrame(frame);
            QVERIFY(f.save());
        }
        const QString flac = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir.path(),
                                                      QStringLiteral("pic%1.flac").arg(m_serial));
        {
            TagLib::FLAC::File f(QFile::encodeName(flac).constData());
            auto *p = new TagLib::FLAC::Picture;
            p->setType(TagLib::FLAC::Picture::FrontCover);
            p->setData(data);
            f.addPicture(p);
            QVERIFY(f.save());
        }
        for (const QString &path : {mp3, flac}) {
            ID3TagFileRef ref(path);
            QCOMPARE(ref.coverData(), picture);
            QVERIFY(ref.cover().isNull());
        }
        QVERIFY(kst::PictureRules::decode(picture).isNull());
    }

    void coversThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than any cover") << QStringLiteral("huge");
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    // A cover that exists but cannot be stored whole refuses the save instead of silently
    // clearing the file's picture.
    void coversThatCannotBeStored()
    {
        QFETCH(QString, kind);
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir.path(),
                                                      QStringLiteral("store%1.flac").arg(++m_serial));
        {
            ID3TagFileRef ref(path);
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
        }
        QTemporaryDir images;
        QString image = images.filePath(QStringLiteral("big.jpg"));
        if (kind == QLatin1String("huge")) {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kst::PictureRules::MaxCoverBytes + 1));
        } else {
            image = images.path();
        }
        const QByteArray before = filebytes::read(path);
        ID3TagFileRef ref(path);
        ref.setTitle(QStringLiteral("x"));
        ref.setCover(image);
        QVERIFY(!ref.save());
        QVERIFY(!ref.saveProblem().isEmpty());
        ref.close();
        QCOMPARE(filebytes::read(path), before);
    }

    void nestedMp4Atoms_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("opens");
        QTest::newRow("deep enough for real files") << 20 << true;
        // TagLib 1.13 recurses once per level and overflows the stack long before this.
        QTest::newRow("nested 200000 times") << 200000 << false;
    }

    // Nested "moov" atoms crash Debian's TagLib while it opens the file; the layer does not
    // let TagLib at such a file.
    void nestedMp4Atoms()
    {
        QFETCH(int, depth);
        QFETCH(bool, opens);
        const QByteArray fixture = filebytes::read(testsupport::fixturePath(QStringLiteral("sample.m4a")));
        // The fixture's own atoms, then the nest as one more top-level atom.
        QByteArray nest;
        nest.reserve(depth * 8);
        for (int i = 0; i < depth; ++i) {
            const quint32 size = quint32((depth - i) * 8);
            nest += char(size >> 24);
            nest += char(size >> 16);
            nest += char(size >> 8);
            nest += char(size);
            nest += "moov";
        }
        const QString path = m_dir.filePath(QStringLiteral("nest%1.m4a").arg(++m_serial));
        QVERIFY(filebytes::write(path, fixture + nest));
        QCOMPARE(kst::ParseGuard::safeToOpen(path), opens);
        ID3TagFileRef ref(path);
        QCOMPARE(ref.isOpen(), opens);
        readEverything(ref);
    }

    void compressedFrames_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("inflatedSize");
        QTest::addColumn<bool>("opens");
        QTest::newRow("2.4 small") << 4 << 20000 << true;
        QTest::newRow("2.3 small") << 3 << 20000 << true;
        // TagLib 1.13 inflates compressed frames without a limit and keeps several copies:
        // 100 MB of text from a 100 KB frame would cost it half a gigabyte.
        QTest::newRow("2.4 bomb") << 4 << 100 * 1024 * 1024 << false;
        QTest::newRow("2.3 bomb") << 3 << 100 * 1024 * 1024 << false;
    }

    // A compressed title frame: a small one is read, one that inflates beyond reason keeps
    // TagLib away from the file.
    void compressedFrames()
    {
        QFETCH(int, version);
        QFETCH(int, inflatedSize);
        QFETCH(bool, opens);
        const QByteArray text = QByteArray(1, '\0') + QByteArray(inflatedSize - 1, 'A');
        const QByteArray zlib = qCompress(text, 9).mid(4); // without Qt's length prefix
        auto syncsafe = [](quint32 v) {
            QByteArray bytes;
            for (int shift : {21, 14, 7, 0})
                bytes += char((v >> shift) & 0x7f);
            return bytes;
        };
        QByteArray frame("TIT2");
        if (version == 4) {
            const QByteArray body = syncsafe(quint32(text.size())) + zlib;
            frame += syncsafe(quint32(body.size())) + QByteArray("\x00\x09", 2) + body;
        } else {
            const QByteArray body = bigEndian(quint32(text.size())) + zlib;
            frame += bigEndian(quint32(body.size())) + QByteArray("\x00\x80", 2) + body;
        }
        const QByteArray tag = QByteArray("ID3") + char(version) + QByteArray(2, '\0') + syncsafe(quint32(frame.size())) + frame;
        const QString path = m_dir.filePath(QStringLiteral("compressed%1.mp3").arg(++m_serial));
        QVERIFY(filebytes::write(path, tag + filebytes::read(testsupport::fixturePath(QStringLiteral("sample.mp3")))));
        QCOMPARE(kst::ParseGuard::safeToOpen(path), opens);
        ID3TagFileRef ref(path);
        QCOMPARE(ref.isOpen(), opens);
        if (opens)
            QCOMPARE(ref.title(), QString(inflatedSize - 1, QLatin1Char('A')));
        QVERIFY(QFile::remove(path));
    }

    void nestedChapters_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a chapter with a title") << 1 << false << true;
        QTest::newRow("chapters three deep") << 3 << false << true;
        QTest::newRow("chapters nine deep") << 9 << false << false;
        // TagLib 1.13 parses embedded frames recursively and overflows the stack.
        QTest::newRow("chapters 60000 deep") << 60000 << false << false;
        QTest::newRow("a compressed chapter") << 1 << true << false;
    }

    // Chapter frames embed frames, chapters among them.
    void nestedChapters()
    {
        QFETCH(int, depth);
        QFETCH(bool, compressed);
        QFETCH(bool, opens);
        auto syncsafe = [](quint32 v) {
            QByteArray bytes;
            for (int shift : {21, 14, 7, 0})
                bytes += char((v >> shift) & 0x7f);
            return bytes;
        };
        const QByteArray title = "TIT2" + syncsafe(3) + QByteArray(2, '\0') + QByteArray("\0ch", 3);
        const QByteArray fields = QByteArray("c", 2) + QByteArray(16, '\0'); // element ID "c", times
        QByteArray inner;
        if (compressed) {
            const QByteArray body = fields + title;
            const QByteArray zipped = syncsafe(quint32(body.size())) + qCompress(body).mid(4);
            inner = "CHAP" + syncsafe(quint32(zipped.size())) + QByteArray("\x00\x09", 2) + zipped;
        } else {
            // Outermost chapter first; each one holds the rest.
            inner.reserve(depth * 28 + title.size());
            for (int level = depth; level > 0; --level) {
                const quint32 bodySize = quint32(fields.size() + (level - 1) * 28 + title.size());
                inner += "CHAP" + syncsafe(bodySize) + QByteArray(2, '\0') + fields;
            }
            inner += title;
        }
        const QByteArray tag = QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(inner.size())) + inner;
        const QString path = m_dir.filePath(QStringLiteral("chapters%1.mp3").arg(++m_serial));
        QVERIFY(filebytes::write(path, tag + filebytes::read(testsupport::fixturePath(QStringLiteral("sample.mp3")))));
        QCOMPARE(kst::ParseGuard::safeToOpen(path), opens);
        ID3TagFileRef ref(path);
        QCOMPARE(ref.isOpen(), opens);
        readEverything(ref);
        QVERIFY(QFile::remove(path));
    }

    // TagLib keeps one object per MP4 atom: a file of a million empty atoms would take
    // gigabytes to open.
    void countlessMp4Atoms()
    {
        const QByteArray fixture = filebytes::read(testsupport::fixturePath(QStringLiteral("sample.m4a")));
        QByteArray atoms(8 * (kst::ParseGuard::MaxMp4Atoms + 1), '\0');
        for (int i = 0; i < atoms.size(); i += 8) {
            atoms[i + 3] = 8;
            atoms[i + 4] = 'f';
            atoms[i + 5] = 'r';
            atoms[i + 6] = 'e';
            atoms[i + 7] = 'e';
        }
        const QString path = m_dir.filePath(QStringLiteral("atoms%1.m4a").arg(++m_serial));
        QVERIFY(filebytes::write(path, fixture + atoms));
        ID3TagFileRef ref(path);
        QVERIFY(!ref.isOpen());
        QVERIFY(QFile::remove(path));
    }
};

QTEST_GUILESS_MAIN(TestTagBadInput)
#include "tst_tagbadinput.moc"
