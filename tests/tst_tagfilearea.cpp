/*
 * Qt Test suite for the file list side of the tag editor: the table with its sorting and searching
 * proxy model, the toolbar, the context menu and the player strip. Items are put into the tag
 * manager's shared instance and handed to the area with an add mode. The tests then read back
 * rows, selection, signals, message boxes, usage requests and files on disk. Each test gets a new
 * area shown at 700×600 and a new temporary folder, and init clears the collected requests and
 * opened URLs. File URLs go to a recorder set for the file scheme, so no real program is started.
 */
#include "base/utils.h"
#include "batchtesthelpers.h"
#include "dialogtestsupport.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "model/tagnamepattern.h"
#include "services/businessmanager.h"
#include "shortcutkeyscheck.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/duplicatedialog.h"
#include "ui/managefilesdialog.h"
#include "ui/mediaplayer.h"
#include "ui/musicplayerwidget.h"
#include "ui/namedbytagsdialog.h"
#include "ui/tagfilearea.h"
#include "ui/tagfileareaproxymodel.h"
#include "ui/tagfileareatoolbar.h"
#include "viewtestsupport.h"
#include "widgets/tmixedit.h"
#include "widgets/ttableview.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The selection signal carries a pointer into the displayed list; spies need to know the type.
Q_DECLARE_METATYPE(ID3TagItem *)

namespace {

using Model = TagFileAreaProxyModel;

// A single shared instance; cleanup waits for it to go idle before the area is deleted.
ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

// Builds an item for a path with the given tags. A year of 0 shows as an empty Year cell, as
// rowContents checks.
ID3TagItem makeItem(const QString &path, const QString &title = QString(), const QString &artist = QString(),
                    const QString &album = QString(), int year = 0, const QString &genre = QString())
{
    ID3TagItem item = batchtest::item(path);
    item.title = title;
    item.artist = artist;
    item.album = album;
    item.year = year;
    item.genre = genre;
    return item;
}

using batchtest::displayed;

// Ends the next modal dialog of type T with result 0, once it shows; counts the openings.
template <typename T>
std::shared_ptr<QList<T *>> closeNextDialogs(int count)
{
    // The list is shared with the caller, so it can still be read after the timer is gone.
    auto seen = std::make_shared<QList<T *>>();
    auto *timer = new QTimer;
    // The emit that opens a dialog returns only after the dialog has ended, so each dialog is
    // found by polling the active modal widget.
    QObject::connect(timer, &QTimer::timeout, [timer, seen, count] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            *seen << dialog;
            // Result 0 is QDialog::Rejected, the same as a cancel.
            dialog->done(0);
        }
        // Once count dialogs have been seen the timer deletes itself. The 20-second single shot,
        // tied to the timer as its context, deletes it if fewer ever show.
        if (seen->size() >= count) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    QTimer::singleShot(20000, timer, [timer] { timer->deleteLater(); });
    return seen;
}

} // namespace

class TestTagFileArea : public QObject
{
    Q_OBJECT

private:
    HttpTestServer m_collect;
    // Receives every file URL that QDesktopServices is asked to open, through the handler set in
    // initTestCase.
    testsupport::UrlRecorder m_urls;
    std::unique_ptr<QTemporaryDir> m_dir;
    TagFileArea *m_area = nullptr;

    TTableView *table() const { return m_area->findChild<TTableView *>(); }
    Model *model() const { return qobject_cast<Model *>(table()->model()); }
    TagFileAreaToolbar *toolbar() const { return m_area->findChild<TagFileAreaToolbar *>(); }
    MusicPlayerWidget *player() const { return m_area->findChild<MusicPlayerWidget *>(); }
    // May be null before anything has played, as contextMenu's check allows.
    MediaPlayer *mediaPlayer() const { return player()->findChild<MediaPlayer *>(); }

    // Copies a fixture to a path relative to the test folder and returns the copy's path.
    QString copy(const QString &relativePath, const QString &fixture = QStringLiteral("sample.mp3")) const
    {
        return testsupport::copyFixture(fixture, m_dir->path(), relativePath);
    }

    // Lists the items in the tag manager and in the table (mode 1).
    void list(const QList<ID3TagItem> &items, int mode = 1)
    {
        for (const ID3TagItem &item : items)
            manager()->appendItem(item);
        m_area->addMusicFiles(items, mode);
    }

