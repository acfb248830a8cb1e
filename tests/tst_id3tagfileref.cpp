/*
 * Exercises kst::ID3TagFileRef against fixture copies in one temporary folder shared by the whole
 * run. It writes tags and reads them back after reopening, and checks the time formatter, the
 * ID3v2 major version actually written into the bytes, files that can't be opened or written, that
 * a large tag leaves the audio length intact, and that reopening drops unsaved edits. init resets
 * the Preferences singleton to id3v2Version 4 and flacTag 0 before each test, because
 * id3v2VersionWritten changes it. Each test gives its copies its own name prefix, so rows don't
 * collide in the shared folder.
 */
#include "filebytes.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using kst::ID3TagFileRef;

namespace {

// The major version byte of an ID3v2 tag at the start of the file, or 0 when there is none.
int id3v2MajorAt(const QByteArray &bytes, int offset)
{
    // Four bytes are needed: the "ID3" marker plus the major version byte at offset + 3. For
    // example, a header starting "ID3" then 0x04 gives 4.
    if (bytes.size() < offset + 4 || bytes.mid(offset, 3) != "ID3")
        return 0;
    // The byte is read as unsigned so that values above 127 don't turn negative.
    return static_cast<unsigned char>(bytes.at(offset + 3));
}

} // namespace

