/*
 * Tests the sonnary-tags command-line tool by running it as a child process on fresh copies of
 * audio fixtures and checking its exit status, its standard output and error lines, and the bytes
 * or tags left in the files. Each test copies a fixture with copy(), runs the tool through run(),
 * then reads the result back with filebytes, kst::ID3TagFileRef or ID3TagItemReader. The tests
 * read or set the shared kst::Preferences flacTag value so that the in-process reader and writer
 * use the same FLAC tag kind that the tool was told to use. When the build does not define
 * SONNARY_TAGS_EXE, initTestCase skips the whole class.
 */
#include "filebytes.h"
#include "model/id3tagitemreader.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one tool run. The status stays -1 when the tool is not built or does not finish in
// time, and is -2 when it does not exit normally.
struct Run
{
    int status = -1;
    // Output lines split on newline with empty lines dropped, so size() counts non-empty lines.
    // For example, one JSON line plus a trailing newline gives a size of 1.
    QList<QByteArray> out;
    QList<QByteArray> err;
};

} // namespace

class TestSonnaryTags : public QObject
{
    Q_OBJECT

private:
    // One temporary directory shared by every test. copy() puts all fixture copies here.
    QTemporaryDir m_dir;
    // Grows by one on each copy() so that copies of the same fixture never collide.
    int m_serial = 0;

    Run run(const QStringList &arguments)
    {
        Run r;
#ifdef SONNARY_TAGS_EXE
        QProcess process;
        process.start(QStringLiteral(SONNARY_TAGS_EXE), arguments);
        // A run that takes longer than 60 seconds returns the default Run, with status -1 and no
        // lines, so any test expecting a real status fails.
        if (!process.waitForFinished(60000))
            return r;
        // A crash or kill is mapped to -2 so it cannot be mistaken for an exit code the tool
        // chose.
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.out = process.readAllStandardOutput().split('\n');
        r.err = process.readAllStandardError().split('\n');
        // Dropping empty entries removes the one left by the final newline, which keeps the
        // line-count checks exact.
        r.out.removeAll(QByteArray());
        r.err.removeAll(QByteArray());
#else
        Q_UNUSED(arguments);
#endif
        return r;
    }

    QString copy(const QString &fixture)
    {
        // Prefixes the copy's name with "c" and the serial, so the first call for sample.mp3
        // yields c1-sample.mp3, the next c2-sample.mp3, and so on.
        return testsupport::copyFixture(fixture, m_dir.path(), QStringLiteral("c%1-").arg(++m_serial) + fixture);
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
#ifndef SONNARY_TAGS_EXE
        // Skipping in initTestCase skips every test function in the class, not just this one.
        QSKIP("sonnary-tags is not part of this build");
#endif
    }

