/*
 * Drives DuplicateDialog over items placed in the shared ID3TagManager lists. Items are built from
 * pipe-separated lines and appended before a dialog is made. The check boxes choose which fields
 * must match, startScan fills the table, and rows() reads each row back as path and mark. In each
 * group the first row carries mark 1, is kept and leads the group; the rest carry mark 2. Clicking
 * a row flips its mark. The remove button asks for confirmation, then sends the mark-2 rows to the
 * trash through the dialog's FileHelper, bottom row first, and reports progress in a message box.
 */
#include "batchtesthelpers.h"
#include "model/duplicateproxymodel.h"
#include "model/filehelper.h"
#include "testsupport.h"
#include "ui/duplicatedialog.h"
#include "widgets/ttableview.h"

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The role under which the table's first column gives a row's file path; rows() reads it to name
// each row.
constexpr int kPathRole = Qt::UserRole + 100;

// "path|title|artist|album|time|size" -> an item.
ID3TagItem parseItem(const QString &line)
{
    // Fields missing from the line come back empty from value(), so "/m/a|S|X" leaves album and
    // time empty, and the empty size converts to 0.
    const QStringList f = line.split(QLatin1Char('|'));
    ID3TagItem item = batchtest::item(f.at(0));
    item.title = f.value(1);
    item.artist = f.value(2);
    item.album = f.value(3);
    item.time = f.value(4);
    item.fileSize = f.value(5).toLongLong();
    return item;
}

QAbstractItemModel *tableModel(DuplicateDialog &dialog)
{
    // The dialog's first TTableView child is the results table; its model carries the rows and
    // marks.
    return dialog.findChild<TTableView *>()->model();
}

// The rows as "path:mark", top to bottom.
QStringList rows(DuplicateDialog &dialog)
{
    QAbstractItemModel *model = tableModel(dialog);
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The mark is read as text from the decoration role, so a row reads like "/m/b:1".
        result << index.data(kPathRole).toString() + QLatin1Char(':') + index.data(Qt::DecorationRole).toString();
    }
    return result;
}

QString resultsText(DuplicateDialog &dialog)
{
    return dialog.findChild<TTextLabel *>(QStringLiteral("resultsLabel"))->text();
}

void checkBoxes(DuplicateDialog &dialog, const QString &boxes)
{
    // names and letters are paired by index, so "Ar" checks artistBox and "Ti" checks timeBox.
    // Every box not listed is unchecked, so an empty string unchecks all five.
    const QStringList names{"titleBox", "artistBox", "albumBox", "timeBox", "sizeBox"};
    const QStringList letters{"T", "Ar", "Al", "Ti", "S"};
    const QStringList chosen = boxes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i)
        dialog.findChild<QCheckBox *>(names.at(i))->setChecked(chosen.contains(letters.at(i)));
}

