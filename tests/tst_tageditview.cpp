/*
 * Qt Test suite for the tag editing view, which sets the file list and the tag form side by side
 * and carries selection, edits, saves, undo and renames between them. Each test gets a new view
 * shown at 1100×700 and a new temporary folder. Cleanup waits for the shared tag manager to go
 * idle before it deletes the view, so work still running for one test does not reach a deleted
 * view. The parts are found by child lookup each time they are needed. listCopies loads real
 * fixture copies through the manager and hands its displayed model to the view. The tests then
 * type into the form and check the status column, the Title cells and the titles read back from
 * the files.
 */
#include "batchtesthelpers.h"
#include "formtesthelpers.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"
#include "ui/tageditview.h"
#include "ui/tagfilearea.h"
#include "ui/tagfileareaproxymodel.h"
#include "ui/tagfileareatoolbar.h"
#include "ui/tagworkarea.h"
#include "viewtestsupport.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttableview.h"
#include "widgets/uihelper.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Model = TagFileAreaProxyModel;

// The tag manager is a single shared instance, so anything left in it carries from one test into
// the next.
ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

// Reads the title straight from the file, apart from the manager, so a test can tell a saved title
// from one held only in memory. A file that cannot be opened gives a marker text.
QString titleOnDisk(const QString &path)
{
    kst::ID3TagFileRef ref(path);
    return ref.isOpen() ? ref.title() : QStringLiteral("<unreadable>");
}

} // namespace

class TestTagEditView : public QObject
{
    Q_OBJECT

private:
    HttpTestServer m_collect;
    std::unique_ptr<QTemporaryDir> m_dir;
    TagEditView *m_view = nullptr;

    // Found by type under the view on every call, so no pointer is kept past the view's deletion
    // in cleanup.
    TagFileArea *fileArea() const { return m_view->findChild<TagFileArea *>(); }
    TagWorkArea *workArea() const { return m_view->findChild<TagWorkArea *>(); }
    TTableView *table() const { return fileArea()->findChild<TTableView *>(); }
    Model *model() const { return qobject_cast<Model *>(table()->model()); }
    TagFileAreaToolbar *toolbar() const { return fileArea()->findChild<TagFileAreaToolbar *>(); }

    // The form's Title field and its buttons are found by their visible label text, so changing a
    // label breaks these lookups.
    QLineEdit *titleEdit() const { return formtest::lineEditOf(workArea(), QStringLiteral("Title")); }
    TPushButton *formButton(const QString &text) const { return formtest::buttonWithText(workArea(), text); }

