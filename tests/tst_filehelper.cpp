/*
 * Tests FileHelper's free-name rule, its direct single rename, and its queued rename, copy and
 * remove runs, which do their work off the test thread and report through started, finished and
 * errored signals. Small helpers write and read files, wait on signal spies and look for leftover
 * copy temporaries. The cases cover pairing of unequal lists, per-entry failures that let the run
 * go on, cancelling, the trash choice made per call, and which helper hears about entries queued
 * from inside another helper's signal handler. The trash tests run only under the test HOME, so
 * the user's own trash is never touched.
 */
#include "model/filehelper.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Worker answers normally come within milliseconds; failures add a 2-second pause.
constexpr int kWaitMs = 10000;

// Creates any missing parent folders first so rows can name nested paths such as "x.y/B"; returns
// true only when the file opens and every byte is written, so a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    // The result is ignored: a folder that could not be made shows up as a failed open on the next
    // lines.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// On open failure it returns a fixed marker instead of an empty array, so a missing file never
// compares equal to a file whose real content is empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Waits until spy holds at least count signals.
bool waitFor(QSignalSpy &spy, int count)
{
    // QSignalSpy::wait returns after the next signal, so this loops until enough have arrived, and
    // each wait gets the full kWaitMs; e.g. count 3 with one signal already caught needs up to two
    // more waits, and any wait that times out returns false.
    while (spy.count() < count) {
        if (!spy.wait(kWaitMs))
            return false;
    }
    return true;
}

// Walks the folder and all subfolders for files whose name starts with the copy-temporary prefix;
// an empty result means no copy left a partial file behind.
QStringList leftoverTemporaries(const QString &dir)
{
    QStringList found;
    // Hidden is needed because the prefix starts with a dot, which makes such files hidden on
    // Unix.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(QLatin1String(".sonnary-copy-")))
            found << path;
    }
    return found;
}

} // namespace

