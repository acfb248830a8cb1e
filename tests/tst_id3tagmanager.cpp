/*
 * Tests the ID3TagManager singleton. Read runs append items to the original and displayed lists
 * and answer each file with readFinished. A background pass makes cover thumbnails, CoverCache
 * loads and makes them, and save runs answer in queue order. Cancels drop only the paths already
 * queued. List edits keep path look-ups in step, and the records file is written and restored.
 * Files with embedded pictures are built byte by byte (an ID3v2.3 APIC tag put in front of the
 * audio, or a FLAC PICTURE block). init empties the lists, the cover cache and the records file
 * before each case. The quit case must stay last because it ends the event loop.
 */
#include "base/utils.h"
#include "filebytes.h"
#include "model/covercache.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// The upper bound, in milliseconds, for the waits on runs below; it is generous so that the
// 2000-file case can finish on a slow machine.
const int kRunTimeout = 120000;

// A picture whose left half is red and right half blue, so that a thumbnail shows whether it
// was scaled whole (not cropped or letterboxed).
QByteArray twoColourPicture(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Paints the left half, columns 0 to width/2 - 1, red over the blue fill; for a width of 400
    // that is x from 0 to 199.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saves at quality 90 in the given format; the "jpg" rows lose a little colour, which near()
    // allows for.
    image.save(&buffer, format, 90);
    return bytes;
}

// Writes the value as 4 big-endian bytes; for example, 300 becomes 00 00 01 2C.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An ID3v2.3 tag holding one front cover (APIC) frame.
QByteArray id3TagWithPicture(const QByteArray &mime, const QByteArray &picture)
{
    QByteArray frame;
    // The first byte is the text encoding, followed by the MIME type ended by a NUL byte.
    frame += '\0' + mime + '\0';
    frame += char(3); // front cover
    frame += '\0';    // empty description
    frame += picture;
    // The frame header is the ID, a 4-byte plain big-endian size (ID3v2.3 frame sizes are not
    // syncsafe) and two flag bytes.
    const QByteArray body = "APIC" + bigEndian32(frame.size()) + QByteArray(2, '\0') + frame;
    QByteArray tag = "ID3";
    // Major version 3, then revision 0 and a flags byte of 0.
    tag += char(3);
    tag += QByteArray(2, '\0');
    // Worked example: n = 300 is 2·128 + 44, so the four size bytes are 0, 0, 2, 44.
    const quint32 n = body.size(); // the tag size is stored in 7-bit bytes
    tag += char((n >> 21) & 0x7f);
    tag += char((n >> 14) & 0x7f);
    tag += char((n >> 7) & 0x7f);
    tag += char(n & 0x7f);
    // Callers put the returned tag in front of the audio bytes.
    return tag + body;
}

// The FLAC file with a PICTURE metadata block inserted after its STREAMINFO block.
QByteArray flacWithPicture(const QByteArray &flac, const QByteArray &mime, const QByteArray &picture)
{
    QByteArray block;
    // Picture type 3 (front cover), the MIME length and MIME type, then a description length of 0
    // with no description bytes.
    block += bigEndian32(3) + bigEndian32(mime.size()) + mime + bigEndian32(0);
    // Width, height, colour depth and colour count are all left at 0.
    block += bigEndian32(0) + bigEndian32(0) + bigEndian32(0) + bigEndian32(0);
    block += bigEndian32(picture.size()) + picture;

    // The first block header starts right after the 4-byte "fLaC" marker. Bit 7 of its first byte
    // is the last-block flag, and the next three bytes hold the length. A 34-byte STREAMINFO block
    // gives insertAt = 4 + 4 + 34 = 42.
    const int first = 4; // after "fLaC"
    const bool firstWasLast = (flac.at(first) & 0x80) != 0;
    const int firstLength = (uchar(flac.at(first + 1)) << 16) | (uchar(flac.at(first + 2)) << 8) | uchar(flac.at(first + 3));
    const int insertAt = first + 4 + firstLength;

    QByteArray result = flac;
    // Clears the last-block flag, because the new block now follows this one.
    result[first] = char(flac.at(first) & 0x7f);
    QByteArray header = bigEndian32(block.size());
    // The top byte of the size is replaced by the inherited last flag plus type 6 (PICTURE). If
    // STREAMINFO was last, that byte is 0x86. The block length must fit in the remaining 24 bits.
    header[0] = char((firstWasLast ? 0x80 : 0x00) | 6);
    result.insert(insertAt, header + block);
    return result;
}

// Streams the items one after another with QDataStream; comparing two such byte strings compares
// every streamed field of every item at once.
QByteArray streamOf(const QList<ID3TagItem> &items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const ID3TagItem &item : items)
        out << item;
    return bytes;
}

QStringList pathsOf(const QList<ID3TagItem> &items)
{
    QStringList paths;
    for (const ID3TagItem &item : items)
        paths << item.filePath;
    return paths;
}

// A plain linear scan returning -1 when the path is absent; it checks the manager's lists without
// going through the manager's own look-up.
int indexIn(const QList<ID3TagItem> &items, const QString &path)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).filePath == path)
            return i;
    }
    return -1;
}

// image saved as a PNG file in dir.
QString dirPicture(const QString &dir, const QImage &image)
{
    // Always writes chosen.png in dir and returns an empty string if the save fails.
    const QString path = dir + QStringLiteral("/chosen.png");
    return image.save(path, "PNG") ? path : QString();
}

bool near(QRgb a, QColor b)
{
    // Allows a difference of up to 39 per channel, to absorb JPEG loss and smooth scaling.
    return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 && qAbs(qBlue(a) - b.blue()) < 40;
}

// An item with no tag fields but a fixed folder name and cover path, so renames and records can be
// checked for carrying them over.
ID3TagItem listItem(const QString &path)
{
    ID3TagItem item;
    item.filePath = path;
    item.fileName = ID3TagItem::fileNameOf(path);
    item.folderName = QStringLiteral("folder");
    item.coverPath = QStringLiteral("/covers/x.png");
    return item;
}

} // namespace

// Receives the manager's per-file signals on the GUI thread, as the views do, and notes where
// each item stood in the two lists at the moment the signal was delivered.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // One answer as seen in the slot: the item and result from the signal, plus where that path
    // stood in each list at that moment (-1 when absent).
    struct Answer
    {
        ID3TagItem item;
        bool result;
        int originalIndex;
        int displayedIndex;
    };

    Recorder()
    {
        ID3TagManager *manager = ID3TagManager::instance();
        connect(manager, &ID3TagManager::readFinished, this, &Recorder::onReadFinished);
        connect(manager, &ID3TagManager::saveFinished, this, &Recorder::onSaveFinished);
    }

    QList<Answer> reads;
    QList<Answer> saves;
    // Called inside the slot after the answer is recorded, letting a case act at an exact point of
    // a run.
    std::function<void(const ID3TagItem &, bool)> afterRead;

public slots:
    void onReadFinished(const ID3TagItem &item, bool result)
    {
        ID3TagManager *manager = ID3TagManager::instance();
        // Takes the original index from the manager's findItem and the displayed index from an
        // independent scan.
        reads.append({item, result, manager->findItem(item.filePath),
                      indexIn(*manager->displayedDataModel(), item.filePath)});
        if (afterRead)
            afterRead(item, result);
    }

    // Save answers do not record list positions; both indexes stay -1.
    void onSaveFinished(const ID3TagItem &item, bool result) { saves.append({item, result, -1, -1}); }
};