class TestId3TagFileRef : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        kst::Preferences::getSingleton()->id3v2Version = 4;
        kst::Preferences::getSingleton()->flacTag = 0;
    }

    void commonFieldsRoundTrip_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &name : testsupport::audioFixtures())
            QTest::newRow(qPrintable(name)) << name;
    }

    void commonFieldsRoundTrip()
    {
        QFETCH(QString, fixture);
        const QString path = testsupport::copyFixture(fixture, m_dir.path(), QStringLiteral("common-") + fixture);
        QVERIFY(!path.isEmpty());
        {
            ID3TagFileRef ref(path);
            QVERIFY(ref.isOpen());
            // A non-ASCII title checks that Unicode text survives every container format.
            ref.setTitle(QStringLiteral("Tïtle 曲"));
            ref.setArtist(QStringLiteral("Artist"));
            ref.setAlbum(QStringLiteral("Album"));
            ref.setYear(2021);
            ref.setGenre(QStringLiteral("Jazz"));
            ref.setComment(QStringLiteral("A comment"));
            ref.setTrack(QStringLiteral("3/12"));
            QVERIFY(ref.save());
            ref.close();
        }
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        QCOMPARE(ref.title(), QStringLiteral("Tïtle 曲"));
        QCOMPARE(ref.artist(), QStringLiteral("Artist"));
        QCOMPARE(ref.album(), QStringLiteral("Album"));
        QCOMPARE(ref.year(), 2021u);
        QCOMPARE(ref.genre(), QStringLiteral("Jazz"));
        // RIFF INFO in WAV files has no comment field TagLib maps; the others keep it.
        if (!fixture.endsWith(QLatin1String(".wav")))
            QCOMPARE(ref.comment(), QStringLiteral("A comment"));
        // For these formats only the part before '/' is compared, so the track total need not
        // survive there.
        if (fixture.endsWith(QLatin1String(".m4a")) || fixture.endsWith(QLatin1String(".m4r"))
            || fixture.endsWith(QLatin1String(".wav")))
            QCOMPARE(ref.track().section(QLatin1Char('/'), 0, 0), QStringLiteral("3"));
        else
            QCOMPARE(ref.track(), QStringLiteral("3/12"));
        // Every fixture reads as "00:03", and saving must not change that. The file size must
        // match the size on disk after the save.
        QCOMPARE(ref.time(), QStringLiteral("00:03"));
        QCOMPARE(ref.fileSize(), long(QFileInfo(path).size()));

        // Year 0 and an empty track clear the fields.
        ref.setYear(0);
        ref.setTrack(QString());
        QVERIFY(ref.save());
        // open on the same ref reloads the saved file from disk, so the cleared fields are checked
        // as stored, not as held in memory.
        ref.open(path);
        QCOMPARE(ref.year(), 0u);
        QVERIFY(ref.track().isEmpty());
        QCOMPARE(ref.title(), QStringLiteral("Tïtle 曲"));
    }

    void timeText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << QStringLiteral("00:00");
        QTest::newRow("3:25") << 205 << QStringLiteral("03:25");
        QTest::newRow("59:59") << 3599 << QStringLiteral("59:59");
        // Under an hour the format is mm:ss; from 3600 seconds it becomes hh:mm:ss. For example,
        // 3723 s is 1 h 2 min 3 s, giving "01:02:03".
        QTest::newRow("1:00:00") << 3600 << QStringLiteral("01:00:00");
        QTest::newRow("1:02:03") << 3723 << QStringLiteral("01:02:03");
        // Hours wrap at 24: 86400 s gives zero hours and drops the hour field, while 90000 s (25
        // h) gives "01:00:00".
        QTest::newRow("24h wraps") << 86400 << QStringLiteral("00:00");
        QTest::newRow("25h wraps") << 90000 << QStringLiteral("01:00:00");
    }

    void timeText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(ID3TagFileRef::timeText(seconds), text);
    }

    void id3v2VersionWritten_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("preference");
        QTest::addColumn<int>("expected");
        QTest::newRow("mp3 v3") << QStringLiteral("sample.mp3") << 3 << 3;
        QTest::newRow("mp3 v4") << QStringLiteral("sample.mp3") << 4 << 4;
        // The AIFF tag is written as version 4 even when the preference asks for 3.
        QTest::newRow("aiff stays v4") << QStringLiteral("sample.aiff") << 3 << 4;
    }

    void id3v2VersionWritten()
    {
        QFETCH(QString, fixture);
        QFETCH(int, preference);
        QFETCH(int, expected);
        const QString path = testsupport::copyFixture(fixture, m_dir.path(),
                                                      QStringLiteral("v%1-").arg(preference) + fixture);
        kst::Preferences::getSingleton()->id3v2Version = preference;
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        ref.setTitle(QStringLiteral("Version"));
        QVERIFY(ref.save());
        ref.close();

        const QByteArray bytes = filebytes::read(path);
        if (fixture.endsWith(QLatin1String(".mp3"))) {
            QCOMPARE(id3v2MajorAt(bytes, 0), expected);
        } else {
            // AIFF keeps its ID3v2 tag in an "ID3 " chunk.
            const int chunk = bytes.indexOf("ID3 ");
            // The chunk can't start at 0, since the file begins with its own container header.
            QVERIFY(chunk > 0);
            QCOMPARE(id3v2MajorAt(bytes, chunk + 8), expected);
        }
    }

    void failedOpenIsHarmless_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("missing.mp3");
        QTest::newRow("empty") << QByteArray("") << QStringLiteral("empty.flac");
        QTest::newRow("text") << QByteArray("this is not audio at all\n") << QStringLiteral("text.m4a");
        QTest::newRow("no suffix") << QByteArray("junk") << QStringLiteral("noext");
    }

    void failedOpenIsHarmless()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(QStringLiteral("bad-") + name);
        // The "missing" row creates no file at all.
        if (name != QLatin1String("missing.mp3")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ID3TagFileRef ref(path);
        QVERIFY(!ref.isOpen());
        // After a failed open, the getters return null strings and zeros, the setters are
        // accepted, save fails, and the file must stay byte for byte as it was (or stay absent).
        QVERIFY(ref.title().isNull());
        QVERIFY(ref.track().isNull());
        QCOMPARE(ref.year(), 0u);
        QCOMPARE(ref.fileSize(), 0L);
        QVERIFY(ref.time().isNull());
        QVERIFY(ref.cover().isNull());
        QVERIFY(ref.lyrics().isNull());
        ref.setTitle(QStringLiteral("x"));
        ref.setLyrics(QStringLiteral("x"));
        QVERIFY(!ref.save());
        ref.close();
        if (name == QLatin1String("missing.mp3"))
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(filebytes::read(path), content);
    }

    void readOnlyFileReportsFailure()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path(), QStringLiteral("ro.mp3"));
        // The file is made read-only for its owner. Under privileges that still allow writing the
        // test is skipped, since save would then succeed.
        QFile::setPermissions(path, QFile::ReadOwner);
        if (QFileInfo(path).isWritable())
            QSKIP("running with privileges that ignore file permissions");
        const QByteArray before = filebytes::read(path);
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        ref.setTitle(QStringLiteral("x"));
        QVERIFY(!ref.save());
        QCOMPARE(filebytes::read(path), before);
    }

    void saveKeepsAudio_data()
    {
        commonFieldsRoundTrip_data();
    }

    // A save with a large tag must leave the audio as it was: same length and properties.
    void saveKeepsAudio()
    {
        QFETCH(QString, fixture);
        const QString path = testsupport::copyFixture(fixture, m_dir.path(), QStringLiteral("audio-") + fixture);
        QString lengthBefore;
        {
            ID3TagFileRef ref(path);
            QVERIFY(ref.isOpen());
            lengthBefore = ref.time();
            // A 20000-character comment makes the tag large, and the audio length must still read
            // the same afterwards.
            ref.setComment(QString(20000, QLatin1Char('c')));
            QVERIFY(ref.save());
        }
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        QCOMPARE(ref.time(), lengthBefore);
        // No backup copy is left next to the file.
        const QStringList leftovers = QDir(m_dir.path()).entryList({QStringLiteral(".sonnary-*")},
                                                                   QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(','))));
    }

    void reopenDropsPreviousFile()
    {
        const QString a = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir.path(), QStringLiteral("a.mp3"));
        const QString b = testsupport::copyFixture(QStringLiteral("sample.flac"), m_dir.path(), QStringLiteral("b.flac"));
        ID3TagFileRef ref(a);
        // The title is set but never saved. open(b) drops it, and reopening a shows the title as
        // stored on disk, which is empty.
        ref.setTitle(QStringLiteral("only in memory"));
        ref.open(b);
        QVERIFY(ref.isOpen());
        QVERIFY(ref.title().isEmpty());
        ref.open(a);
        QVERIFY(ref.title().isEmpty());
    }
};

// No widgets are needed, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestId3TagFileRef)
#include "tst_id3tagfileref.moc"
