#include "base/utils.h"
#include "model/musicfilerecords.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

ID3TagItem makeItem(int n)
{
    ID3TagItem item;
    item.filePath = QStringLiteral("/music/Ä folder %1/song %1.mp3").arg(n);
    item.fileName = ID3TagItem::fileNameOf(item.filePath);
    item.folderName = QStringLiteral("Ä folder %1").arg(n);
    item.modified = n % 2;
    item.saveState = n % 3 - 1;
    item.title = QStringLiteral("Title %1").arg(n);
    item.artist = QString(); // null
    item.album = QStringLiteral(""); // empty, not null
    item.year = 1990 + n;
    item.track = QStringLiteral("%1/12").arg(n);
    item.coverPath = QStringLiteral("/covers/%1.png").arg(n);
    item.coverChanged = n % 2 == 0;
    item.lyrics = QStringLiteral("la la\nla");
    item.time = QStringLiteral("03:25");
    item.fileSize = 5000000000LL + n;
    return item;
}

QList<ID3TagItem> makeItems(int count)
{
    QList<ID3TagItem> items;
    for (int i = 0; i < count; ++i)
        items.append(makeItem(i));
    return items;
}

// The stream form tells null from empty strings, so equal bytes mean equal items.
QByteArray bytesOf(const QList<ID3TagItem> &items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const ID3TagItem &item : items)
        out << item;
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

const char kWriterArgument[] = "--records-writer";

// The child side of the interrupted-write tests: writes a list far larger than the file size
// limit it sets itself. With "kill" the kernel ends the process (SIGXFSZ) in the middle of
// the write; with "full" the signal is ignored and the write fails like one on a full disk.
int runRecordsWriter(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    const QByteArray mode = argv[2];
    const QString path = QString::fromLocal8Bit(argv[3]);
    const QList<ID3TagItem> items = makeItems(4000);

    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (mode == "full")
        std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);

    const bool written = MusicFileRecords::write(path, items);
    if (mode == "full")
        return written ? 3 : 0;
    return 4; // "kill" must not get here
}

} // namespace