    // Scans the visible rows for the path and returns the save-state number that the status column
    // gives as its decoration. -100 stands for a path with no visible row.
    int statusOf(const QString &path) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->filePathAt(row) == path)
                return model()->index(row, Model::StatusColumn).data(Qt::DecorationRole).toInt();
        }
        return -100;
    }

    // Works like statusOf but reads the Title column's display text, with a marker text for a path
    // that is not shown.
    QString titleCellOf(const QString &path) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->filePathAt(row) == path)
                return model()->index(row, Model::TitleColumn).data().toString();
        }
        return QStringLiteral("<no row>");
    }

    // Reads real copies of the fixtures into the tag manager and lists them as the home view
    // hands them over.
    QStringList listCopies(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << testsupport::copyFixture("sample.mp3", m_dir->path(), QStringLiteral("%1.mp3").arg(i));
        // The spy is made before open, so no readFinished sent early is missed. One signal per
        // file is awaited.
        QSignalSpy read(manager(), &ID3TagManager::readFinished);
        manager()->open(paths);
        // A timeout returns an empty list, which the callers that check the size report as a
        // failure.
        if (!batchtest::waitForCount(read, count))
            return {};
        // The reads have finished, but the manager may still be busy; waiting for idle lets its
        // displayed model settle before the view is handed it.
        manager()->waitForIdle();
        // Mode 0 is used here, and it leaves the last file current, as selectionDrivesTheForm
        // checks.
        m_view->addMusicFiles(*manager()->displayedDataModel(), 0);
        return paths;
    }

    void selectRow(int row) { table()->selectRow(row); }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // ID3TagItem is registered with Qt's meta-type system so it can pass through signals and
        // spies.
        ID3TagItem::registerMetaType();
        // Usage events go to the local test server m_collect.
        QVERIFY(viewtestsupport::collectUsageEvents(m_collect, 5));
    }

    void init()
    {
        // Each test gets its own temporary folder, which is removed with its copies when m_dir is
        // reset in cleanup.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_view = new TagEditView;
        // The view must be shown and exposed before widget and column widths take their real
        // values.
        QVERIFY(viewtestsupport::showExposed(m_view, 1100, 700));
    }

    void cleanup()
    {
        // Saves and renames may still be running. Waiting for idle, then letting queued events run
        // for 20 ms, keeps them from reaching a view that is about to be deleted.
        manager()->waitForIdle();
        QTest::qWait(20);
        delete m_view;
        m_view = nullptr;
        batchtest::clearLists();
        // The folder and its copies go last, after the view and the lists no longer refer to them.
        m_dir.reset();
    }

    // A window larger than the design gives the list's Title, Artist and Album columns and the
    // form's fields more room; at the design size the widths are the design's, and a column
    // the user sized keeps its width.
    void roomToWork()
    {
        // The editing screen of the design-size window, inside its border and below its title bar.
        const QSize design(Uihelper::scaledX(986), Uihelper::scaledY(558));
        // These three columns share any extra width equally.
        const QList<int> grows{Model::TitleColumn, Model::ArtistColumn, Model::AlbumColumn};
        QHeaderView *header = table()->horizontalHeader();
        m_view->resize(design);
        // processEvents lets the resize and the header's relayout run before any size is read.
        QCoreApplication::processEvents();
        for (int column : grows)
            QCOMPARE(header->sectionSize(column), Uihelper::scaledX(80));
        // File Name keeps its design width at both sizes.
        QCOMPARE(header->sectionSize(Model::FileNameColumn), Uihelper::scaledX(175));
        const int fieldAtDesign = titleEdit()->width();

        // This larger size only has to make Title grow by at least 50 pixels and the form's field
        // by at least 60.
        m_view->resize(1398, 860);
        QCoreApplication::processEvents();
        const int grown = header->sectionSize(Model::TitleColumn);
        QVERIFY2(grown >= Uihelper::scaledX(80) + 50, qPrintable(QString::number(grown)));
        for (int column : grows)
            QCOMPARE(header->sectionSize(column), grown);
        QCOMPARE(header->sectionSize(Model::FileNameColumn), Uihelper::scaledX(175));
        // Genre still takes what is left, so the row ends at the view's edge.
        QCOMPARE(header->length(), table()->viewport()->width());
        QVERIFY2(titleEdit()->width() >= fieldAtDesign + 60,
                 qPrintable(QStringLiteral("%1 -> %2").arg(fieldAtDesign).arg(titleEdit()->width())));

        // Shrinking back gives the exact design widths again, so the growth does not stick.
        m_view->resize(design);
        QCoreApplication::processEvents();
        QCOMPARE(header->sectionSize(Model::TitleColumn), Uihelper::scaledX(80));
        QCOMPARE(titleEdit()->width(), fieldAtDesign);

        // The user drags a column's edge: from then on the widths stay as the user left them.
        m_view->resize(1398, 860);
        QCoreApplication::processEvents();
        // The columns stay Interactive so the user can drag them. resizeSection here acts as the
        // user's drag.
        QCOMPARE(header->sectionResizeMode(Model::ArtistColumn), QHeaderView::Interactive);
        header->resizeSection(Model::ArtistColumn, 150);
        const int title = header->sectionSize(Model::TitleColumn);
        // After the user's change, a later window resize leaves both the dragged Artist column and
        // the undragged Title column as they were.
        m_view->resize(1200, 800);
        QCoreApplication::processEvents();
        QCOMPARE(header->sectionSize(Model::ArtistColumn), 150);
        QCOMPARE(header->sectionSize(Model::TitleColumn), title);
    }

    void twoSides()
    {
        // The layout holds the list, a 1-pixel divider and the form. Their stretches of 100 and 67
        // give the list about 100/167 ≈ 60% of the width left after the divider.
        auto *layout = qobject_cast<QHBoxLayout *>(m_view->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), fileArea());
        QCOMPARE(layout->itemAt(2)->widget(), workArea());
        QCOMPARE(layout->stretch(0), 100);
        QCOMPARE(layout->stretch(2), 67);
        QWidget *divider = layout->itemAt(1)->widget();
        QCOMPARE(divider->width(), 1);
        QCOMPARE(divider->palette().color(QPalette::Window), QColor(215, 215, 215));
        // With no margins or spacing, the divider alone separates the two sides.
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
    }

    void selectionDrivesTheForm()
    {
        const QStringList paths = listCopies(3);
        QCOMPARE(paths.size(), 3);
        // The last added file is current, and the form shows it.
        QCOMPARE(workArea()->currentFilePath(), paths.last());
        // Selecting a row switches the form to that file.
        selectRow(0);
        QCOMPARE(workArea()->currentFilePath(), paths.first());
        // A file that has not been edited shows NoState.
        QCOMPARE(statusOf(paths.first()), int(ID3TagItem::NoState));
    }

    void statusFollowsEditSaveAndUndo()
    {
        const QStringList paths = listCopies(2);
        selectRow(0);
        const QString path = paths.first();

        // Typing marks the row Unsaved at once, and the list's Title cell shows the typed text
        // before anything is saved. The other row stays NoState.
        QTest::keyClicks(titleEdit(), QStringLiteral("New"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        QCOMPARE(titleCellOf(path), QStringLiteral("New"));
        QCOMPARE(statusOf(paths.last()), int(ID3TagItem::NoState));

        // The spy is set before the click so that a save which finishes quickly is still counted.
        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        formButton(QStringLiteral("Save"))->click();
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        // The file itself now carries the new title.
        QCOMPARE(titleOnDisk(path), QStringLiteral("New"));

        // Appending "er" after the save gives "Newer".
        QTest::keyClicks(titleEdit(), QStringLiteral("er"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        QCOMPARE(titleCellOf(path), QStringLiteral("Newer"));
        // Undo goes back to the saved "New", not to the title first read, marks the row Saved
        // again and leaves the file as it was.
        formButton(QStringLiteral("Undo"))->click();
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        QCOMPARE(titleCellOf(path), QStringLiteral("New"));
        QCOMPARE(titleEdit()->text(), QStringLiteral("New"));
        QCOMPARE(titleOnDisk(path), QStringLiteral("New"));
    }

    // "File Named by Title" renames the file in the form: the form goes on editing it under
    // its new name, and the edit is marked, saved and undone.
    void renameByTitleKeepsTheForm()
    {
        const QStringList paths = listCopies(1);
        QCOMPARE(paths.size(), 1);
        selectRow(0);
        QTest::keyClicks(titleEdit(), QStringLiteral("Named"));
        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        formButton(QStringLiteral("Save"))->click();
        QVERIFY(batchtest::waitForCount(finished, 1));

        QSignalSpy renamed(manager(), &ID3TagManager::itemFileNameChanged);
        // The context menu is opened by sending the table's request at the centre of row 0, column
        // 1, as a right click there would.
        emit table()->customContextMenuRequested(table()->visualRect(model()->index(0, 1)).center());
        auto *menu = fileArea()->findChild<QMenu *>();
        QVERIFY(menu);
        // The entry is found by its text. If the text changes, nothing is triggered and the wait
        // below times out.
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("File Named by Title"))
                action->trigger();
        }
        menu->hide();
        // The rename is awaited through the manager's signal; its second argument is the new path.
        QVERIFY(batchtest::waitForCount(renamed, 1));
        // The saved title "Named" gives Named.mp3 in the same folder.
        const QString path = m_dir->filePath(QStringLiteral("Named.mp3"));
        QCOMPARE(renamed.first().at(1).toString(), path);
        QCOMPARE(workArea()->currentFilePath(), path);

        // Edits after the rename are keyed by the new path, in both the status column and the
        // Title cell.
        QTest::keyClicks(titleEdit(), QStringLiteral(" again"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        QCOMPARE(titleCellOf(path), QStringLiteral("Named again"));
        // The earlier save's signal is cleared so that the wait counts only this save.
        finished.clear();
        formButton(QStringLiteral("Save"))->click();
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        QCOMPARE(titleOnDisk(path), QStringLiteral("Named again"));

        QTest::keyClicks(titleEdit(), QStringLiteral("!"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        formButton(QStringLiteral("Undo"))->click();
        QCOMPARE(titleEdit()->text(), QStringLiteral("Named again"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        // The rename's progress box must be closed before cleanup deletes the view.
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }

    void listCommandsReachTheForm()
    {
        const QStringList paths = listCopies(2);
        // Each row gets its own unsaved title: T0 and T1.
        for (int row = 0; row < 2; ++row) {
            selectRow(row);
            QTest::keyClicks(titleEdit(), QStringLiteral("T%1").arg(row));
        }

        // "Clear All Tags" answered "No" changes nothing.
        auto no = batchtest::answerNextBox(1);
        // The helper answers the next box with button 1, which the comments here treat as No;
        // button 2 is Yes.
        emit toolbar()->requested(QStringLiteral("ClearAllTags"));
        QCOMPARE(no->answered, 1);
        QCOMPARE(no->message, QStringLiteral("Are you sure you to clear the tags of all songs?"));
        QCOMPARE(titleCellOf(paths.at(0)), QStringLiteral("T0"));
        QCOMPARE(titleCellOf(paths.at(1)), QStringLiteral("T1"));

        // SaveAll writes both unsaved rows to disk and marks them both Saved.
        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        emit toolbar()->requested(QStringLiteral("SaveAll"));
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(titleOnDisk(paths.at(0)), QStringLiteral("T0"));
        QCOMPARE(titleOnDisk(paths.at(1)), QStringLiteral("T1"));
        QCOMPARE(statusOf(paths.at(0)), int(ID3TagItem::Saved));
        QCOMPARE(statusOf(paths.at(1)), int(ID3TagItem::Saved));

        // After a new unsaved edit on row 1, a confirmed UndoAll brings both the cell and the form
        // back to the saved T1.
        selectRow(1);
        QTest::keyClicks(titleEdit(), QStringLiteral("x"));
        auto yes = batchtest::answerNextBox(2);
        emit toolbar()->requested(QStringLiteral("UndoAll"));
        QCOMPARE(yes->answered, 1);
        QCOMPARE(titleCellOf(paths.at(1)), QStringLiteral("T1"));
        QCOMPARE(titleEdit()->text(), QStringLiteral("T1"));
    }

    void saveAllThroughTheView()
    {
        const QStringList paths = listCopies(2);
        selectRow(1);
        QTest::keyClicks(titleEdit(), QStringLiteral("Both"));
        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        // Calling the view's saveAll directly writes only the edited file.
        m_view->saveAll();
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(titleOnDisk(paths.at(1)), QStringLiteral("Both"));
        // Row 0 was never edited, so its file keeps the fixture's empty title.
        QVERIFY(titleOnDisk(paths.at(0)).isEmpty());
    }

    void emptyListEmptiesTheForm()
    {
        const QStringList paths = listCopies(3);
        // A confirmed Delete with every row selected empties the list, and the form is left with
        // no file and an empty Title.
        table()->selectAll();
        auto yes = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(yes->answered, 1);
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(workArea()->currentFilePath().isEmpty());
        QVERIFY(titleEdit()->text().isEmpty());
        // The page stays; the files are untouched on disk.
        QVERIFY(m_view->isVisible());
        // Removal only takes files off the list; the files stay on disk.
        for (const QString &path : paths)
            QVERIFY(QFile::exists(path));
    }

    void dropsAreRelayed()
    {
        QSignalSpy dropped(m_view, &TagEditView::dropChanged);
        // Of a FLAC file and a text file dropped on the table, the view passes on only the FLAC.
        // Both paths are new to the empty list.
        emit table()->dropChanged({m_dir->path() + "/x.flac", m_dir->path() + "/notes.txt"});
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().first().toStringList(), QStringList{m_dir->path() + "/x.flac"});
    }

    void addModesReachTheList()
    {
        // The items are put into the manager first, then handed to the view.
        const QList<ID3TagItem> items = {batchtest::item("/m/a.mp3"), batchtest::item("/m/b.mp3")};
        for (const ID3TagItem &item : items)
            manager()->appendItem(item);
        // In mode 1 the first listed file becomes current, whereas listCopies' mode 0 leaves the
        // last one current.
        m_view->addMusicFiles(items, 1);
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(workArea()->currentFilePath(), QStringLiteral("/m/a.mp3"));
    }
};

QTEST_MAIN(TestTagEditView)
#include "tst_tageditview.moc"