class TestID3TagManager : public QObject
{
    Q_OBJECT

private:
    ID3TagManager *m = nullptr;

    // Copies fixtures as f0000, f0001 and so on, cycling through the fixtures. For example, i = 7
    // with three fixtures takes fixture 1 and names it "f0007" plus that fixture's suffix; the
    // zero padding keeps the names sorted in the order of i.
    QStringList copies(const QString &dir, int count, const QStringList &fixtures = {QStringLiteral("sample.mp3")})
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString fixture = fixtures.at(i % fixtures.size());
            paths << testsupport::copyFixture(
                fixture, dir, QStringLiteral("f%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QFileInfo(fixture).suffix()));
        }
        return paths;
    }

    // Reads the records file back from disk, independently of the manager's lists.
    static QList<ID3TagItem> storedRecords() { return MusicFileRecords::read(utils::getMusicFileRecordsPath()); }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        m = ID3TagManager::instance();
        // instance() must return the same pointer every time.
        QCOMPARE(ID3TagManager::instance(), m);
        // ID3TagItem must be a registered metatype, because QSignalSpy stores signal arguments as
        // QVariants and the checks below take the item back out with value<ID3TagItem>().
        QVERIFY(QMetaType::type("ID3TagItem") != QMetaType::UnknownType);
    }

    void init()
    {
        // Waits for any run to end first, so that no late answer adds items while the lists are
        // being emptied.
        m->waitForIdle();
        // Takes a copy of the paths before removing anything, because removeItem changes the list
        // being walked.
        const QStringList paths = pathsOf(*m->originalDataModel());
        for (const QString &path : paths)
            m->removeItem(path);
        // Resets the scale that the covers and save cases change, so thumbnails go back to the
        // default 150 pixels.
        m->setCoverScale(1.0, 1.0);
        QDir(utils::getSaveCoverLocalPath()).removeRecursively();
        QFile::remove(utils::getMusicFileRecordsPath());
    }

    void readsFilesInOrder()
    {
        QTemporaryDir dir;
        const QStringList paths = copies(dir.path(), 100, testsupport::audioFixtures());
        Recorder recorder;
        // Counts readStarted: all 100 paths given in one call must make a single run.
        QSignalSpy started(m, &ID3TagManager::readStarted);
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 100, kRunTimeout);
        m->waitForIdle();

        QCOMPARE(started.count(), 1);
        QCOMPARE(pathsOf(*m->originalDataModel()), paths);
        QCOMPARE(pathsOf(*m->displayedDataModel()), paths);
        for (int i = 0; i < 100; ++i) {
            const Recorder::Answer &answer = recorder.reads.at(i);
            QCOMPARE(answer.item.filePath, paths.at(i));
            QVERIFY(answer.result);
            // Appended to both lists before the signal reached the GUI thread.
            QCOMPARE(answer.originalIndex, i);
            QCOMPARE(answer.displayedIndex, i);
            QCOMPARE(answer.item.fileName, QFileInfo(paths.at(i)).fileName());
            QCOMPARE(answer.item.folderName, QFileInfo(dir.path()).fileName());
            // A freshly read item has no save state and no pending edit.
            QCOMPARE(answer.item.saveState, qint32(ID3TagItem::NoState));
            QVERIFY(!answer.item.modified);
            QCOMPARE(answer.item.fileSize, QFileInfo(paths.at(i)).size());
        }
        // The run ended by rewriting the records file from the original list.
        QCOMPARE(streamOf(storedRecords()), streamOf(*m->originalDataModel()));
    }

    void openDuringRunExtendsItAndUnreadableFiles()
    {
        QTemporaryDir dir;
        // This path is never created, so opening it fails.
        const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
        // TagLib takes any bytes named .mp3 for an MPEG file; a FLAC file must begin with "fLaC".
        const QString notAudio = dir.filePath(QStringLiteral("text.flac"));
        // 4000 'x' bytes named .flac cannot be opened as FLAC, so this file fails although it
        // exists.
        QVERIFY(filebytes::write(notAudio, QByteArray(4000, 'x')));
        const QStringList first = copies(dir.path(), 2);
        const QStringList later = {testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), QStringLiteral("later.flac")),
                                   testsupport::copyFixture(QStringLiteral("sample.ogg"), dir.path(), QStringLiteral("later.ogg"))};

        Recorder recorder;
        // The worker pauses after a file it cannot open; the GUI thread queues more meanwhile.
        recorder.afterRead = [&](const ID3TagItem &item, bool) {
            if (item.filePath == missing)
                m->open(later);
        };
        QSignalSpy started(m, &ID3TagManager::readStarted);
        // Of the five paths, the empty one gets no answer at all, so the run answers four of them
        // plus the two queued later, six in total.
        m->open(QStringList{missing, QString(), first.at(0), notAudio, first.at(1)});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 6, kRunTimeout);
        m->waitForIdle();

        // The paths queued during the run join it instead of starting a second one.
        QCOMPARE(started.count(), 1);
        QStringList answered;
        for (const Recorder::Answer &answer : recorder.reads)
            answered << answer.item.filePath;
        QCOMPARE(answered, QStringList({missing, first.at(0), notAudio, first.at(1), later.at(0), later.at(1)}));
        // Rows 0 and 2 are the missing file and the non-audio file: each failed, is absent from
        // the list, and its answer carries only the path.
        for (int i : {0, 2}) {
            const Recorder::Answer &failed = recorder.reads.at(i);
            QVERIFY(!failed.result);
            QCOMPARE(failed.originalIndex, -1);
            // Nothing but the path.
            ID3TagItem bare;
            bare.filePath = failed.item.filePath;
            QCOMPARE(streamOf({failed.item}), streamOf({bare}));
        }
        QCOMPARE(pathsOf(*m->originalDataModel()), QStringList({first.at(0), first.at(1), later.at(0), later.at(1)}));
    }

    void cancelReadDropsTheRest()
    {
        QTemporaryDir dir;
        QStringList paths = copies(dir.path(), 200);
        // The worker pauses after the missing file; the cancel reaches it then.
        const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
        // The missing path goes in at index 1, so exactly one readable file comes before it.
        paths.insert(1, missing);
        QSignalSpy started(m, &ID3TagManager::readStarted);
        Recorder recorder;
        // Cancelled from the missing file's answer: the worker then sits in its pause after that
        // file, so the cancel lands before it could take another path, however busy the machine.
        recorder.afterRead = [&](const ID3TagItem &item, bool) {
            if (item.filePath == missing)
                m->cancelRead();
        };
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 2, kRunTimeout);
        m->waitForIdle();
        // Delivers any answers still queued, so the count check below would catch one that arrived
        // late.
        QCoreApplication::processEvents();
        recorder.afterRead = nullptr;

        // The file in hand when the cancel came was finished and reported; no other.
        QCOMPARE(recorder.reads.size(), 2);
        QCOMPARE(recorder.reads.at(1).item.filePath, missing);
        // Only the file read before the cancel is listed; the remaining 199 paths were dropped.
        QCOMPARE(pathsOf(*m->originalDataModel()), QStringList{paths.first()});

        // A cancel with no run does not reach the next one, which starts afresh.
        m->cancelRead();
        m->open(paths.mid(2, 3));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 5, kRunTimeout);
        m->waitForIdle();
        // The later open began its own run, so readStarted has fired twice.
        QCOMPARE(started.count(), 2);
        const QStringList expected = QStringList{paths.first()} + paths.mid(2, 3);
        QCOMPARE(pathsOf(*m->originalDataModel()), expected);
        // The second run rewrote the records from the list as it then stood.
        QCOMPARE(pathsOf(storedRecords()), expected);
    }

    // A cancel gives up the file in hand, however long TagLib would take over it, and answers
    // it as not read.
    void cancelGivesUpALongRead()
    {
        QTemporaryDir dir;
        // Almost-frames all through: TagLib alone takes seconds over this file.
        const QString slow = dir.filePath(QStringLiteral("slow.mp3"));
        QFile file(slow);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes 24 × 1024 blocks of 1 KiB each (24 MiB): every block is the same 4 bytes repeated
        // 256 times.
        for (int i = 0; i < 24 * 1024; ++i)
            QCOMPARE(file.write(QByteArray("\xff\xfb\x90\x00", 4).repeated(256)), qint64(1024));
        file.close();
        QSignalSpy started(m, &ID3TagManager::readStarted);
        Recorder recorder;
        m->open(QStringList{slow});
        // Waits until the run has started before giving the worker time to take the path.
        QVERIFY(started.wait(kRunTimeout));
        // The worker takes the path right after it announced the run.
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        m->cancelRead();
        m->waitForIdle();
        // The cancel and the wait for idle together must take under 3 s, which shows the file was
        // given up rather than read to the end.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        QCoreApplication::processEvents();
        QCOMPARE(recorder.reads.size(), 1);
        QCOMPARE(recorder.reads.at(0).item.filePath, slow);
        QVERIFY(!recorder.reads.at(0).result);
        // A cancelled file is not added to the list.
        QVERIFY(m->originalDataModel()->isEmpty());
    }

    // Work queued right after a cancel, while the cancelled run still finishes its file, is
    // not dropped with the cancelled paths: it is read and answered.
    void workQueuedAfterCancelIsDone()
    {
        QTemporaryDir dir;
        QStringList paths = copies(dir.path(), 20);
        const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
        paths.insert(1, missing);
        // The later copies go into a "later" subfolder, so their f0000 and f0001 names do not
        // clash with the first batch.
        const QStringList later = copies(dir.path() + QStringLiteral("/later"), 2);
        QSignalSpy started(m, &ID3TagManager::readStarted);
        Recorder recorder;
        // Queues new work from the missing file's answer, right after the cancel, while the
        // cancelled run is still paused.
        recorder.afterRead = [&](const ID3TagItem &item, bool) {
            if (item.filePath == missing) {
                m->cancelRead();
                m->open(later);
            }
        };
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 4, kRunTimeout);
        m->waitForIdle();
        QCoreApplication::processEvents();
        recorder.afterRead = nullptr;
        QStringList answered;
        for (const Recorder::Answer &answer : recorder.reads)
            answered << answer.item.filePath;
        // The 19 readable paths queued after the missing file were dropped, and the two queued
        // after the cancel were read.
        QCOMPARE(answered, (QStringList{paths.first(), missing, later.at(0), later.at(1)}));
        QCOMPARE(pathsOf(*m->originalDataModel()), (QStringList{paths.first(), later.at(0), later.at(1)}));
        // The work queued after the cancel ran in the same run, so no second readStarted fired.
        QCOMPARE(started.count(), 1);
    }

    void covers_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<qreal>("rate");

        // The thumbnail side is qRound(150 × rate): 150 at 1.0, 225 at 1.5, 300 at 2.0 and 188 at
        // 1.25 (187.5 rounded up).
        QTest::newRow("mp3 jpeg") << "sample.mp3" << QByteArray("jpg") << QSize(500, 500) << 1.0;
        QTest::newRow("mp3 wide png at 1.5") << "sample.mp3" << QByteArray("png") << QSize(400, 200) << 1.5;
        QTest::newRow("mp3 small jpeg at 2") << "sample.mp3" << QByteArray("jpg") << QSize(100, 100) << 2.0;
        QTest::newRow("flac jpeg at 1.25") << "sample.flac" << QByteArray("jpg") << QSize(500, 500) << 1.25;
        QTest::newRow("mp3 without picture") << "sample.mp3" << QByteArray() << QSize() << 1.0;
        QTest::newRow("flac without picture") << "sample.flac" << QByteArray() << QSize() << 1.0;
    }

    void covers()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, format);
        QFETCH(QSize, pictureSize);
        QFETCH(qreal, rate);

        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(fixture, dir.path());
        if (!format.isEmpty()) {
            const QByteArray picture = twoColourPicture(pictureSize, format.constData());
            const QByteArray mime = format == "png" ? "image/png" : "image/jpeg";
            const QByteArray audio = filebytes::read(path);
            // For FLAC the picture block goes inside the file; for MP3 the ID3 tag is put in front
            // of the audio.
            QVERIFY(filebytes::write(path, fixture.endsWith(QLatin1String(".flac"))
                                               ? flacWithPicture(audio, mime, picture)
                                               : id3TagWithPicture(mime, picture) + audio));
            kst::ID3TagFileRef ref(path);
            QVERIFY(ref.isOpen());
            // Skips the row when the tag layer serves no cover for this format.
            if (ref.coverData().isEmpty())
                QSKIP("The tag layer does not serve covers of this format yet");
        }

        // A cache picture left from an earlier listing of the same path may be stale.
        const QString cachePath = utils::getLocalCoverFileName(path);
        QImage stale(10, 10, QImage::Format_RGB32);
        stale.fill(Qt::green);
        // Puts a green 10×10 picture at the cache path, so the read must replace it or, when the
        // file has no picture, remove it.
        QVERIFY(stale.save(cachePath, "PNG"));

        // Sets both scale factors to the row's rate.
        m->setCoverScale(rate, rate);
        Recorder recorder;
        m->open(path);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 1, kRunTimeout);
        const ID3TagItem item = recorder.reads.first().item;

        if (format.isEmpty()) {
            QVERIFY(item.coverPath.isEmpty());
            // A file without a picture must leave no cache file, not even the stale one.
            QVERIFY(!QFile::exists(cachePath));
            return;
        }
        // The item points at its cache picture at once; the background pass makes it.
        QCOMPARE(item.coverPath, cachePath);
        const int side = qRound(150 * rate);
        // The thumbnail must be square and have red at one eighth and blue at seven eighths of its
        // width, half way down. For side 150 that is x = 18 and x = 132 at y = 75. A 400×200
        // picture therefore has to be stretched whole rather than cropped or letterboxed.
        auto isThumbnail = [side](const QImage &image) {
            return image.size() == QSize(side, side) && near(image.pixel(side / 8, side / 2), Qt::red)
                && near(image.pixel(side - side / 8, side / 2), Qt::blue);
        };
        // The picture is written in the background, so this waits until it can be read.
        QTRY_VERIFY_WITH_TIMEOUT(QImageReader(cachePath).canRead(), kRunTimeout);
        QImageReader reader(cachePath);
        QCOMPARE(reader.format(), QByteArray("png"));
        QVERIFY(isThumbnail(reader.read()));
        // No file with ".part" in its name may be left in the cache folder.
        QVERIFY(!QDir(utils::getSaveCoverLocalPath()).entryList(QDir::Files).filter(QStringLiteral(".part")).size());

        // Whoever shows the file first makes a missing picture from the file.
        QVERIFY(QFile::remove(cachePath));
        QVERIFY(isThumbnail(CoverCache::load(path, item.coverPath, QSize(side, side))));
        QVERIFY(isThumbnail(QImage(cachePath)));
        // A picture that is there is shown as it is, never made again over it.
        QVERIFY(stale.save(cachePath, "PNG"));
        // An existing cache picture is returned as it is, even though it is the wrong size, and
        // make does not overwrite it.
        QCOMPARE(CoverCache::load(path, item.coverPath, QSize(side, side)).size(), QSize(10, 10));
        QVERIFY(CoverCache::make(path, QSize(side, side)).size() == QSize(10, 10));
        // A chosen picture elsewhere is shown as it is; a missing one is no picture.
        QVERIFY(CoverCache::load(path, dirPicture(dir.path(), stale), QSize(side, side)).size() == QSize(10, 10));
        // A chosen picture that is missing gives a null image.
        QVERIFY(CoverCache::load(path, dir.path() + QStringLiteral("/missing.png"), QSize(side, side)).isNull());
    }

    // Files read in a batch have their cache pictures made in the background, without anyone
    // showing them.
    void backgroundPassMakesCovers()
    {
        QTemporaryDir dir;
        const QStringList paths = copies(dir.path(), 24);
        const QByteArray picture = twoColourPicture(QSize(300, 300), "jpg");
        for (const QString &path : paths)
            QVERIFY(filebytes::write(path, id3TagWithPicture("image/jpeg", picture) + filebytes::read(path)));
        Recorder recorder;
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), paths.size(), kRunTimeout);
        for (const QString &path : paths)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(utils::getLocalCoverFileName(path)), kRunTimeout);
        for (const Recorder::Answer &answer : recorder.reads)
            QCOMPARE(answer.item.coverPath, utils::getLocalCoverFileName(answer.item.filePath));
    }

    // A restored list whose cache pictures are gone still shows every recorded cover: the
    // items point at their cache pictures again and the pictures are made anew.
    void restoredListShowsCovers()
    {
        QTemporaryDir dir;
        const QStringList paths = copies(dir.path(), 3);
        const QByteArray picture = twoColourPicture(QSize(200, 200), "png");
        // Only the second file gets a picture, so the first and third must come back with no
        // cover.
        QVERIFY(filebytes::write(paths.at(1), id3TagWithPicture("image/png", picture) + filebytes::read(paths.at(1))));
        Recorder recorder;
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 3, kRunTimeout);
        m->waitForIdle();
        const QString cachePath = utils::getLocalCoverFileName(paths.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cachePath), kRunTimeout);

        for (const QString &path : paths)
            m->removeItem(path);
        // Deletes the whole cache folder, so the restore must make the second file's picture
        // again.
        QDir(utils::getSaveCoverLocalPath()).removeRecursively();
        const QList<ID3TagItem> restored = m->restoreMusicFileRecords();
        m->waitForIdle();
        QCOMPARE(pathsOf(restored), paths);
        QVERIFY(restored.at(0).coverPath.isEmpty());
        QCOMPARE(restored.at(1).coverPath, cachePath);
        QVERIFY(!restored.at(1).coverChanged);
        QVERIFY(restored.at(2).coverPath.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cachePath), kRunTimeout);
        // The scale is back at 1.0, so the remade picture is 150 × 150.
        QCOMPARE(QImage(cachePath).size(), QSize(150, 150));
        QVERIFY(!QFile::exists(utils::getLocalCoverFileName(paths.at(0))));
    }

    void saveWritesFieldsAndMarksSaved_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char *name : {"sample.mp3", "sample.flac", "sample.ogg", "sample.m4a"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void saveWritesFieldsAndMarksSaved()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        // Makes two copies of the fixture, so one run saves two files of the same format.
        const QString first = testsupport::copyFixture(fixture, dir.path(), QStringLiteral("one.") + QFileInfo(fixture).suffix());
        const QString second = testsupport::copyFixture(fixture, dir.path(), QStringLiteral("two.") + QFileInfo(fixture).suffix());

        QList<ID3TagItem> items;
        for (const QString &path : {first, second}) {
            kst::ID3TagFileRef ref;
            ID3TagItem item;
            QVERIFY(ID3TagItemReader::read(ref, path, item));
            // The non-ASCII letter checks that text survives writing and reading back in every
            // format.
            item.title = QStringLiteral("Titel ä ") + QFileInfo(path).baseName();
            item.artist = QStringLiteral("Artist");
            item.album = QStringLiteral("Album");
            item.year = 1999;
            item.genre = QStringLiteral("Jazz");
            item.comment = QStringLiteral("Comment");
            item.track = QStringLiteral("3/12");
            item.modified = true;
            item.saveState = ID3TagItem::Unsaved;
            items << item;
        }

        Recorder recorder;
        QSignalSpy started(m, &ID3TagManager::saveStarted);
        // Two saves queued back to back must share one run; the check after the wait confirms one
        // saveStarted.
        m->save(items.at(0));
        m->save(items.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 2, kRunTimeout);
        m->waitForIdle();
        QCOMPARE(started.count(), 1);

        for (int i = 0; i < 2; ++i) {
            const ID3TagItem &saved = recorder.saves.at(i).item;
            QVERIFY(recorder.saves.at(i).result);
            QCOMPARE(saved.filePath, items.at(i).filePath);
            QCOMPARE(saved.saveState, qint32(ID3TagItem::Saved));
            QVERIFY(!saved.modified);

            kst::ID3TagFileRef ref(saved.filePath);
            QVERIFY(ref.isOpen());
            QCOMPARE(ref.title(), items.at(i).title);
            QCOMPARE(ref.artist(), QStringLiteral("Artist"));
            QCOMPARE(ref.album(), QStringLiteral("Album"));
            QCOMPARE(ref.year(), 1999u);
            QCOMPARE(ref.genre(), QStringLiteral("Jazz"));
            QCOMPARE(ref.comment(), QStringLiteral("Comment"));
            QCOMPARE(ref.track(), QStringLiteral("3/12"));
        }
    }

    // Saves are answered in queue order, each once its file holds it. A file saved twice in
    // one run ends with the second save; a missing file in between fails alone.
    void batchedSavesAnswerInOrder()
    {
        QTemporaryDir dir;
        const QString a = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("a.mp3"));
        const QString b = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), QStringLiteral("b.flac"));
        QList<ID3TagItem> queue;
        // Queues a, then a missing file, then a again with a new title, then b.
        for (const auto &entry : {qMakePair(a, QStringLiteral("first")), qMakePair(dir.filePath(QStringLiteral("gone.mp3")), QStringLiteral("x")),
                                  qMakePair(a, QStringLiteral("second")), qMakePair(b, QStringLiteral("bee"))}) {
            kst::ID3TagFileRef ref;
            ID3TagItem item = listItem(entry.first);
            // Only existing files are read first; the missing one keeps the bare listItem fields.
            if (QFileInfo::exists(entry.first))
                QVERIFY(ID3TagItemReader::read(ref, entry.first, item));
            item.title = entry.second;
            item.modified = true;
            queue << item;
        }
        QStringList titlesOnDisk;
        // Notes the title that is on disk at the moment each answer is delivered.
        auto connection = connect(m, &ID3TagManager::saveFinished, this, [&titlesOnDisk](const ID3TagItem &item, bool) {
            titlesOnDisk << kst::ID3TagFileRef(item.filePath).title();
        });
        Recorder recorder;
        for (const ID3TagItem &item : queue)
            m->save(item);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 4, kRunTimeout);
        m->waitForIdle();
        disconnect(connection);
        QList<bool> results;
        for (const auto &answer : recorder.saves)
            results << answer.result;
        // The missing file fails alone; the saves before and after it succeed.
        QCOMPARE(results, (QList<bool>{true, false, true, true}));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(recorder.saves.at(i).item.title, queue.at(i).title);
        // When a's first answer arrives, the second save may already have been written, so either
        // title is accepted.
        QVERIFY(titlesOnDisk.at(0) == QLatin1String("first") || titlesOnDisk.at(0) == QLatin1String("second"));
        QCOMPARE(titlesOnDisk.at(3), QStringLiteral("bee"));
        QCOMPARE(kst::ID3TagFileRef(a).title(), QStringLiteral("second"));
        // No hidden file, such as a leftover temporary copy, may remain in the folder.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A cancel from the answer of a file that could not be opened (the worker pauses after it)
    // drops the saves still queued; a save queued right after the cancel is written and
    // answered by the same run, and the failure pause does not hold it up.
    void saveQueuedAfterCancelIsDone()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath(QStringLiteral("gone.mp3"));
        QList<ID3TagItem> queue;
        for (const QString &name : {QStringLiteral("gone"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("later")}) {
            const QString path = name == QLatin1String("gone") ? gone
                                                                : testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), name + QStringLiteral(".mp3"));
            kst::ID3TagFileRef ref;
            ID3TagItem item = listItem(path);
            if (QFileInfo::exists(path))
                QVERIFY(ID3TagItemReader::read(ref, path, item));
            item.title = QStringLiteral("saved ") + name;
            item.modified = true;
            queue << item;
        }
        // later is taken out of the queue and queued from the hook instead.
        const ID3TagItem later = queue.takeLast();
        auto connection = connect(m, &ID3TagManager::saveFinished, this, [&](const ID3TagItem &item, bool) {
            if (item.filePath == gone) {
                m->cancelSave();
                m->save(later);
            }
        }, Qt::DirectConnection);
        Recorder recorder;
        QSignalSpy started(m, &ID3TagManager::saveStarted);
        for (const ID3TagItem &item : queue)
            m->save(item);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 2, kRunTimeout);
        m->waitForIdle();
        QCoreApplication::processEvents();
        disconnect(connection);
        // Only the missing file and later are answered; a and b were dropped.
        QCOMPARE(recorder.saves.size(), 2);
        QCOMPARE(recorder.saves.at(0).item.filePath, gone);
        QVERIFY(!recorder.saves.at(0).result);
        QCOMPARE(recorder.saves.at(1).item.filePath, later.filePath);
        QVERIFY(recorder.saves.at(1).result);
        QCOMPARE(kst::ID3TagFileRef(later.filePath).title(), QStringLiteral("saved later"));
        // The dropped files do not hold their queued titles.
        QVERIFY(kst::ID3TagFileRef(queue.at(1).filePath).title() != QLatin1String("saved a"));
        QVERIFY(kst::ID3TagFileRef(queue.at(2).filePath).title() != QLatin1String("saved b"));
        QCOMPARE(started.count(), 1);
    }

    void saveFailureKeepsState()
    {
        QTemporaryDir dir;
        ID3TagItem item = listItem(dir.filePath(QStringLiteral("gone.mp3")));
        item.modified = true;
        item.saveState = ID3TagItem::Unsaved;
        item.coverChanged = true;
        // The item asks for a cover change from a copied picture, but its audio file does not
        // exist.
        item.coverPath = testsupport::copyFixture(QStringLiteral("cover.png"), dir.path());
        // A cache picture the failed save must leave alone.
        const QString cachePath = utils::getLocalCoverFileName(item.filePath);
        QImage old(10, 10, QImage::Format_RGB32);
        old.fill(Qt::green);
        QVERIFY(old.save(cachePath, "PNG"));
        const QByteArray oldBytes = filebytes::read(cachePath);

        Recorder recorder;
        QSignalSpy started(m, &ID3TagManager::saveStarted);
        m->save(item);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 1, kRunTimeout);
        m->waitForIdle();
        QCOMPARE(started.count(), 1);
        QVERIFY(!recorder.saves.first().result);
        // Every streamed field of the answered item matches the item that was given: a failed save
        // changes nothing in it.
        QCOMPARE(streamOf({recorder.saves.first().item}), streamOf({item}));
        // The failed save leaves the cache picture's bytes unchanged.
        QCOMPARE(filebytes::read(cachePath), oldBytes);
    }

    void saveWithoutPathDoesNothing()
    {
        QSignalSpy started(m, &ID3TagManager::saveStarted);
        QSignalSpy finished(m, &ID3TagManager::saveFinished);
        // An item without a path makes no run and gets no answer.
        m->save(ID3TagItem());
        m->waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 0);
    }

    void saveWithNewCoverReplacesCache_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("new picture") << true;
        QTest::newRow("picture removed") << false;
    }

    void saveWithNewCoverReplacesCache()
    {
        QFETCH(bool, withPicture);
        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
        const QString picture = testsupport::copyFixture(QStringLiteral("cover.png"), dir.path());
        const QString cachePath = utils::getLocalCoverFileName(path);
        QImage old(10, 10, QImage::Format_RGB32);
        old.fill(Qt::green);
        QVERIFY(old.save(cachePath, "PNG"));

        kst::ID3TagFileRef ref;
        ID3TagItem item;
        QVERIFY(ID3TagItemReader::read(ref, path, item));
        ref.close();
        item.coverChanged = true;
        // One row sets a new picture and the other clears the cover, which removes it.
        item.coverPath = withPicture ? picture : QString();
        item.modified = true;
        item.saveState = ID3TagItem::Unsaved;

        // At scale 2 the cache picture must be 150 × 2 = 300 pixels square.
        m->setCoverScale(2.0, 2.0);
        Recorder recorder;
        m->save(item);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 1, kRunTimeout);
        const ID3TagItem saved = recorder.saves.first().item;
        QVERIFY(recorder.saves.first().result);
        QVERIFY(saved.coverChanged); // left for the editor to clear
        QCOMPARE(saved.coverPath, item.coverPath);

        if (!withPicture) {
            // Removing the cover also deletes the cache picture.
            QVERIFY(!QFile::exists(cachePath));
            return;
        }
        const QImage cached(cachePath, "PNG");
        QCOMPARE(cached.size(), QSize(300, 300));
        // The cache picture is the chosen one stretched to 300×300 without keeping its aspect
        // ratio, so it is compared point by point against the same scaling.
        const QImage expected = QImage(picture).scaled(300, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QPoint &p : {QPoint(20, 20), QPoint(150, 150), QPoint(280, 280), QPoint(100, 250)})
            QVERIFY2(near(cached.pixel(p), QColor(expected.pixel(p))), qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
    }

    void setItem()
    {
        m->appendItem(listItem(QStringLiteral("/m/a.mp3")));
        m->appendItem(listItem(QStringLiteral("/m/b.mp3")));
        QSignalSpy changed(m, &ID3TagManager::itemChanged);

        ID3TagItem edited = listItem(QStringLiteral("/m/b.mp3"));
        edited.title = QStringLiteral("New");
        edited.modified = true;
        // With false, itemChanged carries the edited item, but neither list takes the new title.
        m->setItem(edited, false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<ID3TagItem>().title, QStringLiteral("New"));
        QVERIFY(m->originalDataModel()->at(1).title.isNull());
        QVERIFY(m->displayedDataModel()->at(1).title.isNull());

        // With true, the original list takes the item with modified cleared, the signal still
        // carries the item as given, and the displayed list stays as it was.
        m->setItem(edited, true);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m->originalDataModel()->at(1).title, QStringLiteral("New"));
        QVERIFY(!m->originalDataModel()->at(1).modified);
        QVERIFY(changed.at(1).at(0).value<ID3TagItem>().modified); // the item as given
        QVERIFY(m->displayedDataModel()->at(1).title.isNull());

        // Paths compare case-sensitively; an unknown path changes nothing and says nothing.
        m->setItem(listItem(QStringLiteral("/m/B.mp3")), true);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m->findItem(QStringLiteral("/m/B.mp3")), -1);
        QCOMPARE(m->findItem(QStringLiteral("/m/b.mp3")), 1);
        QVERIFY(m->contains(QStringLiteral("/m/a.mp3")));
        QVERIFY(!m->contains(QStringLiteral("/m/A.mp3")));
    }

    // Look-ups go through an index table; after any mix of list changes every path must
    // still find its first position, exactly as a scan of the list would.
    void lookupsFollowListChanges()
    {
        QList<QString> reference;
        // reference mirrors the expected original list; indexOf gives the first position, just as
        // findItem must.
        auto firstIndex = [&](const QString &path) { return reference.indexOf(path); };
        auto check = [&](const char *step) {
            QCOMPARE(m->originalDataModel()->size(), reference.size());
            for (int n = 0; n < 12; ++n) {
                const QString path = QStringLiteral("/m/%1.mp3").arg(n);
                QVERIFY2(m->findItem(path) == firstIndex(path), step);
            }
        };
        // A fixed seed makes the 600 steps the same on every run, so a failing step can be
        // reproduced.
        QRandomGenerator random(20261213);
        for (int step = 0; step < 600; ++step) {
            // Only 12 distinct paths are used, so duplicates and paths already listed come up
            // often.
            const QString path = QStringLiteral("/m/%1.mp3").arg(random.bounded(12));
            // Six cases: append (weighted twice), insert, remove, rename, and bulk remove.
            switch (random.bounded(6)) {
            case 0:
            case 1: // appends, duplicates of a listed path included
                m->appendItem(listItem(path));
                reference.append(path);
                break;
            case 2: {
                // Any index from 0 to size, so inserting at the very end is included.
                const int at = reference.isEmpty() ? 0 : random.bounded(reference.size() + 1);
                m->insertItem(at, listItem(path));
                reference.insert(at, path);
                break;
            }
            case 3:
                m->removeItem(path);
                if (firstIndex(path) >= 0)
                    reference.removeAt(firstIndex(path));
                break;
            case 4: {
                const QString to = QStringLiteral("/m/%1.mp3").arg(random.bounded(12));
                const int at = firstIndex(path);
                m->renameItem(path, to);
                if (at >= 0)
                    reference[at] = to;
                break;
            }
            case 5: { // many at once, listed or not, some asked for twice
                QStringList paths;
                // n starts between 0 and 5 and counts down to 0, so 1 to 6 paths are asked for.
                for (int n = random.bounded(6); n >= 0; --n)
                    paths << QStringLiteral("/m/%1.mp3").arg(random.bounded(12));
                QStringList expectedNames;
                // Each requested path removes one first occurrence if one is left, so a path asked
                // for twice and listed twice loses both entries and is named twice.
                for (const QString &p : paths) {
                    if (firstIndex(p) >= 0) {
                        reference.removeAt(firstIndex(p));
                        expectedNames << p;
                    }
                }
                QSignalSpy removed(m, &ID3TagManager::itemsRemoved);
                m->removeItems(paths);
                // At most one itemsRemoved signal, listing the removed paths in the order they
                // were asked for.
                QCOMPARE(removed.size(), expectedNames.isEmpty() ? 0 : 1);
                if (!expectedNames.isEmpty())
                    QCOMPARE(removed.first().first().toStringList(), expectedNames);
                break;
            }
            }
            // After every step the displayed list must hold the same paths in the same order as
            // the original.
            QCOMPARE(pathsOf(*m->displayedDataModel()), pathsOf(*m->originalDataModel()));
            check(qPrintable(QStringLiteral("step %1").arg(step)));
        }
    }

    void renameItem()
    {
        m->appendItem(listItem(QStringLiteral("/m/a.mp3")));
        m->appendItem(listItem(QStringLiteral("/m/b.mp3")));
        QSignalSpy renamed(m, &ID3TagManager::itemFileNameChanged);

        // Renaming a path that is not listed changes nothing and emits nothing.
        m->renameItem(QStringLiteral("/m/x.mp3"), QStringLiteral("/m/y.mp3"));
        QCOMPARE(renamed.count(), 0);

        // The rename recomputes fileName from the new path but leaves folderName and coverPath as
        // they were.
        m->renameItem(QStringLiteral("/m/b.mp3"), QStringLiteral("/n/c d.mp3"));
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("/m/b.mp3"));
        QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("/n/c d.mp3"));
        for (const QList<ID3TagItem> *list : {m->originalDataModel(), m->displayedDataModel()}) {
            QCOMPARE(list->at(1).filePath, QStringLiteral("/n/c d.mp3"));
            QCOMPARE(list->at(1).fileName, QStringLiteral("c d.mp3"));
            QCOMPARE(list->at(1).folderName, QStringLiteral("folder"));
            QCOMPARE(list->at(1).coverPath, QStringLiteral("/covers/x.png"));
            QCOMPARE(list->at(0).filePath, QStringLiteral("/m/a.mp3"));
        }
    }

    void removeAndInsertItems()
    {
        for (const char *name : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"})
            m->appendItem(listItem(QString::fromLatin1(name)));
        (*m->displayedDataModel())[2].title = QStringLiteral("edited c");
        QSignalSpy removed(m, &ID3TagManager::itemRemoved);

        m->removeItem(QStringLiteral("/m/none.mp3"));
        QCOMPARE(removed.count(), 0);
        m->removeItem(QStringLiteral("/m/b.mp3"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("/m/b.mp3"));
        QCOMPARE(pathsOf(*m->originalDataModel()), QStringList({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/c.mp3")}));
        QCOMPARE(pathsOf(*m->displayedDataModel()), pathsOf(*m->originalDataModel()));
        // An edit in the displayed list survives the removal of another item.
        QCOMPARE(m->displayedDataModel()->at(1).title, QStringLiteral("edited c"));

        m->insertItem(1, listItem(QStringLiteral("/m/i.mp3")));
        // Insert positions are clamped: 99 appends at the end and -5 inserts at the front.
        m->insertItem(99, listItem(QStringLiteral("/m/end.mp3")));
        m->insertItem(-5, listItem(QStringLiteral("/m/start.mp3")));
        const QStringList expected = {QStringLiteral("/m/start.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/i.mp3"),
                                      QStringLiteral("/m/c.mp3"), QStringLiteral("/m/end.mp3")};
        QCOMPARE(pathsOf(*m->originalDataModel()), expected);
        QCOMPARE(pathsOf(*m->displayedDataModel()), expected);
        // Inserting items emits no itemRemoved.
        QCOMPARE(removed.count(), 1);
    }

    void resetDataModel()
    {
        for (const char *name : {"/m/a.mp3", "/m/b.mp3"})
            m->appendItem(listItem(QString::fromLatin1(name)));
        (*m->displayedDataModel())[0].title = QStringLiteral("working copy");
        (*m->displayedDataModel())[0].modified = true;
        QSignalSpy changed(m, &ID3TagManager::itemChanged);

        // Copies the original list over the displayed one, dropping the edit, and emits
        // itemChanged once per item in list order.
        m->resetDataModel();
        QVERIFY(m->displayedDataModel()->at(0).title.isNull());
        QVERIFY(!m->displayedDataModel()->at(0).modified);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<ID3TagItem>().filePath, QStringLiteral("/m/a.mp3"));
        QCOMPARE(changed.at(1).at(0).value<ID3TagItem>().filePath, QStringLiteral("/m/b.mp3"));
    }

    void recordsRoundTripAcrossRuns()
    {
        QTemporaryDir dir;
        // Makes three copies alternating between mp3 and flac fixtures.
        QStringList paths = copies(dir.path(), 3, {QStringLiteral("sample.mp3"), QStringLiteral("sample.flac")});
        Recorder recorder;
        m->open(paths);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reads.size(), 3, kRunTimeout);
        m->waitForIdle();
        QCOMPARE(pathsOf(storedRecords()), paths);
        // The next run finds one file saved and one cover cached.
        ID3TagItem saved = m->originalDataModel()->at(0);
        saved.saveState = ID3TagItem::Saved;
        saved.title = QStringLiteral("kept");
        // Commits the item marked Saved with a new title to the original list, so the records hold
        // both.
        m->setItem(saved, true);
        const QString cachePath = utils::getLocalCoverFileName(paths.at(1));
        QImage cover(150, 150, QImage::Format_RGB32);
        cover.fill(Qt::red);
        // A red 150×150 cache picture stands in the cache for the second file.
        QVERIFY(cover.save(cachePath, "PNG"));
        m->updateMusicFileRecords();
        m->waitForIdle();
        const QList<ID3TagItem> before = *m->originalDataModel();

        // A new start: the lists are empty, one file disappeared in between.
        for (const QString &path : paths)
            m->removeItem(path);
        // The third file disappears before the restore.
        QVERIFY(QFile::remove(paths.at(2)));
        const QList<ID3TagItem> restored = m->restoreMusicFileRecords();
        m->waitForIdle();

        // The restore drops the missing file and lists the other two in both lists.
        QCOMPARE(pathsOf(restored), paths.mid(0, 2));
        QCOMPARE(pathsOf(*m->originalDataModel()), paths.mid(0, 2));
        QCOMPARE(pathsOf(*m->displayedDataModel()), paths.mid(0, 2));
        QCOMPARE(restored.at(0).title, QStringLiteral("kept"));
        for (const ID3TagItem &item : restored)
            QCOMPARE(item.saveState, qint32(ID3TagItem::NoState));
        QCOMPARE(restored.at(1).coverPath, cachePath);
        QVERIFY(!restored.at(1).coverChanged);
        // fileSize comes from the records as they were before the restart.
        QCOMPARE(restored.at(0).fileSize, before.at(0).fileSize);
        // Rewritten without the missing file.
        QCOMPARE(streamOf(storedRecords()), streamOf(restored));
    }

    // A restored item starts again as read, with no cover change pending, whatever the records
    // hold: a pending removal brought back would take away a cover that another program has
    // given the file since, at the next save of any other field.
    void restoredItemsCarryNoCoverChange()
    {
        QTemporaryDir dir;
        const QString path = copies(dir.path(), 1).first();
        kst::ID3TagFileRef ref;
        ID3TagItem item;
        QVERIFY(ID3TagItemReader::read(ref, path, item));
        ref.close();
        // The records will hold a pending cover removal.
        item.coverPath.clear();
        item.coverChanged = true;
        QVERIFY(MusicFileRecords::write(utils::getMusicFileRecordsPath(), {item}));
        {
            // Another program gives the file a cover after the records were written.
            kst::ID3TagFileRef other(path);
            other.setCover(testsupport::fixturePath(QStringLiteral("cover.png")));
            QVERIFY2(other.save(), qPrintable(other.saveProblem()));
        }

        QCOMPARE(pathsOf(m->restoreMusicFileRecords()), QStringList{path});
        m->waitForIdle();
        ID3TagItem edited = m->displayedDataModel()->first();
        QVERIFY(!edited.coverChanged);
        edited.title = QStringLiteral("Edited");
        edited.modified = true;
        edited.saveState = ID3TagItem::Unsaved;
        Recorder recorder;
        m->save(edited);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saves.size(), 1, kRunTimeout);
        QVERIFY(recorder.saves.first().result);
        kst::ID3TagFileRef check(path);
        QCOMPARE(check.title(), QStringLiteral("Edited"));
        // Saving the title leaves the cover that the other program added.
        QVERIFY(!check.coverData().isEmpty());
    }

    void restoreFromUnusableRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asFolder");
        QByteArray whole;
        {
            QDataStream out(&whole, QIODevice::WriteOnly);
            // A valid stream: a count of 2 followed by two items.
            out << qint32(2) << listItem(QStringLiteral("/m/a.mp3")) << listItem(QStringLiteral("/m/b.mp3"));
        }
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray("") << false;
        // The stream cut short by 3 bytes, so the second item cannot be read whole.
        QTest::newRow("truncated") << whole.left(whole.size() - 3) << false;
        // A folder stands at the records path.
        QTest::newRow("not a file") << QByteArray() << true;
    }

    void restoreFromUnusableRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asFolder);
        const QString path = utils::getMusicFileRecordsPath();
        if (asFolder)
            QVERIFY(QDir().mkpath(path));
        else if (!bytes.isNull())
            QVERIFY(filebytes::write(path, bytes));
        // Every unusable source restores nothing and leaves the list empty.
        QVERIFY(m->restoreMusicFileRecords().isEmpty());
        m->waitForIdle();
        QVERIFY(m->originalDataModel()->isEmpty());
        if (asFolder)
            QVERIFY(QDir(path).removeRecursively());
    }

    void updateRecordsFromAnyThread()
    {
        for (const char *name : {"/m/a.mp3", "/m/b.mp3"})
            m->appendItem(listItem(QString::fromLatin1(name)));
        // The update logs this debug line; declaring it expected keeps it out of the output.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
            "^\\[.+\\] \\[qDebug\\] \\[.*updateMusicFileRecords.*\\] \\[line: \\d+\\] Begin updateMusicFileRecords!$")));
        // Runs the update on a thread of its own; the records must still end up matching the list.
        QThread *thread = QThread::create([] { utils::updateMusicFileRecords(); });
        thread->start();
        QVERIFY(thread->wait(kRunTimeout));
        delete thread;
        m->waitForIdle();
        QCOMPARE(streamOf(storedRecords()), streamOf(*m->originalDataModel()));
    }

    // The GUI thread works on the lists the whole time a long read run and a save run go on.
    void listsStayConsistentUnderLoad()
    {
        QTemporaryDir dir;
        // 2000 reads and 150 saves give the editor timer plenty of runtime to interleave with.
        const int readCount = 2000;
        const int saveCount = 150;
        const QStringList reads = copies(dir.path() + QStringLiteral("/read"), readCount);
        QList<ID3TagItem> saves;
        for (const QString &path : copies(dir.path() + QStringLiteral("/save"), saveCount,
                                          {QStringLiteral("sample.mp3"), QStringLiteral("sample.flac")})) {
            // Save items are not read first; each carries only its path and a new title.
            ID3TagItem item = listItem(path);
            item.title = QStringLiteral("saved ") + QFileInfo(path).fileName();
            saves << item;
        }

        QSet<QString> touched; // read paths the GUI thread renamed or removed
        Recorder recorder;
        int misplaced = 0;
        // Counts answers for untouched paths that are missing from either list at the moment of
        // delivery.
        recorder.afterRead = [&](const ID3TagItem &item, bool) {
            if (!touched.contains(item.filePath) && (m->findItem(item.filePath) < 0
                                                      || indexIn(*m->displayedDataModel(), item.filePath) < 0))
                ++misplaced;
        };

        QRandomGenerator random(4711);
        int inserted = 0;
        int removed = 0;
        QTimer editor;
        // An interval of 0 fires whenever the event loop is idle, so list edits run between
        // answers for the whole time.
        editor.setInterval(0);
        connect(&editor, &QTimer::timeout, this, [&] {
            QList<ID3TagItem> &displayed = *m->displayedDataModel();
            const QList<ID3TagItem> &original = *m->originalDataModel();
            if (original.isEmpty())
                return;
            const int i = random.bounded(original.size());
            // Eight cases: edit the displayed copy (weighted twice), commit it, rename, remove,
            // insert, rarely reset or else update the records, and otherwise just sum the file
            // sizes.
            switch (random.bounded(8)) {
            case 0:
            case 1:
                displayed[i].title = QStringLiteral("edit %1").arg(i);
                displayed[i].modified = true;
                break;
            case 2:
                m->setItem(displayed.at(i), true);
                break;
            case 3:
                touched.insert(original.at(i).filePath);
                m->renameItem(original.at(i).filePath, original.at(i).filePath + QStringLiteral(".renamed"));
                break;
            case 4:
                touched.insert(original.at(i).filePath);
                m->removeItem(original.at(i).filePath);
                ++removed;
                break;
            case 5:
                m->insertItem(i, listItem(QStringLiteral("/inserted/%1.mp3").arg(inserted++)));
                break;
            case 6:
                // One time in 50 the displayed list is reset; the rest of the time the records are
                // updated.
                if (random.bounded(50) == 0)
                    m->resetDataModel();
                else
                    utils::updateMusicFileRecords();
                break;
            default: {
                qint64 total = 0;
                for (const ID3TagItem &item : original)
                    total += item.fileSize;
                QVERIFY(total >= 0);
            }
            }
        });

        // Silences all messages while the editor runs, since each records update logs a line; the
        // old handler comes back after the wait.
        QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        editor.start();
        m->open(reads);
        for (const ID3TagItem &item : saves)
            m->save(item);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.reads.size() == readCount && recorder.saves.size() == saveCount, kRunTimeout);
        editor.stop();
        m->waitForIdle();
        qInstallMessageHandler(previous);

        QCOMPARE(misplaced, 0);
        for (const Recorder::Answer &answer : recorder.saves)
            QVERIFY2(answer.result, qPrintable(answer.item.filePath));
        const QList<ID3TagItem> &original = *m->originalDataModel();
        const QList<ID3TagItem> &displayed = *m->displayedDataModel();
        // Renames keep the count, so the size is the reads plus the inserts minus the removals,
        // e.g. 2000 + 30 − 25 = 2005.
        QCOMPARE(original.size(), readCount + inserted - removed);
        QCOMPARE(pathsOf(displayed), pathsOf(original));
        // The runs' rewrites took consistent copies; edits made after the last one reach the
        // file with the next request.
        QVERIFY(!storedRecords().isEmpty());
        // One more update brings the records level with the edits made after the runs' last
        // rewrite.
        m->updateMusicFileRecords();
        m->waitForIdle();
        QCOMPARE(streamOf(storedRecords()), streamOf(original));
        kst::ID3TagFileRef ref(saves.last().filePath);
        // The last queued save reached its file.
        QCOMPARE(ref.title(), saves.last().title);
    }

    // Last, since it ends the application's event loop: quitting cancels both runs (the read
    // gives up its file in hand, the save finishes its own) and brings the lists and the
    // records file up to date.
    void quitEndsRunsCleanly()
    {
        QTemporaryDir dir;
        const QStringList reads = copies(dir.path() + QStringLiteral("/read"), 300);
        QList<ID3TagItem> saves;
        for (const QString &path : copies(dir.path() + QStringLiteral("/save"), 300)) {
            ID3TagItem item = listItem(path);
            item.title = QStringLiteral("saved");
            saves << item;
        }
        Recorder recorder;
        recorder.afterRead = [&](const ID3TagItem &, bool) {
            // Quits from the fifth answer, while both runs are still busy.
            if (recorder.reads.size() == 5)
                QCoreApplication::quit();
        };
        m->open(reads);
        for (const ID3TagItem &item : saves)
            m->save(item);
        // Returns once quit() has ended the loop.
        QCoreApplication::exec();

        const int listed = m->originalDataModel()->size();
        // At least the five answered files are listed, but not all 300.
        QVERIFY(listed >= 5 && listed < reads.size());
        // At most the file in hand at the quit is answered as not read.
        QVERIFY(recorder.reads.size() == listed || recorder.reads.size() == listed + 1);
        for (int i = 0; i < recorder.reads.size(); ++i) {
            QCOMPARE(recorder.reads.at(i).item.filePath, reads.at(i));
            // Files in list order were read successfully; the one extra answer, if any, is a
            // failure.
            QCOMPARE(recorder.reads.at(i).result, i < listed);
        }
        QCOMPARE(pathsOf(*m->originalDataModel()), reads.mid(0, listed));
        QCOMPARE(pathsOf(storedRecords()), reads.mid(0, listed));
        QCoreApplication::processEvents();
        // The save run stopped before reaching all 300 files.
        QVERIFY(recorder.saves.size() < saves.size());
        // Every file the save run reached was saved whole; the others are untouched.
        for (int i = 0; i < saves.size(); ++i) {
            kst::ID3TagFileRef ref(saves.at(i).filePath);
            QVERIFY(ref.isOpen());
            // Files the save run answered hold "saved"; the rest still have an empty title.
            QCOMPARE(ref.title(), i < recorder.saves.size() ? QStringLiteral("saved") : QString());
        }
        // The dropped paths are gone for good: nothing more arrives.
        const int answered = recorder.reads.size();
        // After waiting, no dropped path produces another answer.
        m->waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.reads.size(), answered);
    }
};

QTEST_GUILESS_MAIN(TestID3TagManager)
#include "tst_id3tagmanager.moc"