class TestMusicFileRecords : public QObject
{
    Q_OBJECT

private:
    QString runWriterChild(const QString &mode, const QString &path, QProcess::ExitStatus *status, int *code)
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kWriterArgument), mode, path});
        child.start();
        if (!child.waitForFinished(60000))
            return QStringLiteral("child did not finish");
        *status = child.exitStatus();
        *code = child.exitCode();
        return QString();
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("many") << 500;
    }

    void roundTrip()
    {
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        const QList<ID3TagItem> items = makeItems(count);
        QVERIFY(MusicFileRecords::write(path, items));

        const QByteArray file = readAll(path);
        if (count == 0) {
            // No items is an empty file, not a count of 0.
            QCOMPARE(file.size(), 0);
        } else {
            QDataStream head(file);
            qint32 stored = -1;
            head >> stored;
            QCOMPARE(stored, count);
            // The items as the first form had them, so earlier versions still read the list;
            // the stamps follow after a mark and the form's version.
            const QByteArray itemBytes = bytesOf(items);
            QCOMPARE(file.mid(4, itemBytes.size()), itemBytes);
            QDataStream tail(file.mid(4 + itemBytes.size()));
            quint32 mark = 0;
            quint32 version = 0;
            tail >> mark >> version;
            QCOMPARE(mark, 0x534e5354u);
            QCOMPARE(version, 2u);
        }
        QCOMPARE(bytesOf(MusicFileRecords::read(path)), bytesOf(items));
    }

    // What each file looked like when it was read comes back with the list; records of the
    // first form, or with a damaged stamps part, bring the list back with unknown stamps.
    void stampsRoundTrip_data()
    {
        QTest::addColumn<int>("cut"); // bytes taken off the end; -1: the first form
        QTest::newRow("whole") << 0;
        QTest::newRow("first form") << -1;
        QTest::newRow("stamps cut short") << 5;
    }

    void stampsRoundTrip()
    {
        QFETCH(int, cut);
        QTemporaryDir dir;
        QList<ID3TagItem> items = makeItems(3);
        for (int i = 0; i < items.size(); ++i) {
            const QString file = dir.filePath(QStringLiteral("%1.mp3").arg(i));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(100 + i, 'x'));
            out.close();
            items[i].stamp = FileStamp::of(file);
            QVERIFY(items.at(i).stamp.isValid());
        }
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        QVERIFY(MusicFileRecords::write(path, items));
        QByteArray bytes = readAll(path);
        if (cut > 0) {
            bytes.chop(cut);
        } else if (cut < 0) {
            bytes = QByteArray();
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << qint32(items.size());
            for (const ID3TagItem &item : items)
                out << item;
        }
        writeBytes(path, bytes);

        const QList<ID3TagItem> read = MusicFileRecords::read(path);
        QCOMPARE(bytesOf(read), bytesOf(items));
        for (int i = 0; i < items.size(); ++i) {
            if (cut == 0) {
                QVERIFY(read.at(i).stamp == items.at(i).stamp);
                QCOMPARE(read.at(i).stamp.size(), qint64(100 + i));
            } else {
                QVERIFY(!read.at(i).stamp.isValid());
            }
        }
    }

    void missingFileReadsEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(MusicFileRecords::read(dir.filePath(QStringLiteral("none.dat"))).isEmpty());
    }

    void damagedFileReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray whole;
        {
            QDataStream out(&whole, QIODevice::WriteOnly);
            out << qint32(3);
        }
        whole += bytesOf(makeItems(3));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("part of the count") << whole.left(3);
        QTest::newRow("count only") << whole.left(4);
        QTest::newRow("inside the first item") << whole.left(40);
        QTest::newRow("inside the last item") << whole.left(whole.size() - 5);
        QTest::newRow("last byte missing") << whole.left(whole.size() - 1);

        QByteArray hugeCount = whole;
        hugeCount[0] = char(0xff);
        QTest::newRow("count far beyond the file") << hugeCount;

        QByteArray oneMore = whole;
        oneMore[3] = char(4);
        QTest::newRow("one item more than stored") << oneMore;

        // A string length the file cannot hold.
        QByteArray badLength = whole;
        badLength[4] = char(0x7f);
        QTest::newRow("string length beyond the file") << badLength;

        QByteArray oddLength = whole;
        oddLength[7] = char(oddLength[7] | 1);
        QTest::newRow("odd string length") << oddLength;
    }

    void damagedFileReadsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        writeBytes(path, bytes);
        QVERIFY(MusicFileRecords::read(path).isEmpty());
    }

    void unopenableFile()
    {
        // A folder where the file should be: neither readable nor replaceable.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!MusicFileRecords::write(path, makeItems(2)));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(MusicFileRecords::read(path).isEmpty());
    }

    void writerKilledMidWriteLeavesPreviousList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        const QList<ID3TagItem> previous = makeItems(3);
        QVERIFY(MusicFileRecords::write(path, previous));

        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1;
        const QString error = runWriterChild(QStringLiteral("kill"), path, &status, &code);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Ended by the file size limit, that is while it was writing the list...
        QCOMPARE(status, QProcess::CrashExit);
        QCOMPARE(code, int(SIGXFSZ));
        // ...and the records file still holds the previous list.
        QCOMPARE(bytesOf(MusicFileRecords::read(path)), bytesOf(previous));
    }

    void fullDiskLeavesPreviousList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("musicfilerecords.dat"));
        const QList<ID3TagItem> previous = makeItems(3);
        QVERIFY(MusicFileRecords::write(path, previous));

        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        const QString error = runWriterChild(QStringLiteral("full"), path, &status, &code);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(status, QProcess::NormalExit);
        QCOMPARE(code, 0); // the write reported its failure
        QCOMPARE(bytesOf(MusicFileRecords::read(path)), bytesOf(previous));
        // Nothing is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("musicfilerecords.dat")});
    }

    void scheduledWritesEndWithTheNewestList()
    {
        MusicFileRecords records;
        QList<QList<ID3TagItem>> lists;
        for (int n = 1; n <= 40; ++n)
            lists.append(makeItems(n * 10));
        for (const QList<ID3TagItem> &items : lists)
            records.schedule(items);
        records.waitForWritten();
        QCOMPARE(bytesOf(MusicFileRecords::read(utils::getMusicFileRecordsPath())), bytesOf(lists.last()));
    }

    void scheduledFromManyThreads()
    {
        // Lists handed over from several threads at once: whichever is last, the file holds
        // one of them whole.
        MusicFileRecords records;
        QList<QFuture<void>> futures;
        for (int t = 0; t < 4; ++t) {
            futures.append(QtConcurrent::run([&records, t] {
                for (int n = 0; n < 25; ++n)
                    records.schedule(makeItems(1 + t * 100 + n));
            }));
        }
        for (QFuture<void> &future : futures)
            future.waitForFinished();
        records.waitForWritten();

        const QList<ID3TagItem> stored = MusicFileRecords::read(utils::getMusicFileRecordsPath());
        QVERIFY(!stored.isEmpty());
        QCOMPARE(bytesOf(stored), bytesOf(makeItems(stored.size())));
        // No temporary files are left over from writes that replaced one another.
        const QStringList names = QDir(utils::AppWritableDir()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.filter(QStringLiteral("musicfilerecords")), QStringList{QStringLiteral("musicfilerecords.dat")});
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kWriterArgument) == 0)
        return runRecordsWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestMusicFileRecords test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_musicfilerecords.moc"
