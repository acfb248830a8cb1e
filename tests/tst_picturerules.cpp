#include "tags/imagereader.h"
#include "tags/picturerules.h"
#include "testsupport.h"

#include <QFile>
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
        QTest::newRow("jpg") << QStringLiteral("/a/cover.jpg") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg")
                             << int(TagLib::MP4::CoverArt::JPEG);
        QTest::newRow("JPG") << QStringLiteral("/a/cover.JPG") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg")
                             << int(TagLib::MP4::CoverArt::JPEG);
        QTest::newRow("jpeg") << QStringLiteral("/a/cover.jpeg") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg") << 0;
        QTest::newRow("JPEG") << QStringLiteral("/a/cover.JPEG") << QStringLiteral("image/JPEG") << QStringLiteral("image/JPEG") << 0;
        QTest::newRow("png") << QStringLiteral("/a/cover.png") << QStringLiteral("image/png") << QStringLiteral("image/png")
                             << int(TagLib::MP4::CoverArt::PNG);
        QTest::newRow("PNG") << QStringLiteral("/a/cover.PNG") << QStringLiteral("image/png") << QStringLiteral("image/PNG")
                             << int(TagLib::MP4::CoverArt::PNG);
        QTest::newRow("bmp") << QStringLiteral("/a/x.bmp") << QStringLiteral("image/bmp") << QStringLiteral("image/bmp")
                             << int(TagLib::MP4::CoverArt::BMP);
        QTest::newRow("GIF") << QStringLiteral("/a/x.GIF") << QStringLiteral("image/GIF") << QStringLiteral("image/GIF")
                             << int(TagLib::MP4::CoverArt::GIF);
        QTest::newRow("webp") << QStringLiteral("art.webp") << QStringLiteral("image/webp") << QStringLiteral("image/webp") << 0;
        // Without a dot the whole path is the "extension".
        QTest::newRow("no dot") << QStringLiteral("cover") << QStringLiteral("image/cover") << QStringLiteral("image/cover") << 0;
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
            QVERIFY(f.resize(PictureRules::MaxCoverBytes + 1));
        }
        const TagLib::ByteVector data = PictureRules::readImageFile(path);
        QCOMPARE(!data.isEmpty(), readable);
        if (readable) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(PictureRules::toByteArray(data), f.readAll());
            kst::ImageReader reader(QFile::encodeName(path).constData());
            QVERIFY(!reader.save());
            QVERIFY(!reader.tag());
            QVERIFY(!reader.audioProperties());
        }
    }

    // The picture block of FLAC and Ogg carries the facts of the very bytes it stores.
    void flacPicture()
    {
        std::unique_ptr<TagLib::FLAC::Picture> p(PictureRules::makeFlacPicture(testsupport::fixturePath(QStringLiteral("cover.png"))));
        QVERIFY(p);
        QCOMPARE(p->width(), 120);
        QCOMPARE(p->height(), 90);
        QCOMPARE(p->colorDepth(), QImage(testsupport::fixturePath(QStringLiteral("cover.png"))).depth());
        QCOMPARE(p->type(), TagLib::FLAC::Picture::FrontCover);
        QCOMPARE(p->mimeType(), TagLib::String("image/png"));
        QCOMPARE(p->description(), TagLib::String("cover"));
        QVERIFY(!PictureRules::makeFlacPicture(testsupport::fixturePath(QStringLiteral("sample.wav"))));
        QVERIFY(!PictureRules::makeFlacPicture(QString()));
    }
};

QTEST_GUILESS_MAIN(TestPictureRules)
#include "tst_picturerules.moc"