// Each slot builds its own QTemporaryDir and its own FileHelper objects, so cases share no files;
// signal arguments are read back from QSignalSpy as QVariantLists.
class TestFileHelper : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so each test sees the same prepared environment.
    void initTestCase() { testsupport::initTestEnvironment(); }

    // Each row creates the listed files, asks for a free path for target, and expects the first
    // unused " - (n)" counter starting at 1; e.g. with B.mp3 and "B - (2).mp3" present, n = 1 is
    // free, so "B - (1).mp3" wins.
    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("existing"); // files made first, relative to the folder
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList{} << "B.mp3" << "B.mp3";
        QTest::newRow("taken") << QStringList{"B.mp3"} << "B.mp3" << "B - (1).mp3";
        QTest::newRow("taken twice") << QStringList{"B.mp3", "B - (1).mp3"} << "B.mp3" << "B - (2).mp3";
        QTest::newRow("first gap wins") << QStringList{"B.mp3", "B - (2).mp3"} << "B.mp3" << "B - (1).mp3";
        QTest::newRow("counter goes on")
            << QStringList{"B.mp3", "B - (1).mp3", "B - (2).mp3", "B - (3).mp3"} << "B.mp3" << "B - (4).mp3";
        // The counter goes before the last dot only: "a.b.flac" splits into "a.b" and "flac",
        // giving "a.b - (1).flac".
        QTest::newRow("last dot only") << QStringList{"a.b.flac"} << "a.b.flac" << "a.b - (1).flac";
        QTest::newRow("no extension") << QStringList{"B"} << "B" << "B - (1)";
        // A dot in a folder name is not taken as an extension, so the counter lands at the end of
        // the file name.
        QTest::newRow("dot in folder only") << QStringList{"x.y/B"} << "x.y/B" << "x.y/B - (1)";
        // The name's own %1 and %2 text must come through unchanged in the result.
        QTest::newRow("placeholder text in name") << QStringList{"%2 %1.mp3"} << "%2 %1.mp3" << "%2 %1 - (1).mp3";
        QTest::newRow("parentheses in name") << QStringList{"A (live).mp3"} << "A (live).mp3" << "A (live) - (1).mp3";
        // A lower-case "b.mp3" does not hold "B.mp3", so this row expects name checks to be
        // case-sensitive and assumes a case-sensitive file system.
        QTest::newRow("case differs") << QStringList{"b.mp3"} << "B.mp3" << "B.mp3";
    }

    void uniqueNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : existing)
            QVERIFY(writeFile(dir.filePath(name), "x"));
        // Both sides go through dir.filePath, so the full absolute paths are compared, not bare
        // names.
        QCOMPARE(FileHelper::uniqueFilePath(dir.filePath(target)), dir.filePath(expected));
    }

    void danglingLinkHoldsItsName()
    {
        QTemporaryDir dir;
        // QFile::link takes the link target first, then the link name: B.mp3 becomes a link to a
        // "nowhere" that does not exist, so it dangles, yet its name must count as taken.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("B.mp3"))));
        QCOMPARE(FileHelper::uniqueFilePath(dir.filePath(QStringLiteral("B.mp3"))), dir.filePath(QStringLiteral("B - (1).mp3")));

        // The direct rename refuses the name as well, and the link stays a link.
        const QString a = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("A.mp3"));
        FileHelper helper;
        // The direct rename must neither replace the link nor follow it to its missing target.
        QVERIFY(!helper.rename(a, dir.filePath(QStringLiteral("B.mp3"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("B.mp3"))).isSymLink());
        QVERIFY(QFile::exists(a));
    }

    // The single-pair rename works at once and returns its result: it refuses a taken target
    // without adding a counter, fails when the source is gone, and never emits renameStarted.
    void directRename()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("A.mp3"));
        const QString b = dir.filePath(QStringLiteral("B.mp3"));
        QVERIFY(writeFile(a, "aaa"));
        QVERIFY(writeFile(b, "bbb"));
        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::renameStarted);

        QVERIFY(!helper.rename(a, b)); // never replaces, and no counter here
        QCOMPARE(readFile(a), QByteArray("aaa"));
        QCOMPARE(readFile(b), QByteArray("bbb"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("B - (1).mp3"))));

        const QString c = dir.filePath(QStringLiteral("C.mp3"));
        QVERIFY(helper.rename(a, c));
        QVERIFY(!QFile::exists(a));
        QCOMPARE(readFile(c), QByteArray("aaa"));
        // a was already moved to C.mp3 above, so this call has no source.
        QVERIFY(!helper.rename(a, dir.filePath(QStringLiteral("D.mp3")))); // source gone
        QCOMPARE(started.count(), 0);
    }

    // Both entries ask for B.mp3: the first gets "B - (1).mp3", and the second then sees that name
    // taken too and gets "B - (2).mp3", while the existing B.mp3 keeps its content.
    void renameToTakenNames()
    {
        QTemporaryDir dir;
        const QString a = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("A.mp3"));
        const QString c = dir.filePath(QStringLiteral("C.mp3"));
        const QString b = dir.filePath(QStringLiteral("B.mp3"));
        QVERIFY(!a.isEmpty());
        QVERIFY(writeFile(b, "existing B"));
        QVERIFY(writeFile(c, "C"));
        const QByteArray aData = readFile(a);

        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::renameStarted);
        QSignalSpy finished(&helper, &FileHelper::renameFinished);
        QThread *emitter = nullptr;
        // A direct connection runs the lambda in the emitting thread, so emitter records where
        // renameFinished was sent from; the last check expects that not to be the test thread.
        connect(&helper, &FileHelper::renameFinished, this, [&emitter] { emitter = QThread::currentThread(); },
                Qt::DirectConnection);
        helper.rename(QStringList{a, c}, QStringList{b, b});
        QVERIFY(waitFor(finished, 2));

        QCOMPARE(started.count(), 1);
        // Each renameFinished carries the old path, the path actually used, and whether the move
        // worked.
        QCOMPARE(finished.at(0), (QVariantList{a, dir.filePath(QStringLiteral("B - (1).mp3")), true}));
        QCOMPARE(finished.at(1), (QVariantList{c, dir.filePath(QStringLiteral("B - (2).mp3")), true}));
        QCOMPARE(readFile(b), QByteArray("existing B"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("B - (1).mp3"))), aData);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("B - (2).mp3"))), QByteArray("C"));
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(c));
        QVERIFY(emitter != nullptr);
        QVERIFY(emitter != QThread::currentThread());
    }

    // Rename pairs entries up to the shorter list; e.g. three old names with two new ones renames
    // old0 and old1 and leaves old2 in place.
    void renameUsesShorterList_data()
    {
        QTest::addColumn<int>("oldCount");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("expected");
        QTest::newRow("more old names") << 3 << 2 << 2;
        QTest::newRow("more new names") << 1 << 3 << 1;
        QTest::newRow("equal") << 2 << 2 << 2;
    }

    void renameUsesShorterList()
    {
        QFETCH(int, oldCount);
        QFETCH(int, newCount);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QStringList oldPaths, newPaths;
        for (int i = 0; i < oldCount; ++i) {
            oldPaths << dir.filePath(QStringLiteral("old%1.ogg").arg(i));
            QVERIFY(writeFile(oldPaths.last(), QByteArray::number(i)));
        }
        for (int i = 0; i < newCount; ++i)
            newPaths << dir.filePath(QStringLiteral("new%1.ogg").arg(i));

        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::renameFinished);
        helper.rename(oldPaths, newPaths);
        QVERIFY(waitFor(finished, expected));
        for (int i = 0; i < oldCount; ++i) {
            // Entry i is renamed exactly when i is below the pair count: its old file is gone and
            // its new file exists.
            QCOMPARE(QFile::exists(oldPaths.at(i)), i >= expected);
            QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("new%1.ogg").arg(i))), i < expected);
        }
        // A later run proves the first one is over, and that nothing else was reported.
        const QString probe = dir.filePath(QStringLiteral("probe"));
        // A second run after the first one's reports; the 50 ms pause lets any stray report
        // arrive, so an exact count and a last report from the probe show the first run sent
        // nothing more.
        QVERIFY(writeFile(probe, "p"));
        helper.rename(QStringList{probe}, QStringList{dir.filePath(QStringLiteral("probe2"))});
        QVERIFY(waitFor(finished, expected + 1));
        QTest::qWait(50);
        QCOMPARE(finished.count(), expected + 1);
        QCOMPARE(finished.last().at(0).toString(), probe);
    }

    // Rename with either list empty and remove with an empty list must start no run; only the
    // single-path remove is expected to start one and report a itself.
    void emptyListsStartNothing()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mp3"));
        QVERIFY(writeFile(a, "a"));
        FileHelper helper;
        QSignalSpy renameStarted(&helper, &FileHelper::renameStarted);
        QSignalSpy removeStarted(&helper, &FileHelper::removeStarted);
        QSignalSpy removeFinished(&helper, &FileHelper::removeFinished);
        helper.rename(QStringList{}, QStringList{a});
        helper.rename(QStringList{a}, QStringList{});
        helper.remove(QStringList{}, false);
        helper.remove(a, false);
        QVERIFY(waitFor(removeFinished, 1));
        // Exactly one removeStarted shows that the empty remove list started no run of its own.
        QCOMPARE(removeStarted.count(), 1);
        QCOMPARE(removeFinished.at(0), (QVariantList{a, true}));
        QCOMPARE(renameStarted.count(), 0);
    }

    // Three fixtures are copied into out/Artist/Album, which does not exist yet; the copy must
    // create the folder tree, report once per target in queue order, keep the sources, carry over
    // permissions and leave no temporaries.
    void copyIntoMissingFolderTree()
    {
        QTemporaryDir dir;
        const QStringList fixtures{QStringLiteral("sample.mp3"), QStringLiteral("sample.flac"), QStringLiteral("sample.ogg")};
        QStringList sources, targets;
        for (const QString &name : fixtures) {
            sources << testsupport::copyFixture(name, dir.filePath(QStringLiteral("src")));
            targets << dir.filePath(QStringLiteral("out/Artist/Album/") + name);
        }
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));

        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::copyStarted);
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        QSignalSpy errored(&helper, &FileHelper::copyErrored);
        helper.copy(sources, targets);
        QVERIFY(waitFor(finished, 3));
        // One copyStarted for all three entries: a single call runs as one run.
        QCOMPARE(started.count(), 1);
        QCOMPARE(errored.count(), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(finished.at(i), (QVariantList{targets.at(i), true}));
            QCOMPARE(readFile(targets.at(i)), readFile(sources.at(i)));
            QVERIFY(QFile::exists(sources.at(i)));
            QCOMPARE(QFileInfo(targets.at(i)).permissions(), QFileInfo(sources.at(i)).permissions());
        }
        QCOMPARE(leftoverTemporaries(dir.path()), QStringList());
    }

    // Two sources with the same target: the first keeps the name and the second gets the " - (1)"
    // counter, as uniqueFilePath would choose, and no file is overwritten.
    void twoCopiesToOneName()
    {
        QTemporaryDir dir;
        const QString one = dir.filePath(QStringLiteral("one/Song.mp3"));
        const QString two = dir.filePath(QStringLiteral("two/Song.mp3"));
        QVERIFY(writeFile(one, "first"));
        QVERIFY(writeFile(two, "second"));
        const QString target = dir.filePath(QStringLiteral("all/Song.mp3"));

        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        helper.copy(QStringList{one, two}, QStringList{target, target});
        QVERIFY(waitFor(finished, 2));
        const QString second = dir.filePath(QStringLiteral("all/Song - (1).mp3"));
        QCOMPARE(finished.at(0), (QVariantList{target, true}));
        QCOMPARE(finished.at(1), (QVariantList{second, true}));
        QCOMPARE(readFile(target), QByteArray("first"));
        QCOMPARE(readFile(second), QByteArray("second"));

        // The single-pair form goes through the same queue and the same rule.
        helper.copy(one, target);
        QVERIFY(waitFor(finished, 3));
        QCOMPARE(finished.at(2), (QVariantList{dir.filePath(QStringLiteral("all/Song - (2).mp3")), true}));
        QCOMPARE(readFile(target), QByteArray("first"));
    }

    // Unlike rename, copy does not pair up to the shorter list: any length mismatch, including an
    // empty side, must queue nothing at all.
    void unequalCopyListsQueueNothing_data()
    {
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("targets");
        QTest::newRow("fewer targets") << 2 << 1;
        QTest::newRow("more targets") << 1 << 2;
        QTest::newRow("no targets") << 2 << 0;
        QTest::newRow("no sources") << 0 << 2;
    }

    void unequalCopyListsQueueNothing()
    {
        QFETCH(int, sources);
        QFETCH(int, targets);
        QTemporaryDir dir;
        QStringList sourcePaths, targetPaths;
        for (int i = 0; i < sources; ++i) {
            sourcePaths << dir.filePath(QStringLiteral("s%1.wav").arg(i));
            QVERIFY(writeFile(sourcePaths.last(), "s"));
        }
        for (int i = 0; i < targets; ++i)
            targetPaths << dir.filePath(QStringLiteral("out/t%1.wav").arg(i));

        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::copyStarted);
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        // Nothing to wait for here: the probe copy below shows whether anything was queued.
        helper.copy(sourcePaths, targetPaths);

        // A valid copy afterwards: its run must be the only thing reported.
        const QString probe = dir.filePath(QStringLiteral("probe.wav"));
        QVERIFY(writeFile(probe, "p"));
        helper.copy(probe, dir.filePath(QStringLiteral("probe-copy.wav")));
        QVERIFY(waitFor(finished, 1));
        QTest::qWait(50);
        // One start and one finish, both for the probe, prove the unequal call ran nothing; the
        // absent out folder shows no target folder was even created.
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), dir.filePath(QStringLiteral("probe-copy.wav")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
    }

    // "blocker" is a plain file, so the folder blocker/Album cannot be made; the entry must raise
    // MkdirError with the folder in the message, and the next entry must still be copied.
    void copyIntoUncreatableFolder()
    {
        QTemporaryDir dir;
        const QString source = testsupport::copyFixture(QStringLiteral("sample.m4a"), dir.path());
        QVERIFY(writeFile(dir.filePath(QStringLiteral("blocker")), "a file where a folder should go"));
        const QString folder = dir.filePath(QStringLiteral("blocker/Album"));
        const QString good = dir.filePath(QStringLiteral("ok/sample.m4a"));

        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        QSignalSpy errored(&helper, &FileHelper::copyErrored);
        helper.copy(QStringList{source, source}, QStringList{folder + QStringLiteral("/sample.m4a"), good});
        QVERIFY(waitFor(finished, 1));
        QCOMPARE(errored.count(), 1);
        QCOMPARE(errored.at(0).at(0).value<FileHelper::ErrorType>(), FileHelper::MkdirError);
        QCOMPARE(errored.at(0).at(1).toString(), QStringLiteral("Mkdir error!\n") + folder);
        // The failed entry comes first in the queue, so a good target at index 0 means it sent no
        // copyFinished before the next entry's report.
        QCOMPARE(finished.at(0), (QVariantList{good, true})); // the run goes on after the error
        QCOMPARE(readFile(dir.filePath(QStringLiteral("blocker"))), QByteArray("a file where a folder should go"));
    }

    // A folder as source and a missing file both fail; each entry still reports false, and out
    // must hold no entries, hidden temporaries included (a folder that was never made also lists
    // as empty).
    void failedCopyLeavesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a folder"))));
        const QString missing = dir.filePath(QStringLiteral("gone.mp3"));
        const QString t1 = dir.filePath(QStringLiteral("out/folder.mp3"));
        const QString t2 = dir.filePath(QStringLiteral("out/gone.mp3"));

        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        helper.copy(QStringList{dir.filePath(QStringLiteral("a folder")), missing}, QStringList{t1, t2});
        QVERIFY(waitFor(finished, 2));
        QCOMPARE(finished.at(0), (QVariantList{t1, false}));
        QCOMPARE(finished.at(1), (QVariantList{t2, false}));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A missing source reports the old and new paths with false, and nothing appears at the
    // target.
    void failedRenameReported()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
        const QString target = dir.filePath(QStringLiteral("new.mp3"));
        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::renameFinished);
        helper.rename(QStringList{missing}, QStringList{target});
        QVERIFY(waitFor(finished, 1));
        QCOMPARE(finished.at(0), (QVariantList{missing, target, false}));
        QVERIFY(!QFileInfo::exists(target));
    }

    // Reports follow queue order, one per path: the missing file reports false and does not stop
    // the run, then the present file is deleted and reports true.
    void removeForGood()
    {
        QTemporaryDir dir;
        const QString present = testsupport::copyFixture(QStringLiteral("sample.wma"), dir.path());
        const QString missing = dir.filePath(QStringLiteral("never-there.wma"));
        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::removeStarted);
        QSignalSpy finished(&helper, &FileHelper::removeFinished);
        helper.remove(QStringList{missing, present}, false);
        QVERIFY(waitFor(finished, 2));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.at(0), (QVariantList{missing, false}));
        QCOMPARE(finished.at(1), (QVariantList{present, true}));
        QVERIFY(!QFileInfo::exists(present));
    }

    void removeToTrash()
    {
        // Only with the home the test runner gives this test: never the user's own trash.
        const QString home = QDir::homePath();
        // Only the HOME set up for this test is used, so the trash written to belongs to the test.
        if (!home.endsWith(QLatin1String("/home/tst_filehelper")))
            QSKIP("needs the test HOME set by CTest");
        // The trash lives in the data folder, which has to exist first: without it Qt falls back
        // to a trash beside the working directory.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        // The source folder sits inside the test home, so the file stays on the same home as its
        // trash.
        QTemporaryDir dir(home + QStringLiteral("/trash-src-XXXXXX"));
        QVERIFY(dir.isValid());
        // A name of its own per run: earlier runs left their files in this trash.
        const QString name = QStringLiteral("to-trash-%1").arg(QFileInfo(dir.path()).fileName());
        const QString path = testsupport::copyFixture(QStringLiteral("sample.aiff"), dir.path(), name + QStringLiteral(".aiff"));
        const QByteArray data = readFile(path);

        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::removeFinished);
        helper.remove(path, true);
        QVERIFY(waitFor(finished, 1));
        QCOMPARE(finished.at(0), (QVariantList{path, true}));
        QVERIFY(!QFileInfo::exists(path));

        QStringList inTrash;
        // The whole test home is searched for Trash/files entries starting with this run's name; a
        // prefix match allows for a name the trash may change, and exactly one hit must hold the
        // original bytes.
        QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains(QLatin1String("/Trash/files/")) && QFileInfo(p).fileName().startsWith(name))
                inTrash << p;
        }
        QCOMPARE(inTrash.size(), 1);
        QCOMPARE(readFile(inTrash.first()), data);

        // A second removal of the same path finds nothing to move.
        helper.remove(path, true);
        QVERIFY(waitFor(finished, 2));
        QCOMPARE(finished.at(1), (QVariantList{path, false}));
    }

    void cancelDuringManyRemovals_data()
    {
        // The next call comes after the cancelled run, or while it still finishes its entry:
        // either way it gets a run of its own and is not dropped with the cancelled entries.
        QTest::addColumn<bool>("queueWhileStopping");
        QTest::newRow("next call after the run") << false;
        QTest::newRow("next call while the run stops") << true;
    }

    // Fifty files are queued for removal and the run is cancelled from the first report; only that
    // first file may go, the other 49 stay, and the later call for next must get its own run and
    // report.
    void cancelDuringManyRemovals()
    {
        QFETCH(bool, queueWhileStopping);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 50; ++i) {
            // The field of width 2 padded with '0' gives names such as f07.mp3 for i = 7, so the
            // files list in index order.
            paths << dir.filePath(QStringLiteral("f%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(writeFile(paths.last(), "x"));
        }
        const QString next = dir.filePath(QStringLiteral("next.mp3"));
        QVERIFY(writeFile(next, "x"));
        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::removeStarted);
        QSignalSpy finished(&helper, &FileHelper::removeFinished);
        // Cancel from inside the first answer, on the worker thread, so the run cannot have
        // moved on before the cancel lands.
        bool cancelled = false;
        // A direct connection runs this on the worker thread while the first entry reports, and
        // the flag makes only the first report cancel, not next's later report.
        connect(&helper, &FileHelper::removeFinished, this, [&] {
            if (cancelled)
                return;
            cancelled = true;
            helper.cancelRemove();
            if (queueWhileStopping)
                helper.remove(next, false);
        }, Qt::DirectConnection);
        helper.remove(paths, false);
        QVERIFY(waitFor(finished, 1));
        // Here the test thread queues next only after it has seen the first report.
        if (!queueWhileStopping)
            helper.remove(next, false);

        QVERIFY(waitFor(finished, 2));
        // next must bring its own removeStarted, not ride on the cancelled run.
        QVERIFY(waitFor(started, 2));
        QTest::qWait(50);
        QCOMPARE(started.count(), 2);
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(0), (QVariantList{paths.first(), true}));
        QCOMPARE(finished.at(1), (QVariantList{next, true}));
        for (int i = 1; i < paths.size(); ++i)
            QVERIFY2(QFile::exists(paths.at(i)), qPrintable(paths.at(i)));
    }

    // A cancel sent while nothing runs must not carry over and stop the next copy.
    void cancelWhileIdleDoesNotStopTheNextRun()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mp3"));
        QVERIFY(writeFile(a, "a"));
        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        helper.cancelCopy();
        helper.copy(a, dir.filePath(QStringLiteral("b.mp3")));
        QVERIFY(waitFor(finished, 1));
        QCOMPARE(finished.at(0), (QVariantList{dir.filePath(QStringLiteral("b.mp3")), true}));
    }

    void runReportsThroughItsStarter_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("queued, GUI thread") << false;
        QTest::newRow("direct, worker thread") << true;
    }

    // Two helpers: the first one's rename report starts the second one's rename, and the second
    // must always get the report for its own entry.
    void runReportsThroughItsStarter()
    {
        QFETCH(bool, direct);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mp3"));
        const QString b = dir.filePath(QStringLiteral("b.mp3"));
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));
        FileHelper first;
        FileHelper second;
        QSignalSpy firstFinished(&first, &FileHelper::renameFinished);
        QSignalSpy secondFinished(&second, &FileHelper::renameFinished);
        QSignalSpy secondStarted(&second, &FileHelper::renameStarted);
        // The second helper starts its work from the first one's answer.
        connect(&first, &FileHelper::renameFinished, this, [&](const QString &oldName) {
            // Only a's report triggers it, so b's entry, if reported through the first helper,
            // starts nothing more.
            if (oldName == a)
                second.rename(QStringList{b}, QStringList{dir.filePath(QStringLiteral("b2.mp3"))});
        }, direct ? Qt::DirectConnection : Qt::AutoConnection);
        first.rename(QStringList{a}, QStringList{dir.filePath(QStringLiteral("a2.mp3"))});

        const QVariantList expected{b, dir.filePath(QStringLiteral("b2.mp3")), true};
        // The second helper always hears about its own entry, whichever run did the work.
        QTRY_COMPARE_WITH_TIMEOUT(secondFinished.count(), 1, kWaitMs);
        QCOMPARE(secondFinished.at(0), expected);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a2.mp3"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("b2.mp3"))));
        // The direct handler runs on the worker thread while the first run is still going; the
        // test expects that run to take b's entry, so no run starts for second and the first
        // helper reports b too.
        if (direct) {
            // Still inside the first run: that run takes the entry and reports it to its starter too.
            QTRY_COMPARE_WITH_TIMEOUT(firstFinished.count(), 2, kWaitMs);
            QCOMPARE(secondStarted.count(), 0);
            QCOMPARE(firstFinished.at(1), expected);
        } else {
            // Either the first run was still going (and reports it too) or the second helper
            // started its own.
            QTest::qWait(50);
            // The two allowed outcomes: second started its own run and the first reported only a,
            // or the first run took b and reported both.
            QVERIFY(secondStarted.count() == 1 ? firstFinished.count() == 1 : firstFinished.count() == 2);
        }
    }

    // A removal for good is running when another caller asks for a file to go to the trash:
    // the file must reach the trash, not be deleted with the run's own entries.
    void trashChoiceBelongsToEachCall()
    {
        // Under the test HOME only, a removal for good of two cache files runs while another
        // helper asks, from inside that run, for the song to go to the trash; the song must end up
        // in the trash with its content.
        const QString home = QDir::homePath();
        if (!home.endsWith(QLatin1String("/home/tst_filehelper")))
            QSKIP("needs the test HOME set by CTest");
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QTemporaryDir dir(home + QStringLiteral("/mixed-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString cache = dir.filePath(QStringLiteral("cache.png"));
        const QString cache2 = dir.filePath(QStringLiteral("cache2.png"));
        QVERIFY(writeFile(cache, "c"));
        QVERIFY(writeFile(cache2, "c"));
        const QString name = QStringLiteral("keep-in-trash-%1.mp3").arg(QFileInfo(dir.path()).fileName());
        const QString song = dir.filePath(name);
        QVERIFY(writeFile(song, "music"));

        FileHelper forGood;
        FileHelper toTrash;
        QSignalSpy trashFinished(&toTrash, &FileHelper::removeFinished);
        // Triggered by cache's report on the worker thread, while cache2 may still be pending in
        // the same run.
        connect(&forGood, &FileHelper::removeFinished, this, [&](const QString &path) {
            if (path == cache)
                toTrash.remove(song, true);
        }, Qt::DirectConnection);
        forGood.remove(QStringList{cache, cache2}, false);
        QVERIFY(waitFor(trashFinished, 1));
        QCOMPARE(trashFinished.at(0), (QVariantList{song, true}));
        QVERIFY(!QFile::exists(song));
        QVERIFY(!QFile::exists(cache));
        bool found = false;
        QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // The trash file is matched by its exact name, and its content must still be "music".
            if (p.contains(QLatin1String("/Trash/files/")) && QFileInfo(p).fileName() == name)
                found = readFile(p) == "music";
        }
        QVERIFY2(found, "the song was deleted instead of moved to the trash");
    }

    // The first entry fails because blocker is a file, and the helper is destroyed after the
    // error; its remaining entry must never be copied, and a new helper's copy must still start
    // its own run and succeed.
    void destroyedStarterStopsItsRun()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("blocker")), "file"));
        const QString source = dir.filePath(QStringLiteral("s.mp3"));
        QVERIFY(writeFile(source, "s"));
        const QString notCopied = dir.filePath(QStringLiteral("out/never.mp3"));

        auto helper = std::make_unique<FileHelper>();
        QSignalSpy errored(helper.get(), &FileHelper::copyErrored);
        // The first entry fails and the run pauses; the helper goes away during the pause.
        helper->copy(QStringList{source, source}, QStringList{dir.filePath(QStringLiteral("blocker/x/s.mp3")), notCopied});
        QVERIFY(waitFor(errored, 1));
        // Destroys the first helper before its second entry is copied.
        helper.reset();

        FileHelper next;
        QSignalSpy started(&next, &FileHelper::copyStarted);
        QSignalSpy finished(&next, &FileHelper::copyFinished);
        const QString target = dir.filePath(QStringLiteral("next/s.mp3"));
        next.copy(source, target);
        QVERIFY(waitFor(finished, 1));
        // The new helper must see its own copyStarted, not only a finish from the old run.
        QVERIFY(waitFor(started, 1));
        QCOMPARE(finished.at(0), (QVariantList{target, true}));
        QVERIFY(!QFileInfo::exists(notCopied));
    }
};

// Builds a main with a QCoreApplication and no GUI; the moc include below is needed because the
// test class with Q_OBJECT lives in this .cpp file.
QTEST_GUILESS_MAIN(TestFileHelper)
#include "tst_filehelper.moc"