    // The visible rows, each as "file name|title|artist|album|year|genre".
    QStringList visibleRows() const
    {
        QStringList rows;
        for (int row = 0; row < model()->rowCount(); ++row) {
            QStringList cells;
            // Starts at FileNameColumn, so the status column is left out of the joined text.
            for (int column = Model::FileNameColumn; column < Model::ColumnCount; ++column)
                cells << model()->index(row, column).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    QStringList visiblePaths() const
    {
        QStringList paths;
        for (int row = 0; row < model()->rowCount(); ++row)
            paths << model()->filePathAt(row);
        return paths;
    }

    // Sorted, because selectedRows gives no set order.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : table()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Replaces the selection with whole rows and makes the last row current without changing the
    // selection again. rows.last() needs at least one row.
    void selectRows(const QList<int> &rows)
    {
        table()->clearSelection();
        for (int row : rows)
            table()->selectionModel()->select(model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table()->selectionModel()->setCurrentIndex(model()->index(rows.last(), 0), QItemSelectionModel::NoUpdate);
    }

    // Usage requests of category Function, each written as action/label, in the order the server
    // received them.
    QStringList functionEvents() const
    {
        QStringList events;
        for (const HttpTestServer::Request &request : m_collect.requests()) {
            if (request.formValue(QStringLiteral("ec")) == QLatin1String("Function"))
                events << request.formValue(QStringLiteral("ea")) + QLatin1Char('/') +
                              request.formValue(QStringLiteral("el"));
        }
        return events;
    }

    // Opens the menu as a right click on column 1 of the row would, and returns the area's menu.
    // contextMenu shows the same QMenu is reused.
    QMenu *openContextMenu(int row)
    {
        emit table()->customContextMenuRequested(table()->visualRect(model()->index(row, 1)).center());
        return m_area->findChild<QMenu *>();
    }

    static QAction *action(QMenu *menu, const QString &text)
    {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // No desktop file manager: revealing a file falls back to opening its folder, which
        // the recorder below catches.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
        testsupport::initTestEnvironment();
        ID3TagItem::registerMetaType();
        qRegisterMetaType<ID3TagItem *>();
        // Every file URL opened in these tests calls m_urls' open slot instead of a real program.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        QVERIFY(viewtestsupport::collectUsageEvents(m_collect, 5));
    }

    // Removes the handler set in initTestCase.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_area = new TagFileArea;
        QVERIFY(viewtestsupport::showExposed(m_area, 700, 600));
        // Requests and URLs from an earlier test are cleared so that each test counts only its
        // own.
        m_collect.clearRequests();
        m_urls.urls.clear();
    }

    void cleanup()
    {
        manager()->waitForIdle();
        QTest::qWait(20);
        delete m_area;
        m_area = nullptr;
        batchtest::clearLists();
        m_dir.reset();
    }

    void tableSetUp()
    {
        const QStringList headers = {"", "File Name", "Title", "Artist", "Album", "Year", "Genre"};
        QCOMPARE(model()->columnCount(), headers.size());
        for (int column = 0; column < headers.size(); ++column)
            QCOMPARE(model()->headerData(column, Qt::Horizontal).toString(), headers.at(column));
        // The design widths, in a list of the design width (a wider list widens Title, Artist
        // and Album, see the editing view's test).
        m_area->resize(Uihelper::scaledX(590), 600);
        QCoreApplication::processEvents();
        // Design widths for the status, file name, title, artist, album and year columns. Genre
        // stretches as the last section and is not checked.
        const int widths[] = {28, 175, 80, 80, 80, 50};
        for (int column = 0; column < 6; ++column)
            QCOMPARE(table()->columnWidth(column), Uihelper::scaledX(widths[column]));
        QHeaderView *header = table()->horizontalHeader();
        // The status column cannot be resized by the user.
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(header->stretchLastSection());
        QVERIFY(table()->isSortingEnabled());
        // Rows keep their order until the user sorts.
        QCOMPARE(model()->sortColumn(), -1);
        QVERIFY(table()->acceptDrops());
        QCOMPARE(table()->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(toolbar()->height(), Uihelper::scaledY(60));
        QCOMPARE(player()->height(), Uihelper::scaledY(60));
    }

    void rowContents_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("saveState");
        QTest::addColumn<QString>("yearText");
        // A year of 0 shows as an empty cell. saveState comes through as the status column's
        // decoration value.
        QTest::newRow("no year, as read") << 0 << int(ID3TagItem::NoState) << "";
        QTest::newRow("edited") << 1999 << int(ID3TagItem::Unsaved) << "1999";
        QTest::newRow("saved") << 2024 << int(ID3TagItem::Saved) << "2024";
    }

    void rowContents()
    {
        QFETCH(int, year);
        QFETCH(int, saveState);
        QFETCH(QString, yearText);
        ID3TagItem item = makeItem("/music/x/Song.mp3", "Title", "Artist", "Album", year, "Genre");
        item.saveState = saveState;
        list({item});
        QCOMPARE(visibleRows(), QStringList{"Song.mp3|Title|Artist|Album|" + yearText + "|Genre"});
        const QModelIndex status = model()->index(0, Model::StatusColumn);
        QCOMPARE(status.data(Qt::DecorationRole).toInt(), saveState);
        // UserRole + 100 on the status cell gives the file path, while its display text stays
        // empty.
        QCOMPARE(status.data(Qt::UserRole + 100).toString(), item.filePath);
        QVERIFY(status.data(Qt::DisplayRole).toString().isEmpty());
    }

    void addInModeOne()
    {
        const QList<ID3TagItem> items = {makeItem(copy("a.mp3"), "A"), makeItem(copy("b.mp3"), "B"),
                                         makeItem(copy("c.mp3"), "C")};
        QSignalSpy selection(m_area, &TagFileArea::itemSeletionChanged);
        list(items, 1);
        QCOMPARE(visiblePaths(), batchtest::pathsOf(items));
        // Mode 1 selects the first row, makes it current and announces it once.
        QCOMPARE(selectedRows(), QList<int>{0});
        QCOMPARE(table()->currentIndex().row(), 0);
        QCOMPARE(selection.size(), 1);
        // A pointer into the displayed list, which the form edits through.
        QCOMPARE(selection.first().first().value<ID3TagItem *>(), displayed(items.first().filePath));

        // The selected file is what the play key plays as long as nothing was played.
        Uihelper::getSingleton()->requestEvent(Uihelper::TogglePlayPause, QVariant());
        QVERIFY(mediaPlayer());
        QCOMPARE(mediaPlayer()->file(), items.first().filePath);
        // Stopped so that playback does not run on into the next test.
        player()->stop();
    }

    void addInModeZero_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<QString>("search");
        QTest::newRow("in order") << -1 << "";
        QTest::newRow("sorted by title") << int(Model::TitleColumn) << "";
        // The search ^[^d] on Title hides the new file titled "d".
        QTest::newRow("sorted, new file hidden by the search") << int(Model::TitleColumn) << "^[^d]";
    }

    void addInModeZero()
    {
        QFETCH(int, sortColumn);
        QFETCH(QString, search);
        list({makeItem("/m/a.mp3", "a"), makeItem("/m/z.mp3", "z")}, 1);
        // Sorting descending by title puts z first.
        if (sortColumn >= 0)
            table()->sortByColumn(sortColumn, Qt::DescendingOrder);
        emit toolbar()->searchStarted(search, Model::TitleColumn);
        const QString earlier = model()->filePathAt(table()->currentIndex().row());

        const QList<ID3TagItem> added = {makeItem("/m/c.mp3", "c"), makeItem("/m/d.mp3", "d"),
                                         makeItem("/m/b.mp3", "b")};
        QSignalSpy selection(m_area, &TagFileArea::itemSeletionChanged);
        list(added, 0);

        // Only the new files are selected: what was selected before is not, so that the next
        // removal or batch command takes just what the user added.
        QVERIFY(!earlier.isEmpty());
        QStringList expected;
        for (const ID3TagItem &item : added) {
            // "d" is expected only when no search hides it.
            if (item.title != QLatin1String("d") || search.isEmpty())
                expected << item.filePath;
        }
        QStringList selectedPaths;
        for (int row : selectedRows())
            selectedPaths << model()->filePathAt(row);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(selectedPaths.size(), expected.size());
        std::sort(selectedPaths.begin(), selectedPaths.end());
        QCOMPARE(selectedPaths, expected);
        // b, the last file of the batch, becomes current whatever its sorted position.
        QCOMPARE(model()->filePathAt(table()->currentIndex().row()), QStringLiteral("/m/b.mp3"));
        QVERIFY(selection.size() >= 1);
        // The last selection signal carries a pointer to b's entry in the displayed list.
        QCOMPARE(selection.last().first().value<ID3TagItem *>(), displayed("/m/b.mp3"));
        QCOMPARE(table()->selectionMode(), QAbstractItemView::ExtendedSelection);

        if (!search.isEmpty()) {
            // Hidden rows were added all the same.
            emit toolbar()->searchStarted(QString(), -1);
            // 2 earlier rows plus 3 new ones make 5 once the search is cleared.
            QCOMPARE(model()->rowCount(), 5);
        }
    }

    // A batch of many files goes in a slice at a time; what arrives in the meantime finds the
    // whole batch listed and selected, as after a batch added at once.
    void largeBatch_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "";
        QTest::newRow("another batch") << "add";
        QTest::newRow("removal") << "remove";
        QTest::newRow("search") << "search";
        QTest::newRow("list of the last run") << "restore";
    }