void clickRow(DuplicateDialog &dialog, int row)
{
    auto *table = dialog.findChild<TTableView *>();
    // Clicks the centre of the row's second cell; callers show the dialog first so the click
    // reaches the viewport.
    const QRect rect = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QString trashFolder()
{
    // In test mode the home trash lives below the test's own data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}

} // namespace

class TestDuplicateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The home folder must exist because removal tests create their dup- folders in it, next
        // to the test trash.
        QVERIFY(QDir().mkpath(QDir::homePath()));
    }
    // The tag manager is a singleton, so each test starts from empty lists and no items leak
    // between rows.
    void init() { batchtest::clearLists(); }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512b";
        QTest::newRow("just under a kilobyte") << qint64(1023) << "1023b";
        QTest::newRow("a kilobyte") << qint64(1024) << "1kb";
        // 1048575 / 1024 is 1023.999, and the kilobyte figure is truncated to 1023 rather than
        // rounded to 1024.
        QTest::newRow("kilobytes truncated") << qint64(1048575) << "1023kb";
        QTest::newRow("a megabyte") << qint64(1048576) << "1.0M";
        // 5 * 1048576 + 524288 bytes is 5.5 megabytes, shown with one decimal digit.
        QTest::newRow("megabytes to one digit") << qint64(5 * 1048576 + 524288) << "5.5M";
    }

    void sizeText()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(DuplicateProxyModel::sizeText(size), text);
    }

    void groups_data()
    {
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("results");

        // a and b match on S and X although their albums differ. c and d have empty titles and
        // form no group. Both times are empty, so the larger b (200) is kept and listed first.
        QTest::newRow("title and artist, albums differ, empty titles never match")
            << "T,Ar"
            << QStringList{"/m/a|S|X|1||100", "/m/b|S|X|2||200", "/m/c||X|||300", "/m/d||X|||400"}
            << QStringList{"/m/b:1", "/m/a:2"} << "1 Results";
        // Only a has a time, so b and c, both without one, form a group. c is kept because its
        // size, 200, is larger.
        QTest::newRow("time only groups the unknown durations")
            << "Ti" << QStringList{"/m/a||||03:00|100", "/m/b|||||100", "/m/c|||||200"}
            << QStringList{"/m/c:1", "/m/b:2"} << "1 Results";
        QTest::newRow("size only, exact bytes") << "S"
                                                << QStringList{"/m/a|A||||5", "/m/b|B||||5", "/m/c|C||||6"}
                                                << QStringList{"/m/b:1", "/m/a:2"} << "1 Results";
        // With no box checked all three items form one group. a and c share the longer 03:00, and
        // c's size 2 beats a's 1, so c is kept. a and b follow in list order.
        QTest::newRow("no box: everything is one group")
            << "" << QStringList{"/m/a|A|||03:00|1", "/m/b|B|||02:00|5", "/m/c|C|||03:00|2"}
            << QStringList{"/m/c:1", "/m/a:2", "/m/b:2"} << "1 Results";
        // 9mb is largest but shorter at 02:50. Between the two 03:10 items the larger 7mb is kept,
        // so length decides before size.
        QTest::newRow("longest then largest is kept")
            << "T,Ar"
            << QStringList{"/m/5mb|S|X||03:10|5242880", "/m/7mb|S|X||03:10|7340032", "/m/9mb|S|X||02:50|9437184"}
            << QStringList{"/m/7mb:1", "/m/5mb:2", "/m/9mb:2"} << "1 Results";
        // Durations compare as strings: "59:00" sorts after "01:00:05", so the 59-minute file
        // counts as longer and is kept.
        QTest::newRow("an hour compares as text") << "T"
                                                  << QStringList{"/m/long|S|||01:00:05|1", "/m/short|S|||59:00|1"}
                                                  << QStringList{"/m/short:1", "/m/long:2"} << "1 Results";
        // Groups appear in the order of their first listed member, S1 before S2. In each group the
        // size-2 item is kept.
        QTest::newRow("two groups in list order")
            << "T,Ar" << QStringList{"/m/a|S1|X|||1", "/m/b|S2|X|||1", "/m/c|S1|X|||2", "/m/d|S2|X|||2"}
            << QStringList{"/m/c:1", "/m/a:2", "/m/d:1", "/m/b:2"} << "2 Results";
        QTest::newRow("empty albums never match") << "Al" << QStringList{"/m/a|||||1", "/m/b|||||1"} << QStringList{}
                                                  << "0 Results";
        // "Song" and "song" differ only in case and are expected not to match.
        QTest::newRow("case matters") << "T" << QStringList{"/m/a|Song||||1", "/m/b|song||||1"} << QStringList{}
                                      << "0 Results";
    }

    void groups()
    {
        QFETCH(QString, boxes);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        QFETCH(QString, results);
        for (const QString &line : items)
            ID3TagManager::instance()->appendItem(parseItem(line));
        // The dialog is built after the items are appended; startScan then reads them from the
        // lists.
        DuplicateDialog dialog;
        checkBoxes(dialog, boxes);
        dialog.startScan();
        QCOMPARE(rows(dialog), expected);
        QCOMPARE(resultsText(dialog), results);

        // A rescan replaces the rows instead of adding to them.
        dialog.startScan();
        QCOMPARE(rows(dialog), expected);
    }

    void defaultBoxesAndLook()
    {
        DuplicateDialog dialog;
        // Title and artist start checked and album unchecked. The results label stays empty until
        // a scan runs.
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("titleBox"))->isChecked());
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("artistBox"))->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("albumBox"))->isChecked());
        QVERIFY(resultsText(dialog).isEmpty());
        QAbstractItemModel *model = tableModel(dialog);
        QCOMPARE(model->columnCount(), 7);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Name"));
        QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("File Size"));
    }

    void toggleMarks()
    {
        for (const char *line : {"/m/5mb|S|X||03:10|5242880", "/m/7mb|S|X||03:10|7340032", "/m/9mb|S|X||02:50|9437184"})
            ID3TagManager::instance()->appendItem(parseItem(QString::fromLatin1(line)));
        DuplicateDialog dialog;
        dialog.show();
        // The window must be exposed before clickRow, or the mouse clicks would not reach the
        // table.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.startScan();
        QCOMPARE(rows(dialog), QStringList({"/m/7mb:1", "/m/5mb:2", "/m/9mb:2"}));

        // Clicking the kept row flips it to 2. No row in the group is kept any more, and the label
        // drops to 0.
        clickRow(dialog, 0);
        QCOMPARE(rows(dialog).first(), QStringLiteral("/m/7mb:2"));
        QCOMPARE(resultsText(dialog), QStringLiteral("0 Results"));
        clickRow(dialog, 1);
        clickRow(dialog, 2);
        // With the other two rows flipped to 1, the label counts two rows marked 1.
        QCOMPARE(rows(dialog), QStringList({"/m/7mb:2", "/m/5mb:1", "/m/9mb:1"}));
        QCOMPARE(resultsText(dialog), QStringLiteral("2 Results"));
        // The marks live in the table only; the lists keep their state.
        QCOMPARE(ID3TagManager::instance()->originalDataModel()->at(0).saveState, -1);
    }

    void removeToTrash()
    {
        // Beside the test home's trash, so the move stays on one filesystem.
        QTemporaryDir dir(QDir::homePath() + QStringLiteral("/dup-XXXXXX"));
        QVERIFY(dir.isValid());
        // The unique folder name prefixes every copied file, so this run's files can be picked out
        // of the shared trash folder later.
        const QString tag = QFileInfo(dir.path()).fileName();
        QStringList paths;
        for (int i = 1; i <= 3; ++i)
            paths << testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(),
                                              QStringLiteral("%1-%2.mp3").arg(tag).arg(i));
        ID3TagManager *manager = ID3TagManager::instance();
        QSignalSpy read(manager, &ID3TagManager::readFinished);
        manager->open(paths);
        // readFinished comes once per file, but the items reach the lists through the event loop,
        // so the list size is polled as well.
        QVERIFY(batchtest::waitForCount(read, 3));
        QTRY_COMPARE(manager->originalDataModel()->size(), 3);

        DuplicateDialog dialog;
        // All three copies come from one fixture and share time and size. Ti,S therefore groups
        // all three, and one row is kept.
        checkBoxes(dialog, QStringLiteral("Ti,S"));
        dialog.show();
        dialog.startScan();
        const QStringList scanned = rows(dialog);
        QCOMPARE(scanned.size(), 3);
        const QString kept = scanned.first().section(QLatin1Char(':'), 0, 0);
        QVERIFY(scanned.first().endsWith(QLatin1String(":1")));

        auto *helper = dialog.findChild<FileHelper *>();
        QSignalSpy removed(helper, &FileHelper::removeFinished);
        QSignalSpy gone(manager, &ID3TagManager::itemRemoved);
        batchtest::ProgressWatcher watcher;
        // The dialog's button with id 2 starts the removal. The confirmation box is answered with
        // id 2, which the data rows of removalNeedsAYesAndAMark treat as Yes.
        auto answer = batchtest::answerNextBox(2);
        batchtest::buttonWithId(&dialog, 2)->click();
        QCOMPARE(answer->answered, 1);
        QCOMPARE(answer->message,
                 QStringLiteral("Duplicate files will be removed to trash, are you sure you want to delete?"));
        // Two removeFinished signals are expected, one for each row marked 2.
        QVERIFY(batchtest::waitForCount(removed, 2));
        QTRY_COMPARE(gone.count(), 2);

        // Bottom row first.
        QCOMPARE(removed.at(0).at(0).toString(), scanned.at(2).section(QLatin1Char(':'), 0, 0));
        QCOMPARE(removed.at(1).at(0).toString(), scanned.at(1).section(QLatin1Char(':'), 0, 0));
        // After a full removal the dialog hides, and only the kept row stays in its table.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(rows(dialog), QStringList({kept + QStringLiteral(":1")}));
        QCOMPARE(batchtest::pathsOf(*manager->originalDataModel()), QStringList({kept}));
        QCOMPARE(manager->displayedDataModel()->size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({QFileInfo(kept).fileName()}));
        const QStringList trashed = QDir(trashFolder()).entryList({tag + QStringLiteral("-*")}, QDir::Files);
        // Exactly two files carrying this run's prefix reached the trash.
        QCOMPARE(trashed.size(), 2);
        QTRY_VERIFY(watcher.saw(QStringLiteral("[OK] ")));
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }

    void removalsQueuedElsewhereAreNotCounted()
    {
        // The file list deletes a removed file's cached cover through a FileHelper of its own;
        // that removal joins the running removal run and is reported through the dialog.
        QTemporaryDir dir(QDir::homePath() + QStringLiteral("/dup-XXXXXX"));
        // Thirty items share title, artist and time, and each has size i. They form one group in
        // which s29, the largest, is kept and 29 rows are marked.
        const int count = 30;
        for (int i = 0; i < count; ++i) {
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(),
                                                          QStringLiteral("s%1.mp3").arg(i));
            ID3TagManager::instance()->appendItem(parseItem(path + QStringLiteral("|S|X||03:00|%1").arg(i)));
        }
        QStringList covers;
        for (int i = 0; i < count; ++i) {
            covers << dir.path() + QStringLiteral("/cover%1.png").arg(i);
            QFile cover(covers.last());
            QVERIFY(cover.open(QIODevice::WriteOnly));
        }
        FileHelper fileList;
        // Each removal from the lists makes a second FileHelper delete the next cover. takeFirst
        // consumes the list, so its remaining length shows how many removals fired.
        QObject::connect(ID3TagManager::instance(), &ID3TagManager::itemRemoved, &fileList,
                         [&fileList, &covers] { fileList.remove(covers.takeFirst(), false); });

        DuplicateDialog dialog;
        dialog.startScan();
        const QStringList scanned = rows(dialog);
        QCOMPARE(scanned.size(), count);
        // The second file to go is missing: its failure holds the run for two seconds, long
        // enough for the first answer to reach the lists and queue a cover into the run.
        QVERIFY(QFile::remove(scanned.at(count - 2).section(QLatin1Char(':'), 0, 0)));
        QSignalSpy removed(dialog.findChild<FileHelper *>(), &FileHelper::removeFinished);
        QSignalSpy gone(ID3TagManager::instance(), &ID3TagManager::itemRemoved);
        batchtest::ProgressWatcher watcher;
        auto asked = batchtest::answerNextBox(2);
        batchtest::buttonWithId(&dialog, 2)->click();
        // 28 of the 29 marked files leave the lists; the one deleted beforehand fails.
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), count - 2, 15000);
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
        QTest::qWait(100);
        // The covers came through the dialog's worker, and only the dialog's files counted.
        QVERIFY(removed.count() > count - 1);
        QCOMPARE(covers.size(), 2);

        QCOMPARE(rows(dialog).size(), 2);
        QCOMPARE(ID3TagManager::instance()->originalDataModel()->size(), 2);
        // Every progress text must end in /29, so the covers never raise the total the dialog
        // reports.
        const QString total = QStringLiteral("/%1").arg(count - 1);
        for (const QString &text : qAsConst(watcher.counts)) {
            QVERIFY2(text.endsWith(total), qPrintable(text));
            QVERIFY2(text.section(QLatin1Char('/'), 0, 0).toInt() <= count - 1, qPrintable(text));
        }
        QCOMPARE(watcher.counts.last(), QStringLiteral("%1/%1").arg(count - 1));
        QVERIFY(!watcher.saw(QStringLiteral("cover")));
        // Only the kept s29 is left as an mp3: the failed file was deleted by the test, and the
        // rest went to the trash.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), 1);
    }

    void removalNeedsAYesAndAMark_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("keepAll");
        QTest::addColumn<int>("questions");
        QTest::newRow("No") << 1 << false << 1;
        QTest::newRow("close button") << 0 << false << 1;
        // Yes with every row kept still asks once, but with nothing marked no removal may start.
        QTest::newRow("Yes with every row kept") << 2 << true << 1;
    }

    void removalNeedsAYesAndAMark()
    {
        QFETCH(int, answer);
        QFETCH(bool, keepAll);
        QFETCH(int, questions);
        QTemporaryDir dir;
        for (const char *name : {"a.mp3", "b.mp3"}) {
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QString::fromLatin1(name));
            ID3TagManager::instance()->appendItem(parseItem(path + QStringLiteral("|S|X")));
        }
        DuplicateDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.startScan();
        QCOMPARE(rows(dialog).size(), 2);
        // Row 1 is the only row marked 2, so clicking it leaves every row kept.
        if (keepAll)
            clickRow(dialog, 1);

        QSignalSpy started(dialog.findChild<FileHelper *>(), &FileHelper::removeStarted);
        auto asked = batchtest::answerNextBox(answer);
        batchtest::buttonWithId(&dialog, 2)->click();
        QCOMPARE(asked->answered, questions);
        // Waits 200 ms to show that no removal starts.
        QVERIFY(!started.wait(200));
        QVERIFY(dialog.isVisible());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        QCOMPARE(ID3TagManager::instance()->originalDataModel()->size(), 2);
    }

    void emptyTableAsksNothing()
    {
        DuplicateDialog dialog;
        dialog.startScan();
        auto asked = batchtest::answerNextBox(2);
        batchtest::buttonWithId(&dialog, 2)->click();
        QTest::qWait(100);
        // With an empty table the remove button asks no question at all.
        QCOMPARE(asked->answered, 0);
    }

    void failedRemovalKeepsTheRow()
    {
        QTemporaryDir dir(QDir::homePath() + QStringLiteral("/dup-XXXXXX"));
        const QString first = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("a.mp3"));
        const QString second = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("b.mp3"));
        ID3TagManager::instance()->appendItem(parseItem(first + QStringLiteral("|S|X||03:00|1")));
        ID3TagManager::instance()->appendItem(parseItem(second + QStringLiteral("|S|X||03:00|2")));
        DuplicateDialog dialog;
        dialog.startScan();
        // second, with size 2, is kept; first is marked for removal.
        QCOMPARE(rows(dialog), QStringList({second + ":1", first + ":2"}));
        QVERIFY(QFile::remove(first)); // gone before the removal reaches it

        QSignalSpy removed(dialog.findChild<FileHelper *>(), &FileHelper::removeFinished);
        batchtest::ProgressWatcher watcher;
        auto asked = batchtest::answerNextBox(2);
        batchtest::buttonWithId(&dialog, 2)->click();
        QVERIFY(batchtest::waitForCount(removed, 1));
        // The second argument of removeFinished is the outcome, and false marks the failed
        // removal.
        QCOMPARE(removed.first().at(1).toBool(), false);
        QTRY_VERIFY(watcher.saw(QStringLiteral("[Faild] a.mp3")));
        // A failed removal leaves the table rows and the list item as they were.
        QCOMPARE(rows(dialog), QStringList({second + ":1", first + ":2"}));
        QVERIFY(ID3TagManager::instance()->contains(first));
        QVERIFY(QFile::exists(second));
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }
};

QTEST_MAIN(TestDuplicateDialog)
#include "tst_duplicatedialog.moc"
