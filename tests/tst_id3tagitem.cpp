/*
 * Checks ID3TagItem's default values, its QDataStream form byte by byte, round trips that keep
 * null and empty strings apart, failure on cut-off streams, metatype registration and fileNameOf.
 * The byte test fixes the order and encoding of all 24 streamed fields, so adding, removing or
 * reordering a field breaks it.
 */
#include "model/id3tagitem.h"
#include "testsupport.h"

#include <QBuffer>
#include <QtTest>

class TestId3TagItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void defaults()
    {
        const ID3TagItem item;
        QVERIFY(item.filePath.isNull());
        QVERIFY(item.title.isNull());
        QCOMPARE(item.modified, false);
        // saveState defaults to -1, unlike the other numbers, which default to 0.
        QCOMPARE(item.saveState, qint32(-1));
        QCOMPARE(item.year, qint32(0));
        QCOMPARE(item.coverChanged, false);
        QCOMPARE(item.fileSize, qint64(0));
    }

    void streamFormMatchesHandBuiltBytes()
    {
        ID3TagItem item;
        item.filePath = QStringLiteral("/a");
        item.fileName = QStringLiteral(""); // empty, not null
        item.modified = true;
        item.saveState = 1;
        item.year = 1999;
        item.coverChanged = true;
        // fileSize is given eight distinct bytes so the expected bytes show the high half written
        // first.
        item.fileSize = 0x0102030405060708LL;

        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << item;
        }

        QByteArray expected;
        // QDataStream is big-endian by default, so u32 appends the most significant byte first.
        auto u32 = [&](quint32 v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                expected.append(char((v >> shift) & 0xFF));
        };
        // Qt streams a null QString as the length 0xFFFFFFFF and an empty one as 0. That is what
        // keeps the two apart on the stream.
        auto nullString = [&] { u32(0xFFFFFFFFu); };
        // 1 filePath "/a": 4 bytes of UTF-16BE
        u32(4); expected.append('\0').append('/').append('\0').append('a');
        // 2 fileName "" and 3 folderName null
        u32(0);
        nullString();
        // 4 modified, 5 saveState
        expected.append('\x01');
        u32(1);
        // 6-8 title, artist, album
        nullString(); nullString(); nullString();
        // 9 year
        u32(1999);
        // 10-13 comment, track, genre, coverPath
        nullString(); nullString(); nullString(); nullString();
        // 14 coverChanged
        expected.append('\x01');
        // 15-23 lyrics .. time
        for (int i = 0; i < 9; ++i)
            nullString();
        // 24 fileSize
        u32(0x01020304u); u32(0x05060708u);

        // Hex is compared so that a mismatch prints readable bytes.
        QCOMPARE(bytes.toHex(), expected.toHex());
    }

    void roundTripKeepsNullAndEmptyApart()
    {
        ID3TagItem item;
        item.filePath = QStringLiteral("/music/Ünïcode 曲.mp3");
        item.fileName = QStringLiteral("Ünïcode 曲.mp3");
        // An empty title must come back empty, not null.
        item.title = QStringLiteral("");
        item.artist = QStringLiteral("Artist");
        item.year = 0;
        item.track = QStringLiteral("3/12");
        item.saveState = 0;
        item.time = QStringLiteral("03:25");
        item.fileSize = 123456789012LL;

        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << item;
        }
        ID3TagItem back;
        QDataStream in(bytes);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(back.filePath, item.filePath);
        QVERIFY(!back.title.isNull());
        QVERIFY(back.title.isEmpty());
        QVERIFY(back.album.isNull());
        QCOMPARE(back.year, 0);
        QCOMPARE(back.track, item.track);
        QCOMPARE(back.saveState, 0);
        QCOMPARE(back.time, item.time);
        QCOMPARE(back.fileSize, item.fileSize);
    }

    void truncatedStreamFails()
    {
        ID3TagItem item;
        item.filePath = QStringLiteral("/x/y.flac");
        item.title = QStringLiteral("T");
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << item;
        }
        // Cuts at 1 byte, 10 bytes and one byte short of the full stream must each leave the
        // stream status not Ok.
        for (int cut : {1, 10, int(bytes.size()) - 1}) {
            QDataStream in(bytes.left(cut));
            ID3TagItem back;
            in >> back;
            QVERIFY2(in.status() != QDataStream::Ok, qPrintable(QString::number(cut)));
        }
    }

    void metaTypeIsRegistered()
    {
        ID3TagItem::registerMetaType();
        // Both the item and its list are registered, which QVariant and queued signal arguments
        // need.
        QVERIFY(QMetaType::type("ID3TagItem") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QList<ID3TagItem>") != QMetaType::UnknownType);
    }

    void fileNameOfPath()
    {
        QCOMPARE(ID3TagItem::fileNameOf(QStringLiteral("/a/b/c.mp3")), QStringLiteral("c.mp3"));
        QCOMPARE(ID3TagItem::fileNameOf(QStringLiteral("c.mp3")), QStringLiteral("c.mp3"));
    }
};

QTEST_GUILESS_MAIN(TestId3TagItem)
#include "tst_id3tagitem.moc"