    void help()
    {
        // --help must exit 0 and print its text on standard output, since only r.out is searched.
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.status, 0);
        const QByteArray text = r.out.join('\n');
        QVERIFY(text.contains("sonnary-tags read"));
        QVERIFY(text.contains("--set FIELD=VALUE"));
        QVERIFY(text.contains("--no-cover"));
        QVERIFY(text.contains("Exit status"));
    }

    // Each row is a command line that the tool must reject before touching a file. The expected
    // message only has to appear somewhere in standard error. The garbage-cover row passes a WAV
    // fixture as the image.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown field") << QStringList{QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("mood=happy")}
                                       << QByteArray("unknown field: mood");
        QTest::newRow("no value") << QStringList{QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title")}
                                  << QByteArray("--set takes FIELD=VALUE");
        QTest::newRow("bad version") << QStringList{QStringLiteral("write"), QStringLiteral("--id3v2"), QStringLiteral("2"),
                                                    QStringLiteral("--set"), QStringLiteral("title=x")}
                                     << QByteArray("--id3v2 takes 3 or 4");
        QTest::newRow("bad year") << QStringList{QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("year=soon")}
                                  << QByteArray("year must be a number");
        QTest::newRow("nothing to write") << QStringList{QStringLiteral("write")} << QByteArray("write needs");
        QTest::newRow("garbage cover") << QStringList{QStringLiteral("write"), QStringLiteral("--cover"),
                                                      testsupport::fixturePath(QStringLiteral("sample.wav"))}
                                       << QByteArray("cannot read image");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("erase")} << QByteArray("unknown command: erase");
    }

    // A usage error touches no file.
    void usageErrors()
    {
        // The fetched list is a local copy, so appending the path below does not change the data
        // row. The path always goes last.
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const QString path = copy(QStringLiteral("sample.mp3"));
        const QByteArray before = filebytes::read(path);
        const Run r = run(arguments << path);
        // Status 2 marks a usage error, unlike the per-file failures elsewhere in this test, which
        // exit with 1.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.join('\n').contains(message), r.err.join('\n').constData());
        // The byte-for-byte comparison proves that a rejected command leaves the target file
        // unchanged.
        QCOMPARE(filebytes::read(path), before);
    }

    void readMatchesTheReadWorker_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &name : testsupport::audioFixtures())
            QTest::newRow(qPrintable(name)) << name;
    }

    // One JSON line per file, with the same values as the shared per-file reader gives.
    void readMatchesTheReadWorker()
    {
        QFETCH(QString, fixture);
        // Resets the FLAC tag choice that other tests may have changed, so the fixture is tagged
        // with the same setting the reader uses below.
        kst::Preferences::getSingleton()->flacTag = 0;
        const QString path = copy(fixture);
        {
            kst::ID3TagFileRef ref(path);
            ref.setTitle(QStringLiteral("Tïtle"));
            ref.setYear(2001);
            ref.setComposer(QStringLiteral("Cömposer"));
            ref.setDisc(QStringLiteral("2"));
            // The checks below expect this image to be 120 by 90 pixels wherever a cover can be
            // stored.
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
            QVERIFY(ref.save());
        }
        const Run r = run({QStringLiteral("read"), path});
        QCOMPARE(r.status, 0);
        // One file given means exactly one JSON line on standard output.
        QCOMPARE(r.out.size(), 1);
        const QJsonObject json = QJsonDocument::fromJson(r.out.first()).object();

        kst::ID3TagFileRef ref;
        ID3TagItem item;
        QByteArray cover;
        // The in-process reader hands the cover bytes to the callback. Their size is what the
        // tool's "bytes" field must equal.
        QVERIFY(ID3TagItemReader::read(ref, path, item, [&](ID3TagItem &, const QByteArray &data) { cover = data; }));
        QCOMPARE(json.value(QStringLiteral("filePath")).toString(), item.filePath);
        QCOMPARE(json.value(QStringLiteral("fileName")).toString(), item.fileName);
        QCOMPARE(json.value(QStringLiteral("folderName")).toString(), item.folderName);
        QCOMPARE(json.value(QStringLiteral("title")).toString(), QStringLiteral("Tïtle"));
        QCOMPARE(json.value(QStringLiteral("year")).toInt(), 2001);
        QCOMPARE(json.value(QStringLiteral("composer")).toString(), QStringLiteral("Cömposer"));
        QCOMPARE(json.value(QStringLiteral("disc")).toString(), item.disc);
        QCOMPARE(json.value(QStringLiteral("time")).toString(), item.time);
        QCOMPARE(qint64(json.value(QStringLiteral("fileSize")).toDouble()), item.fileSize);
        QCOMPARE(json.value(QStringLiteral("saveState")).toInt(), -1);
        const QJsonObject coverJson = json.value(QStringLiteral("cover")).toObject();
        // WAV copies cannot hold a cover. For them the tool must report no cover, a size equal to
        // the callback's data, and zero width and height.
        const bool wav = fixture.endsWith(QLatin1String(".wav"));
        QCOMPARE(coverJson.value(QStringLiteral("present")).toBool(), !wav);
        QCOMPARE(coverJson.value(QStringLiteral("bytes")).toInt(), cover.size());
        QCOMPARE(coverJson.value(QStringLiteral("width")).toInt(), wav ? 0 : 120);
        QCOMPARE(coverJson.value(QStringLiteral("height")).toInt(), wav ? 0 : 90);
    }

    // A file that cannot be read costs one line on standard error; the others are printed.
    void readReportsFailedFiles()
    {
        const QString good = copy(QStringLiteral("sample.ogg"));
        // Has an .m4a name but holds plain text, so opening it as audio fails.
        const QString text = m_dir.filePath(QStringLiteral("notes.m4a"));
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not music\n");
        }
        // Four inputs: the text file, a good Ogg file, a path that does not exist, and a
        // directory. Only the good one may produce a JSON line.
        const Run r = run({QStringLiteral("read"), text, good, m_dir.filePath(QStringLiteral("missing.flac")), m_dir.path()});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out.size(), 1);
        // Each of the three failing inputs must give exactly one error line ending in ": cannot
        // open". Together with one printed file, that yields status 1.
        QCOMPARE(r.err.size(), 3);
        for (const QByteArray &line : r.err)
            QVERIFY2(line.endsWith(": cannot open"), line.constData());
        // The JSON has to contain the fileName key and value with no space after the colon, which
        // checks the compact output form as well as which file was printed.
        QVERIFY(r.out.first().contains("\"fileName\":\"" + QFileInfo(good).fileName().toUtf8() + "\""));
    }

    void writeRoundTrip_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("flacTag");
        for (const QString &name : testsupport::audioFixtures()) {
            // WAV is left out because it cannot store the cover that writeRoundTrip sets.
            if (!name.endsWith(QLatin1String(".wav")))
                QTest::newRow(qPrintable(name)) << name << QStringLiteral("xiph");
        }
        // An extra FLAC row writes an ID3v2 tag instead of the Xiph comment used by the other
        // rows.
        QTest::newRow("sample.flac id3v2") << QStringLiteral("sample.flac") << QStringLiteral("id3v2");
    }

    void writeRoundTrip()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, flacTag);
        const QString path = copy(fixture);
        // Uses both "--set FIELD=VALUE" and "--set=FIELD=VALUE", and non-ASCII text, so both
        // option forms and UTF-8 handling must work.
        const Run r = run({QStringLiteral("write"), QStringLiteral("--flac-tag"), flacTag,
                           QStringLiteral("--set"), QStringLiteral("title=Ça va"),
                           QStringLiteral("--set=albumartist=Band"), QStringLiteral("--set"), QStringLiteral("lyrics=la la"),
                           QStringLiteral("--set"), QStringLiteral("releaseDate=2019-01-01"),
                           QStringLiteral("--set"), QStringLiteral("year=1987"),
                           QStringLiteral("--cover"), testsupport::fixturePath(QStringLiteral("cover.jpg")), path});
        QVERIFY2(r.status == 0, r.err.join('\n').constData());
        // The reader must look for the same tag kind the tool wrote. The id3v2 row maps to 1 and
        // any other row to 0.
        kst::Preferences::getSingleton()->flacTag = flacTag == QLatin1String("id3v2") ? 1 : 0;
        kst::ID3TagFileRef ref(path);
        QCOMPARE(ref.title(), QStringLiteral("Ça va"));
        QCOMPARE(ref.albumArtist(), QStringLiteral("Band"));
        QCOMPARE(ref.lyrics(), QStringLiteral("la la"));
        QCOMPARE(ref.releaseDate(), QStringLiteral("2019-01-01"));
        QCOMPARE(ref.year(), 1987u);
        // The stored cover must equal the JPEG file byte for byte, not a re-encoded image.
        QCOMPARE(ref.coverData(), filebytes::read(testsupport::fixturePath(QStringLiteral("cover.jpg"))));
        kst::Preferences::getSingleton()->flacTag = 0;
    }

    // A file named again is saved from what its first save made of it, also when that save
    // is being put in place with its batch while the next batch is written.
    void writeFileNamedTwice()
    {
        QStringList arguments{QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=Twice")};
        QStringList paths;
        // Thirty copies are made, and each path is passed twice in a row, giving sixty path
        // arguments.
        for (int i = 0; i < 30; ++i) {
            paths << copy(QStringLiteral("sample.mp3"));
            arguments << paths.last() << paths.last();
        }
        const Run r = run(arguments);
        QVERIFY2(r.status == 0, r.err.join('\n').constData());
        // Naming a file twice must not be reported as an error.
        QVERIFY2(r.err.isEmpty(), r.err.join('\n').constData());
        for (const QString &path : qAsConst(paths)) {
            kst::ID3TagFileRef ref(path);
            QCOMPARE(ref.title(), QStringLiteral("Twice"));
        }
        // After saving, no hidden or dot-named file may be left in the shared directory. That
        // shows that any temporary files used while saving were renamed or removed.
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // Each row gives the tag kind and the raw keys the tool prints for the composer and the cover
    // in that format. The WAV row has an empty cover key because a cover cannot be stored there.
    void readRaw_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("composerKey");
        QTest::addColumn<QString>("coverKey");
        QTest::newRow("mp3") << QStringLiteral("sample.mp3") << QStringLiteral("ID3v2.4") << QStringLiteral("TCOM")
                             << QStringLiteral("APIC");
        QTest::newRow("flac") << QStringLiteral("sample.flac") << QStringLiteral("Xiph") << QStringLiteral("COMPOSER")
                              << QStringLiteral("type 3");
        QTest::newRow("ogg") << QStringLiteral("sample.ogg") << QStringLiteral("Xiph") << QStringLiteral("COMPOSER")
                             << QStringLiteral("METADATA_BLOCK_PICTURE");
        QTest::newRow("ape") << QStringLiteral("sample.ape") << QStringLiteral("APE") << QStringLiteral("COMPOSER")
                             << QStringLiteral("Cover Art (Front)");
        QTest::newRow("wma") << QStringLiteral("sample.wma") << QStringLiteral("ASF") << QStringLiteral("WM/Composer")
                             << QStringLiteral("WM/Picture");
        QTest::newRow("m4a") << QStringLiteral("sample.m4a") << QStringLiteral("MP4") << QStringLiteral("\u00A9wrt")
                             << QStringLiteral("covr");
        QTest::newRow("wav") << QStringLiteral("sample.wav") << QStringLiteral("RIFF INFO") << QStringLiteral("IMUS")
                             << QString();
    }

    // --raw lists what the file stores key by key, a picture as its MIME type and size; a key
    // the form does not show is listed too.
    void readRaw()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, tag);
        QFETCH(QString, composerKey);
        QFETCH(QString, coverKey);
        const QString path = copy(fixture);
        const QString jpg = testsupport::fixturePath(QStringLiteral("cover.jpg"));
        // For WAV the write exits 1 because the cover is refused, while the composer is still
        // written, as unstoredFieldsAreReported also checks.
        QCOMPARE(run({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("composer=Cömposer"),
                      QStringLiteral("--cover"), jpg, path}).status, fixture.endsWith(QLatin1String(".wav")) ? 1 : 0);
        const Run r = run({QStringLiteral("read"), QStringLiteral("--raw"), path});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.size(), 1);
        const QJsonObject json = QJsonDocument::fromJson(r.out.first()).object();
        QCOMPARE(json.value(QStringLiteral("filePath")).toString(), path);
        bool composerFound = false;
        bool coverFound = false;
        // Scans every raw entry instead of taking a fixed index, so the test holds whatever order
        // and extra keys the tool lists.
        for (const QJsonValue &entry : json.value(QStringLiteral("tags")).toArray()) {
            const QJsonObject o = entry.toObject();
            if (o.value(QStringLiteral("key")).toString() == composerKey) {
                QCOMPARE(o.value(QStringLiteral("tag")).toString(), tag);
                QCOMPARE(o.value(QStringLiteral("value")).toString(), QStringLiteral("Cömposer"));
                composerFound = true;
            }
            if (!coverKey.isEmpty() && o.value(QStringLiteral("key")).toString() == coverKey) {
                // A picture is listed as its MIME type and byte count, taken here from the size of
                // the cover.jpg file on disk.
                QCOMPARE(o.value(QStringLiteral("value")).toString(),
                         QStringLiteral("image/jpeg, %1 bytes").arg(QFileInfo(jpg).size()));
                coverFound = true;
            }
        }
        QVERIFY(composerFound);
        // For WAV, finding no cover entry is required, not merely allowed.
        QCOMPARE(coverFound, !coverKey.isEmpty());
    }

    void id3v2VersionOption_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("3") << QStringLiteral("3");
        QTest::newRow("4") << QStringLiteral("4");
    }

    void id3v2VersionOption()
    {
        QFETCH(QString, version);
        const QString path = copy(QStringLiteral("sample.mp3"));
        const Run r = run({QStringLiteral("write"), QStringLiteral("--id3v2"), version, QStringLiteral("--set"),
                           QStringLiteral("copyright=C"), path});
        QCOMPARE(r.status, 0);
        const QByteArray bytes = filebytes::read(path);
        // The tag has to sit at the very start of the file, since an ID3v2 header begins with the
        // bytes "ID3".
        QVERIFY(bytes.startsWith("ID3"));
        // In an ID3v2 header, the byte right after "ID3" is the major version, so --id3v2 3 must
        // give 3 and --id3v2 4 must give 4.
        QCOMPARE(int(bytes.at(3)), version.toInt());
    }

    // A field the format cannot hold is reported, not claimed as written.
    void unstoredFieldsAreReported()
    {
        const QString path = copy(QStringLiteral("sample.wav"));
        const Run r = run({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("composer=Me"),
                           QStringLiteral("--cover"), testsupport::fixturePath(QStringLiteral("cover.png")), path});
        // A partly stored write exits 1 with a single error line naming the cover. The composer is
        // then read back to show it was still saved.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.size(), 1);
        QVERIFY(r.err.first().endsWith(": cannot store cover"));
        kst::ID3TagFileRef ref(path);
        QCOMPARE(ref.composer(), QStringLiteral("Me"));
    }

    void noCoverRemovesIt()
    {
        const QString path = copy(QStringLiteral("sample.m4a"));
        // The cover is written first, so the --no-cover run has something to remove.
        QCOMPARE(run({QStringLiteral("write"), QStringLiteral("--cover"), testsupport::fixturePath(QStringLiteral("cover.png")), path}).status, 0);
        QCOMPARE(run({QStringLiteral("write"), QStringLiteral("--no-cover"), path}).status, 0);
        kst::ID3TagFileRef ref(path);
        QVERIFY(ref.coverData().isEmpty());
    }

    // Only the files given change; nothing is left next to them.
    void touchesOnlyGivenFiles()
    {
        // Uses its own directory rather than m_dir, so the listing below contains only the two
        // files this test made.
        QTemporaryDir dir;
        const QString given = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), QStringLiteral("given.flac"));
        const QString other = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), QStringLiteral("other.flac"));
        const QByteArray otherBefore = filebytes::read(other);
        const QByteArray givenBefore = filebytes::read(given);
        QCOMPARE(run({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=x"), given}).status, 0);
        QVERIFY(filebytes::read(given) != givenBefore);
        QCOMPARE(filebytes::read(other), otherBefore);
        // Lists hidden files as well, so a leftover temporary file would make the list differ.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("given.flac"), QStringLiteral("other.flac")}));
    }

    void cannotSave()
    {
        const QString path = copy(QStringLiteral("sample.ape"));
        // Making the file readable only by its owner is meant to make the tool's save fail.
        QFile::setPermissions(path, QFile::ReadOwner);
        // Some accounts can write to the file despite these permissions. In that case the failure
        // cannot be produced, so the test is skipped.
        if (QFileInfo(path).isWritable())
            QSKIP("running with privileges that ignore file permissions");
        const QByteArray before = filebytes::read(path);
        const Run r = run({QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=x"), path});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.first().contains(": cannot save"));
        // A failed save must leave the original bytes in place.
        QCOMPARE(filebytes::read(path), before);
    }
};

// Runs the tests without a GUI application object, since they only start processes and read files.
QTEST_GUILESS_MAIN(TestSonnaryTags)
#include "tst_sonnarytags.moc"
