/*
 * Tests the cover-picture rules: the MIME type and MP4 format picked from a picture's path,
 * reading a picture file whole, reading width and height from image headers alone, and building a
 * FLAC picture block from a file. The header tests write images with QImageWriter into memory, so
 * the expected size is known exactly. For the fixture files, Qt's own reader gives the reference
 * size. The damaged-bytes rows require the header reader to return an invalid size instead of a
 * wrong one.
 */
#include "tags/imageheader.h"
#include "tags/imagereader.h"
#include "tags/picturerules.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/mp4coverart.h>

using kst::PictureRules;

class TestPictureRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id3v2");
        QTest::addColumn<QString>("xiph");
        QTest::addColumn<int>("mp4");
        // Both MIME rules use "image/" plus the text after the last dot of the whole path; only
        // some suffixes are normalized, as the rows below show.
        QTest::newRow("jpg") << QStringLiteral("/a/cover.jpg") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg")
                             << int(TagLib::MP4::CoverArt::JPEG);
        // "JPG" in any case becomes "image/jpeg" in both rules, while a "jpeg" suffix keeps its
        // own spelling, so "JPEG" gives "image/JPEG".
        QTest::newRow("JPG") << QStringLiteral("/a/cover.JPG") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg")
                             << int(TagLib::MP4::CoverArt::JPEG);
        // In these rows MP4 has a format only for jpg, png, bmp and gif; "jpeg", "webp" and
        // unknown suffixes give 0.
        QTest::newRow("jpeg") << QStringLiteral("/a/cover.jpeg") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg") << 0;
        QTest::newRow("JPEG") << QStringLiteral("/a/cover.JPEG") << QStringLiteral("image/JPEG") << QStringLiteral("image/JPEG") << 0;
        QTest::newRow("png") << QStringLiteral("/a/cover.png") << QStringLiteral("image/png") << QStringLiteral("image/png")
                             << int(TagLib::MP4::CoverArt::PNG);
        // Here the two rules differ: the ID3v2 type for "PNG" is lower-cased, while the Xiph type
        // keeps the suffix's case.
        QTest::newRow("PNG") << QStringLiteral("/a/cover.PNG") << QStringLiteral("image/png") << QStringLiteral("image/PNG")
                             << int(TagLib::MP4::CoverArt::PNG);
        QTest::newRow("bmp") << QStringLiteral("/a/x.bmp") << QStringLiteral("image/bmp") << QStringLiteral("image/bmp")
                             << int(TagLib::MP4::CoverArt::BMP);
        QTest::newRow("GIF") << QStringLiteral("/a/x.GIF") << QStringLiteral("image/GIF") << QStringLiteral("image/GIF")
                             << int(TagLib::MP4::CoverArt::GIF);
        QTest::newRow("webp") << QStringLiteral("art.webp") << QStringLiteral("image/webp") << QStringLiteral("image/webp") << 0;
        // Without a dot the whole path is the "extension".
        QTest::newRow("no dot") << QStringLiteral("cover") << QStringLiteral("image/cover") << QStringLiteral("image/cover") << 0;
        // The last dot is in the folder, so everything after it, slash included, becomes the type;
        // these rules do not stop at the folder, unlike pathtext::suffix.
        QTest::newRow("dot in folder") << QStringLiteral("/a.b/cover") << QStringLiteral("image/b/cover")
                                       << QStringLiteral("image/b/cover") << 0;
    }

    void mimeTypes()
    {
        QFETCH(QString, path);
        QFETCH(QString, id3v2);
        QFETCH(QString, xiph);
        QFETCH(int, mp4);
        QCOMPARE(PictureRules::id3v2MimeType(path), id3v2);
        QCOMPARE(PictureRules::xiphMimeType(path), xiph);
        QCOMPARE(PictureRules::mp4Format(path), mp4);
    }

    void imageReader_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readable");
        QTest::newRow("picture") << QStringLiteral("picture") << true;
        QTest::newRow("missing") << QStringLiteral("missing") << false;
        QTest::newRow("empty") << QStringLiteral("empty") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("too large") << QStringLiteral("large") << false;
    }

    // The reader hands over a whole regular file, byte for byte, and nothing else.
    void imageReader()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        // Left unwritten, this path is the "missing" case.
        QString path = dir.filePath(QStringLiteral("image.jpg"));
        if (kind == QLatin1String("picture")) {
            path = testsupport::fixturePath(QStringLiteral("cover.jpg"));
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("large")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte over MaxCoverBytes; resize sets the length without the test having to write
            // the bytes.
            QVERIFY(f.resize(PictureRules::MaxCoverBytes + 1));
        }
        const TagLib::ByteVector data = PictureRules::readImageFile(path);
        // An empty vector is the only failure result, so a missing, empty, folder or oversized
        // file all look the same to a caller.
        QCOMPARE(!data.isEmpty(), readable);
        if (readable) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The vector must hold exactly the file's bytes.
            QCOMPARE(PictureRules::toByteArray(data), f.readAll());
            // The same file opened as an ImageReader must refuse to save and offer neither a tag
            // nor audio properties.
            kst::ImageReader reader(QFile::encodeName(path).constData());
            QVERIFY(!reader.save());
            QVERIFY(!reader.tag());
            QVERIFY(!reader.audioProperties());
        }
    }

    // The picture block of FLAC and Ogg carries the facts of the very bytes it stores.
    // The size read from the header alone is the size Qt decodes, for every kind a cover is
    // stored in and for the layouts each kind allows.
    void headerSize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("jpeg") << QByteArray("jpg") << QSize(500, 500) << false;
        QTest::newRow("jpeg wide") << QByteArray("jpg") << QSize(640, 123) << false;
        // A progressive JPEG lays out its segments differently, and the header reader must find
        // the size there too.
        QTest::newRow("jpeg progressive") << QByteArray("jpg") << QSize(301, 77) << true;
        QTest::newRow("png") << QByteArray("png") << QSize(150, 150) << false;
        QTest::newRow("png tall") << QByteArray("png") << QSize(7, 4000) << false;
        QTest::newRow("bmp") << QByteArray("bmp") << QSize(90, 120) << false;
    }

    void headerSize()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, progressive);
        // Writers depend on the Qt build's image plugins, so a missing one skips the row instead
        // of failing it.
        if (!QImageWriter::supportedImageFormats().contains(format))
            QSKIP("No writer for this image kind");
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setProgressiveScanWrite(progressive);
        QVERIFY(writer.write(image));
        QVERIFY(kst::ImageHeader::isKnownKind(bytes));
        // Both header readers must return the size the image was made at, e.g. 640 by 123 for
        // "jpeg wide".
        QCOMPARE(kst::ImageHeader::sizeOf(bytes), size);
        QCOMPARE(kst::PictureRules::sizeOf(bytes), size);
        // Cut short after the header, the size is still known.
        QCOMPARE(kst::ImageHeader::sizeOf(bytes.left(bytes.size() / 2 + 40)), size);
    }

    void headerSizeOfFixtures()
    {
        // For the fixtures, Qt's full reader gives the expected size.
        for (const char *name : {"cover.jpg", "cover.png"}) {
            QFile file(testsupport::fixturePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(kst::ImageHeader::sizeOf(bytes), QImageReader(file.fileName()).size());
        }
        // A GIF of 33 x 44 (Qt writes none): header, logical screen, one image, trailer.
        QByteArray gif("GIF89a\x21\x00\x2c\x00\x00\x00\x00", 13);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x21\x00\x2c\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
        QBuffer buffer(&gif);
        buffer.open(QIODevice::ReadOnly);
        // Checking Qt's reader first shows the hand-built bytes form a valid picture of that size
        // before the header reader is judged on them.
        QCOMPARE(QImageReader(&buffer).size(), QSize(33, 44));
        QCOMPARE(kst::ImageHeader::sizeOf(gif), QSize(33, 44));
    }

    // Damaged and foreign bytes: no size, and no read past the end.
    void headerSizeOfDamagedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("jpeg start only") << QByteArray("\xff\xd8\xff", 3);
        QTest::newRow("jpeg segment running past the end") << QByteArray("\xff\xd8\xff\xe0\x7f\xff JFIF", 11);
        QTest::newRow("jpeg scan before a frame") << QByteArray("\xff\xd8\xff\xda\x00\x02", 6);
        QTest::newRow("jpeg frame cut short") << QByteArray("\xff\xd8\xff\xc0\x00\x11\x08\x01", 8);
        // A QSize with zero height would still count as valid, so this row needs the reader to
        // return an invalid size, not a zero one.
        QTest::newRow("jpeg of 0 lines") << QByteArray("\xff\xd8\xff\xc0\x00\x11\x08\x00\x00\x01\x00", 11);
        // A segment length below 2 cannot even cover its own length field; the reader must stop
        // with no size.
        QTest::newRow("jpeg length below 2") << QByteArray("\xff\xd8\xff\xe0\x00\x01", 6);
        QTest::newRow("png signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("png without IHDR") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIDAT\x00\x00\x00\x01\x00\x00\x00\x01", 24);
        QTest::newRow("gif cut short") << QByteArray("GIF89a\x10", 7);
        QTest::newRow("bmp cut short") << QByteArray("BM\x00\x00", 4);
        // A header that is neither known nor too short must still give no size.
        QTest::newRow("bmp unknown header") << QByteArray("BM" + QByteArray(12, '\0') + QByteArray("\x05\x00\x00\x00", 4) + QByteArray(12, '\1'));
        QTest::newRow("text") << QByteArray("not a picture at all, just words");
    }

    void headerSizeOfDamagedBytes()
    {
        QFETCH(QByteArray, bytes);
        // Every row needs exactly QSize(), whose isValid is false.
        QVERIFY(!kst::ImageHeader::sizeOf(bytes).isValid());
    }

    void flacPicture()
    {
        // The caller owns the returned picture, held here by unique_ptr; null means the file could
        // not be used.
        std::unique_ptr<TagLib::FLAC::Picture> p(PictureRules::makeFlacPicture(testsupport::fixturePath(QStringLiteral("cover.png"))));
        QVERIFY(p);
        // Width and height come from the image itself, 120 by 90 for this fixture.
        QCOMPARE(p->width(), 120);
        QCOMPARE(p->height(), 90);
        // The color depth must equal the depth Qt reports for the decoded image.
        QCOMPARE(p->colorDepth(), QImage(testsupport::fixturePath(QStringLiteral("cover.png"))).depth());
        // The picture type is FrontCover, the MIME type comes from the path rules and the
        // description is the fixed text "cover".
        QCOMPARE(p->type(), TagLib::FLAC::Picture::FrontCover);
        QCOMPARE(p->mimeType(), TagLib::String("image/png"));
        QCOMPARE(p->description(), TagLib::String("cover"));
        // A file that is not a picture, and an empty path, both give null.
        QVERIFY(!PictureRules::makeFlacPicture(testsupport::fixturePath(QStringLiteral("sample.wav"))));
        QVERIFY(!PictureRules::makeFlacPicture(QString()));
    }
};

QTEST_GUILESS_MAIN(TestPictureRules)
#include "tst_picturerules.moc"