    void largeBatch()
    {
        QFETCH(QString, meanwhile);
        list({makeItem("/m/before.mp3", "before")}, 1);
        QList<ID3TagItem> batch;
        // 12001 items, so the batch is listed in slices, as the checks right after the add show.
        for (int i = 0; i < 12001; ++i)
            batch << makeItem(QStringLiteral("/m/%1.mp3").arg(i, 5, 10, QLatin1Char('0')), QString::number(i));
        // The restore case uses mode 1; the others use mode 0.
        list(batch, meanwhile == QLatin1String("restore") ? 1 : 0);
        QVERIFY(model()->rowCount() > 1);
        // Right after the call, some rows of the batch are listed but not all of them.
        QVERIFY(model()->rowCount() < 1 + batch.size());

        QStringList expected = QStringList{QStringLiteral("/m/before.mp3")} + batchtest::pathsOf(batch);
        QStringList expectedSelected = batchtest::pathsOf(batch);
        QString expectedCurrent = batch.last().filePath;
        if (meanwhile == QLatin1String("add")) {
            // Adding another batch first lists the rest of the first one, giving 12002 + 2 = 12004
            // rows at once.
            const QList<ID3TagItem> second = {makeItem("/m/second-b.mp3"), makeItem("/m/second-a.mp3")};
            list(second, 0);
            // Behind the first batch, and only the second one selected.
            QCOMPARE(model()->rowCount(), expected.size() + second.size());
            expected += batchtest::pathsOf(second);
            expectedSelected = batchtest::pathsOf(second);
            expectedCurrent = second.last().filePath;
        } else if (meanwhile == QLatin1String("remove")) {
            // One row listed already, one still to come and the row from before.
            const QStringList gone = {batch.first().filePath, batch.at(11000).filePath, expected.first()};
            // The removal completes the batch first: 12002 paths less the 3 removed leaves 11999
            // rows straight after it, even though one removed path had not been listed yet.
            manager()->removeItems(gone);
            QCOMPARE(model()->rowCount(), expected.size() - gone.size());
            for (const QString &path : gone)
                expected.removeOne(path);
            // A removal leaves the current row alone selected.
            expectedSelected = QStringList{expectedCurrent};
        } else if (meanwhile == QLatin1String("search")) {
            // The search for "1" in titles starts while slices are still pending.
            emit toolbar()->searchStarted(QStringLiteral("1"), Model::TitleColumn);
            QStringList shown;
            for (const ID3TagItem &item : qAsConst(batch)) {
                if (item.title.contains(QLatin1Char('1')))
                    shown << item.filePath;
            }
            // The shown rows are exactly the titles containing "1", in order, so the pending rows
            // were listed before the filter ran.
            QCOMPARE(visiblePaths(), shown);
            // The rows the search hides are listed all the same, and unselected.
            expectedSelected = shown;
        } else if (meanwhile == QLatin1String("restore")) {
            // In mode 1 the row from before ends up current and alone selected, not the batch.
            expectedSelected = QStringList{expected.first()};
            expectedCurrent = expected.first();
        }

        // QTRY waits for the remaining slices. sourceModel counts hidden rows too.
        QTRY_COMPARE(model()->sourceModel()->rowCount(), expected.size());
        QCOMPARE(model()->filePathAt(table()->currentIndex().row()), expectedCurrent);
        QStringList selectedPaths;
        for (int row : selectedRows())
            selectedPaths << model()->filePathAt(row);
        QCOMPARE(selectedPaths, expectedSelected);
        if (meanwhile == QLatin1String("search"))
            emit toolbar()->searchStarted(QString(), -1);
        QCOMPARE(visiblePaths(), expected);
        // Nothing more comes in later.
        QTest::qWait(20);
        QCOMPARE(model()->rowCount(), expected.size());
    }

    void otherModesDoNothing()
    {
        // Mode 2 lists nothing.
        m_area->addMusicFiles({makeItem("/m/a.mp3")}, 2);
        QCOMPARE(model()->rowCount(), 0);
    }

    void editUpdatesExactlyItsRow()
    {
        list({makeItem("/m/1.mp3", "Delta", "x"), makeItem("/m/2.mp3", "Alpha", "y"),
              makeItem("/m/3.mp3", "Charlie", "x"), makeItem("/m/4.mp3", "Bravo", "y"),
              makeItem("/m/5.mp3", "Echo", "z")});
        // Sorted by title with artists x and y shown, the order is Alpha, Bravo, Charlie, Delta;
        // Echo, by artist z, is hidden.
        table()->sortByColumn(Model::TitleColumn, Qt::AscendingOrder);
        emit toolbar()->searchStarted(QStringLiteral("^[xy]$"), Model::ArtistColumn);
        QCOMPARE(visiblePaths(), (QStringList{"/m/2.mp3", "/m/4.mp3", "/m/3.mp3", "/m/1.mp3"}));

        ID3TagItem edited = *displayed("/m/3.mp3");
        edited.title = QStringLiteral("Aardvark");
        edited.saveState = ID3TagItem::Unsaved;
        // The new title Aardvark moves the row to the top of the sort, and only that row turns
        // Unsaved.
        manager()->setItem(edited, false);
        QCOMPARE(visibleRows(), (QStringList{"3.mp3|Aardvark|x|||", "2.mp3|Alpha|y|||", "4.mp3|Bravo|y|||",
                                             "1.mp3|Delta|x|||"}));
        QCOMPARE(model()->index(0, 0).data(Qt::DecorationRole).toInt(), int(ID3TagItem::Unsaved));
        for (int row = 1; row < 4; ++row)
            QCOMPARE(model()->index(row, 0).data(Qt::DecorationRole).toInt(), int(ID3TagItem::NoState));

        // A row the search hides follows as well; it shows the change once it is visible.
        ID3TagItem hidden = *displayed("/m/5.mp3");
        hidden.title = QStringLiteral("Foxtrot");
        hidden.saveState = ID3TagItem::Saved;
        manager()->setItem(hidden, false);
        // The hidden row's change adds no visible row; there are still four.
        QCOMPARE(model()->rowCount(), 4);
        emit toolbar()->searchStarted(QString(), -1);
        QCOMPARE(visibleRows().last(), QStringLiteral("5.mp3|Foxtrot|z|||"));
        QCOMPARE(model()->index(4, 0).data(Qt::DecorationRole).toInt(), int(ID3TagItem::Saved));

        // An item that is not listed changes nothing.
        const QStringList before = visibleRows();
        // A path that is not in the list leaves every row unchanged.
        manager()->setItem(makeItem("/m/none.mp3", "Zulu"), false);
        QCOMPARE(visibleRows(), before);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("empty shows all") << "" << -1 << QStringList{"1", "2", "3", "4"};
        QTest::newRow("all columns") << "rock" << -1 << QStringList{"2", "3"};
        QTest::newRow("case-insensitive title") << "INTRO" << 2 << QStringList{"1"};
        QTest::newRow("file name anchored") << "^b" << 1 << QStringList{"2", "4"};
        QTest::newRow("dot is any character") << "r.ck" << 3 << QStringList{"3"};
        QTest::newRow("dot escaped") << "\\." << 4 << QStringList{"4"};
        QTest::newRow("column decides") << "rock" << 4 << QStringList{"2"};
        // The text is a case-insensitive regular expression on the chosen column, or on every
        // column for -1. An invalid pattern such as "(" shows nothing rather than being read as
        // plain text.
        QTest::newRow("unbalanced bracket matches nothing") << "(" << -1 << QStringList{};
        QTest::newRow("plain text inside a word") << "ro" << 2 << QStringList{"1", "4"};
        QTest::newRow("plain text with a space") << "ock h" << 4 << QStringList{"2"};
        QTest::newRow("plain digits in the file name") << "4.MP" << 1 << QStringList{"4"};
        QTest::newRow("plain text nowhere") << "zzz" << -1 << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(QStringList, visible);
        list({makeItem("/m/a1.mp3", "Intro", "Ann", "Debut"), makeItem("/m/b2.mp3", "Song", "Bob", "Rock Hits"),
              makeItem("/m/c3.mp3", "Song", "Rick", "Live", 0, "Rock"), makeItem("/m/b4.mp3", "Outro", "Cy", "Vol. 2")});
        emit toolbar()->searchStarted(text, column);
        QStringList numbers;
        for (const QString &path : visiblePaths())
            numbers << path.mid(path.size() - 5, 1);
        QCOMPARE(numbers, visible);
    }

    // Typing on can only hide rows: with every shown row selected, the rows still shown stay
    // selected; rows a shorter text brings back come back unselected.
    void typingOnKeepsTheSelection()
    {
        list({makeItem("/m/1.mp3", "abc"), makeItem("/m/2.mp3", "abd"), makeItem("/m/3.mp3", "xbc"),
              makeItem("/m/4.mp3", "zzz")});
        table()->selectAll();
        emit toolbar()->searchStarted(QStringLiteral("b"), Model::TitleColumn);
        QCOMPARE(visiblePaths(), (QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}));
        // Narrowing from "b" to "bC" keeps rows 1 and 3 selected; the match ignores case.
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
        emit toolbar()->searchStarted(QStringLiteral("bC"), Model::TitleColumn);
        QCOMPARE(visiblePaths(), (QStringList{"/m/1.mp3", "/m/3.mp3"}));
        QCOMPARE(selectedRows(), (QList<int>{0, 1}));
        emit toolbar()->searchStarted(QStringLiteral("b"), Model::TitleColumn);
        QCOMPARE(visiblePaths(), (QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}));
        // Going back to "b" brings abd back unselected, so the selected rows are 0 and 2.
        QCOMPARE(selectedRows(), (QList<int>{0, 2}));
        // Another column is another search: nothing is taken for granted.
        table()->selectAll();
        // In the file name column, "bc" matches nothing, and clearing that search shows every row
        // unselected.
        emit toolbar()->searchStarted(QStringLiteral("bc"), Model::FileNameColumn);
        QCOMPARE(model()->rowCount(), 0);
        emit toolbar()->searchStarted(QString(), -1);
        QVERIFY(selectedRows().isEmpty());
    }

    void searchKeepsTheSelectionOfShownRows()
    {
        list({makeItem("/m/a.mp3", "keep"), makeItem("/m/b.mp3", "drop"), makeItem("/m/c.mp3", "keep"),
              makeItem("/m/d.mp3", "keep")});
        selectRows({0, 1, 3});
        emit toolbar()->searchStarted(QStringLiteral("keep"), Model::TitleColumn);
        QCOMPARE(visiblePaths(), (QStringList{"/m/a.mp3", "/m/c.mp3", "/m/d.mp3"}));
        // With a, b and d selected and b hidden, the shown a and d stay selected at rows 0 and 2,
        // and d stays current.
        QCOMPARE(selectedRows(), (QList<int>{0, 2}));
        QCOMPARE(model()->filePathAt(table()->currentIndex().row()), QStringLiteral("/m/d.mp3"));
        // A row hidden by a search leaves the selection for good.
        emit toolbar()->searchStarted(QString(), -1);
        // Clearing the search brings b back unselected, leaving a and d selected at rows 0 and 3.
        QCOMPARE(selectedRows(), (QList<int>{0, 3}));

        // Every row selected: the rows still shown stay selected, the hidden ones leave it, and
        // rows a wider search brings back are not selected.
        table()->selectAll();
        emit toolbar()->searchStarted(QStringLiteral("^[abc]"), Model::FileNameColumn);
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
        emit toolbar()->searchStarted(QStringLiteral("^[ab]"), Model::FileNameColumn);
        QCOMPARE(selectedRows(), (QList<int>{0, 1}));
        emit toolbar()->searchStarted(QString(), -1);
        QCOMPARE(selectedRows(), (QList<int>{0, 1}));

        // The current row hidden: the row above it becomes current, and the form follows.
        selectRows({2});
        QSignalSpy selection(m_area, &TagFileArea::itemSeletionChanged);
        // c, the current row, is hidden. b, the row above it, becomes current, the selection
        // signal fires once for b, and nothing is selected.
        emit toolbar()->searchStarted(QStringLiteral("^a|^b"), Model::FileNameColumn);
        QCOMPARE(model()->filePathAt(table()->currentIndex().row()), QStringLiteral("/m/b.mp3"));
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.first().first().value<ID3TagItem *>(), displayed("/m/b.mp3"));
        QVERIFY(selectedRows().isEmpty());

        // With no row above it left, the row below it; with none left at all, no current row.
        emit toolbar()->searchStarted(QString(), -1);
        selectRows({0});
        // a is current and hidden with no shown row above it, so c, the row below, takes over.
        emit toolbar()->searchStarted(QStringLiteral("^[cd]"), Model::FileNameColumn);
        QCOMPARE(model()->filePathAt(table()->currentIndex().row()), QStringLiteral("/m/c.mp3"));
        QCOMPARE(selection.last().first().value<ID3TagItem *>(), displayed("/m/c.mp3"));
        const int shown = selection.size();
        emit toolbar()->searchStarted(QStringLiteral("nothing"), -1);
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(!table()->currentIndex().isValid());
        // When no row is left, no selection signal is sent.
        QCOMPARE(selection.size(), shown);
        emit toolbar()->searchStarted(QString(), -1);
        QCOMPARE(model()->rowCount(), 4);
        // The vertical header follows the four rows back as well.
        QCOMPARE(table()->verticalHeader()->count(), 4);
    }

    void searchFieldFiltersAsYouType()
    {
        list({makeItem("/m/a.mp3", "Alpha"), makeItem("/m/b.mp3", "Beta")});
        auto *field = toolbar()->findChild<TMixEdit *>()->findChild<QLineEdit *>();
        // Each typed key filters at once, with no confirm key.
        QTest::keyClicks(field, QStringLiteral("bet"));
        QCOMPARE(visiblePaths(), QStringList{"/m/b.mp3"});
        field->clear();
        QCOMPARE(visiblePaths().size(), 2);
    }

    void renamedFileIsReKeyed()
    {
        list({makeItem("/m/a/old.mp3", "T"), makeItem("/m/a/other.mp3", "U")});
        // old.mp3 is hidden by the search while it is renamed.
        emit toolbar()->searchStarted(QStringLiteral("^U$"), Model::TitleColumn);
        manager()->renameItem("/m/a/old.mp3", "/m/a/new.mp3");
        emit toolbar()->searchStarted(QString(), -1);
        QCOMPARE(visiblePaths(), (QStringList{"/m/a/new.mp3", "/m/a/other.mp3"}));
        QCOMPARE(visibleRows().first(), QStringLiteral("new.mp3|T||||"));
        // The proxy now finds the row by its new path and no longer by the old one.
        QCOMPARE(model()->sourceRowOf("/m/a/new.mp3"), 0);
        QCOMPARE(model()->sourceRowOf("/m/a/old.mp3"), -1);
        // Once the manager is idle, the records file holds the new path in the old one's place.
        manager()->waitForIdle();
        QCOMPARE(batchtest::pathsOf(MusicFileRecords::read(utils::getMusicFileRecordsPath())),
                 (QStringList{"/m/a/new.mp3", "/m/a/other.mp3"}));
    }

    void removalAsksOnceFromTheHighestRowDown()
    {
        QList<ID3TagItem> items;
        QStringList covers;
        for (const QString &name :
             {QStringLiteral("0.mp3"), QStringLiteral("1.mp3"), QStringLiteral("2.mp3"), QStringLiteral("3.mp3")}) {
            // Each item gets a cover file at its local cover name, so the test can see which
            // covers are deleted.
            items << makeItem(m_dir->path() + "/" + name, name);
            covers << utils::getLocalCoverFileName(items.last().filePath);
            QVERIFY(QFile::copy(testsupport::fixturePath("cover.png"), covers.last()));
        }
        list(items);
        selectRows({0, 1, 3});

        auto no = batchtest::answerNextBox(1);
        // Delete with three rows selected, answered No, removes nothing.
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(no->answered, 1);
        QCOMPARE(no->message, QStringLiteral("Are you sure to remove the file(s) from list?"));
        QCOMPARE(model()->rowCount(), 4);

        QSignalSpy removedOne(manager(), &ID3TagManager::itemRemoved);
        QSignalSpy removed(manager(), &ID3TagManager::itemsRemoved);
        QSignalSpy allRemoved(m_area, &TagFileArea::allRemoved);
        auto yes = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(yes->answered, 1);
        // One removal of all the rows, named from the highest row down.
        QCOMPARE(removedOne.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().toStringList(),
                 (QStringList{items.at(3).filePath, items.at(1).filePath, items.at(0).filePath}));
        QCOMPARE(visiblePaths(), QStringList{items.at(2).filePath});
        QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), QStringList{items.at(2).filePath});
        // One row is left, so allRemoved is not sent.
        QCOMPARE(allRemoved.size(), 0);
        manager()->waitForIdle();
        QCOMPARE(batchtest::pathsOf(MusicFileRecords::read(utils::getMusicFileRecordsPath())),
                 QStringList{items.at(2).filePath});
        // Only the cached covers go; the music files are not touched.
        QTRY_VERIFY(!QFile::exists(covers.at(0)) && !QFile::exists(covers.at(1)) && !QFile::exists(covers.at(3)));
        QVERIFY(QFile::exists(covers.at(2)));

        // Removing the last row through the toolbar sends allRemoved once.
        selectRows({0});
        auto last = batchtest::answerNextBox(2);
        emit toolbar()->requested(QStringLiteral("Remove"));
        QCOMPARE(last->answered, 1);
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(allRemoved.size(), 1);
    }

    void removingWithoutSelectionAsksNothing()
    {
        list({makeItem("/m/a.mp3")});
        table()->clearSelection();
        auto answer = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        // The wait gives a box time to appear. None does, and the row stays.
        QTest::qWait(100);
        QCOMPARE(answer->answered, 0);
        QCOMPARE(model()->rowCount(), 1);
    }

    void keys() { verifyShortcutKeys(table()); }

    void toolbarCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("relayed");
        QTest::newRow("save all") << "SaveAll" << true;
        QTest::newRow("undo all") << "UndoAll" << true;
        QTest::newRow("clear all tags") << "ClearAllTags" << true;
        // An unknown command is dropped, and none of these commands sends a Uihelper event.
        QTest::newRow("unknown") << "Bogus" << false;
    }

    void toolbarCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, relayed);
        QSignalSpy requested(m_area, &TagFileArea::requested);
        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        emit toolbar()->requested(command);
        QCOMPARE(requested.size(), relayed ? 1 : 0);
        if (relayed)
            QCOMPARE(requested.first().first().toString(), command);
        QCOMPARE(events.size(), 0);
    }

    void addCommandAsksForTheFileDialog()
    {
        QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
        emit toolbar()->requested(QStringLiteral("Add"));
        QCOMPARE(events.size(), 1);
        // Add asks for the file dialog through a Uihelper event with no argument, not through
        // requested.
        QCOMPARE(events.first().first().value<Uihelper::EventType>(), Uihelper::AddMusicFiles);
        QVERIFY(!events.first().at(1).isValid());
    }

    void dropsPassOnlyNewSupportedFiles()
    {
        list({makeItem("/m/listed.mp3")});
        QSignalSpy dropped(m_area, &TagFileArea::dropChanged);
        // Only paths that are not yet listed and have a supported extension pass. ".Flac" counts
        // in any case, while .txt and a name with no extension are dropped. A drop with nothing
        // new is still relayed, as an empty list.
        emit table()->dropChanged({"/m/listed.mp3", "/m/new.Flac", "/m/notes.txt", "/m/README", "/m/x.wav"});
        emit table()->dropChanged({"/m/listed.mp3"});
        QCOMPARE(dropped.size(), 2);
        QCOMPARE(dropped.at(0).first().toStringList(), (QStringList{"/m/new.Flac", "/m/x.wav"}));
        QCOMPARE(dropped.at(1).first().toStringList(), QStringList());
    }

    void contextMenu()
    {
        const QString present = copy("a/present.mp3");
        const QString gone = copy("a/gone.mp3");
        list({makeItem(present), makeItem(gone)});
        QMenu *menu = openContextMenu(0);
        QVERIFY(menu);
        QStringList texts;
        for (const QAction *entry : menu->actions())
            texts << entry->text();
        // Three entries, in this order.
        QCOMPARE(texts, (QStringList{"Play", "Show the File", "File Named by Title"}));
        action(menu, "Show the File")->trigger();
        menu->hide();
        // The recorder gets the folder a, not the file itself.
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir->path() + "/a")});

        // A file gone from disk is not played; "No" keeps it listed, "Yes" takes it off.
        QVERIFY(QFile::remove(gone));
        // The same menu object is reused for the next row.
        QCOMPARE(openContextMenu(1), menu);
        auto no = batchtest::answerNextBox(1);
        action(menu, "Play")->trigger();
        menu->hide();
        QCOMPARE(no->message, QStringLiteral("The file does not exist. Do you want to remove it from the list?"));
        QCOMPARE(model()->rowCount(), 2);
        // The missing file is not handed to the player.
        QVERIFY(!mediaPlayer() || mediaPlayer()->file() != gone);

        openContextMenu(1);
        auto yes = batchtest::answerNextBox(2);
        // Show the File on a missing file also asks about removal. Yes takes the file off the list
        // and opens nothing.
        action(menu, "Show the File")->trigger();
        menu->hide();
        QCOMPARE(yes->answered, 1);
        QCOMPARE(visiblePaths(), QStringList{present});
        QCOMPARE(m_urls.urls.size(), 1);

        // With no file manager and nothing that opens folders, the user is told so.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        openContextMenu(0);
        auto told = batchtest::answerNextBox(1);
        action(menu, "Show the File")->trigger();
        menu->hide();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        QCOMPARE(told->answered, 1);
        QCOMPARE(told->message, QStringLiteral("No file manager could be started to show the file."));
        QCOMPARE(m_urls.urls.size(), 1);

        // Below the last row there is no menu to show.
        menu->hide();
        // A point just above the bottom of the viewport, below both rows, has no row under it.
        emit table()->customContextMenuRequested(QPoint(5, table()->viewport()->height() - 2));
        QVERIFY(!menu->isVisible());
    }

    void doubleClickPlaysAndRemovalStopsIt()
    {
        const QString first = copy("first.mp3");
        const QString second = copy("second.ogg", "sample.ogg");
        list({makeItem(first), makeItem(second)});
        const QRect rect = table()->visualRect(model()->index(1, 1));
        // A click and then a double click on row 1 plays the ogg copy.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QVERIFY(mediaPlayer());
        QCOMPARE(mediaPlayer()->file(), second);

        // Taking the played file off the list stops it and loads the current row's file.
        selectRows({1});
        auto yes = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(yes->answered, 1);
        QCOMPARE(mediaPlayer()->state(), MediaPlayer::StoppedState);
        // The player's source moves to first, the file of the row now current.
        QCOMPARE(player()->source(), first);
    }

    void renameAfterTitle()
    {
        const QString folder = m_dir->path() + "/Music/a";
        // The titles are a plain one, one with ".." and slashes, an empty one, one equal to its
        // file name, and one on the row under the mouse.
        const QList<ID3TagItem> items = {makeItem(copy("Music/a/01.mp3"), "Intro"),
                                         makeItem(copy("Music/a/02.mp3"), "../../AC/DC"),
                                         makeItem(copy("Music/a/03.mp3"), ""), makeItem(copy("Music/a/04.mp3"), "04"),
                                         makeItem(copy("Music/a/05.mp3"), "Outro")};
        list(items);
        // Rows 0 to 3 are selected, and the menu is opened on row 4, which is not selected.
        selectRows({0, 1, 2, 3});

        batchtest::ProgressWatcher watcher;
        QSignalSpy renamed(manager(), &ID3TagManager::itemFileNameChanged);
        // The list hears of a rename after the box has shown it; the last answer's box is
        // closing by then and only the watcher sees it.
        QStringList shownAtRename;
        QObject context;
        connect(manager(), &ID3TagManager::itemFileNameChanged, &context, [&shownAtRename] {
            if (TMessageBox *box = batchtest::visibleBox(TMessageBox::Progress))
                shownAtRename << batchtest::messageOf(box);
        });
        QMenu *menu = openContextMenu(4);
        action(menu, "File Named by Title")->trigger();
        menu->hide();
        // Two renames happen, for Intro and for the made-safe title. The empty title and "04",
        // already 04.mp3, give none.
        QVERIFY(batchtest::waitForCount(renamed, 2));
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));

        // Titles only ever name a file in the same folder; a title that gives no new name
        // leaves its file alone, and the row under the mouse is not part of it.
        const QString safe = TagNamePattern::safeFileName("../../AC/DC") + ".mp3";
        // However safeFileName turns the title, the result has no slash and no leading dot, so the
        // file stays in its folder.
        QVERIFY(!safe.contains('/') && !safe.startsWith('.'));
        QStringList expected = {"03.mp3", "04.mp3", "05.mp3", "Intro.mp3", safe};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
        // Renamed rows keep their places in the list.
        QCOMPARE(visiblePaths(), (QStringList{folder + "/Intro.mp3", folder + "/" + safe, items.at(2).filePath,
                                              items.at(3).filePath, items.at(4).filePath}));
        // Only the first rename is seen while its box is showing.
        QCOMPARE(shownAtRename, QStringList{"[OK] Intro.mp3"});
        QCOMPARE(watcher.messages.last(), "[OK] " + safe);
        // The final count reads 2/2, counting the two files that got a new name.
        QCOMPARE(watcher.counts.last(), QStringLiteral("2/2"));
        // The rename also sends the usage event Rate/NamedByTitle.
        QTRY_VERIFY(functionEvents().contains(QStringLiteral("Rate/NamedByTitle")));
    }

    void batchDialogsAreKept()
    {
        list({makeItem(copy("a.mp3"), "A"), makeItem(copy("b.mp3"), "B"), makeItem(copy("c.mp3"), "C")});
        // Opening Duplicate twice shows the same dialog object both times, and it has no parent.
        auto duplicates = closeNextDialogs<DuplicateDialog>(2);
        emit toolbar()->requested(QStringLiteral("Duplicate"));
        emit toolbar()->requested(QStringLiteral("Duplicate"));
        QCOMPARE(duplicates->size(), 2);
        QCOMPARE(duplicates->at(0), duplicates->at(1));
        QVERIFY(!duplicates->at(0)->parent());

        auto manage = closeNextDialogs<ManageFilesDialog>(2);
        emit toolbar()->requested(QStringLiteral("ManageTags"));
        emit toolbar()->requested(QStringLiteral("ManageTags"));
        QCOMPARE(manage->size(), 2);
        // Manage Tags likewise reuses one dialog.
        QCOMPARE(manage->at(0), manage->at(1));

        // Rename by tags: the selection with the current row among it.
        selectRows({0, 2});
        auto named = closeNextDialogs<NamedByTagsDialog>(1);
        emit toolbar()->requested(QStringLiteral("NamedByTags"));
        QCOMPARE(named->size(), 1);

        // A current row outside a multiple selection opens nothing; no current row asks for one.
        table()->selectionModel()->setCurrentIndex(model()->index(1, 0), QItemSelectionModel::NoUpdate);
        auto none = closeNextDialogs<NamedByTagsDialog>(1);
        emit toolbar()->requested(QStringLiteral("NamedByTags"));
        QTest::qWait(100);
        QCOMPARE(none->size(), 0);
        table()->selectionModel()->clear();
        auto ok = batchtest::answerNextBox(1);
        // With nothing selected, a message box asks for a selection.
        emit toolbar()->requested(QStringLiteral("NamedByTags"));
        QCOMPARE(ok->message, QStringLiteral("Please select at least one file."));
        QTest::qWait(100);
        QCOMPARE(none->size(), 0);

        // Each request of the three commands sends one Rate event, including the NamedByTags
        // requests that opened no dialog.
        const QStringList expected = {"Rate/Duplicate",   "Rate/Duplicate",   "Rate/ManageFiles", "Rate/ManageFiles",
                                      "Rate/NamedByTags", "Rate/NamedByTags", "Rate/NamedByTags"};
        // The events reach the server asynchronously, so up to 10 seconds are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(functionEvents(), expected, 10000);
    }
};

QTEST_MAIN(TestTagFileArea)
#include "tst_tagfilearea.moc"
