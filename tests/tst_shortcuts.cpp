// The editing screen's keys: Ctrl+S saves the file in the form, Ctrl+Shift+S saves every
// changed file, Ctrl+F goes to the search field and Delete removes the selected rows. Each is
// named in the tooltip of the control it stands for.
#include "base/utils.h"
#include "batchtesthelpers.h"
#include "formtesthelpers.h"
#include "model/musicfilerecords.h"
#include "testsupport.h"
#include "ui/buttonmix.h"
#include "ui/mainwindow.h"
#include "ui/tagfileareatoolbar.h"
#include "ui/tagworkarea.h"
#include "widgets/tmixedit.h"
#include "widgets/ttableview.h"
#include "widgets/uihelper.h"

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

using batchtest::displayed;

// Returns a pointer into the manager's original-data model, the saved state the tests compare
// against, or nullptr when findItem gives a negative index.
ID3TagItem *original(const QString &path)
{
    const int index = manager()->findItem(path);
    return index < 0 ? nullptr : &(*manager()->originalDataModel())[index];
}

} // namespace

// Each test starts from three fresh copies of the mp3, flac and ogg fixtures, written to the file
// records before a new main window is built, so the window always lists exactly those three rows.
class TestShortcuts : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run; init copies the fixtures into it again before every
    // test.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    // Filled in fixture order; the tests rely on row i of the table showing m_paths.at(i), as the
    // form check in the Ctrl+S test confirms for row 1.
    QStringList m_paths;

    TTableView *table() const { return m_window->findChild<TTableView *>(); }

    QLineEdit *titleEdit() const
    {
        // The line edit the work-area form labels "Title", where the Ctrl+S test types.
        return formtest::lineEditOf(m_window->findChild<TagWorkArea *>(), QStringLiteral("Title"));
    }

    QLineEdit *searchEdit() const
    {
        // Goes through the toolbar's TMixEdit to the QLineEdit inside it, the widget that actually
        // takes focus and keystrokes; the first match is taken at each level.
        return m_window->findChild<TagFileAreaToolbar *>()->findChild<TMixEdit *>()->findChild<QLineEdit *>();
    }

    // Edits the displayed copy of path as the form does: in place, then tells the list.
    static void edit(const QString &path, const QString &title)
    {
        // Setting modified and Unsaved together is what makes a file count as changed for save-all
        // and for the prompt on closing; setItem with false then hands the edited copy back to the
        // manager.
        ID3TagItem *item = displayed(path);
        item->title = title;
        item->modified = true;
        item->saveState = ID3TagItem::Unsaved;
        manager()->setItem(*item, false);
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QSettings().setValue(QStringLiteral("firstLaunch"), true);
        // Points the session bus at a path that does not exist, so the window cannot reach a real
        // session bus during the tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        m_paths.clear();
        QList<ID3TagItem> items;
        for (const char *name : {"sample.mp3", "sample.flac", "sample.ogg"}) {
            const QString path = testsupport::copyFixture(QString::fromLatin1(name), m_dir.path());
            QVERIFY(!path.isEmpty());
            m_paths << path;
            items << batchtest::item(path);
        }
        // The records must exist before the window is constructed, so start() picks up these three
        // files; the row count check below confirms it.
        QVERIFY(MusicFileRecords::write(utils::getMusicFileRecordsPath(), items));
        m_window = std::make_unique<MainWindow>();
        m_window->start();
        m_window->activateWindow();
        // Shortcuts are only delivered to the active window, so key clicks before this could be
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(table()->model()->rowCount(), 3);
    }

    void cleanup()
    {
        // Nothing is left modified, so closing asks nothing.
        for (const QString &path : qAsConst(m_paths)) {
            if (ID3TagItem *item = displayed(path))
                item->modified = false;
        }
        m_window.reset();
        // Order matters: the window goes first, then the lists are emptied and pending manager
        // work finishes before the records file is removed for the next init.
        batchtest::clearLists();
        manager()->waitForIdle();
        QFile::remove(utils::getMusicFileRecordsPath());
    }

    // Row 1 is in the form while row 0 is changed but not shown; Ctrl+S must save only the form's
    // file with the typed text and leave row 0 modified.
    void ctrlSSavesTheFileInTheForm()
    {
        table()->selectRow(1);
        QTRY_COMPARE(m_window->findChild<TagWorkArea *>()->currentFilePath(), m_paths.at(1));
        edit(m_paths.at(0), QStringLiteral("Not this one"));
        QLineEdit *title = titleEdit();
        title->setFocus();
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClicks(title, QStringLiteral("Typed"));
        QSignalSpy saved(manager(), &ID3TagManager::saveFinished);
        // From the edit the user is typing in: the key is the window's, not the field's.
        QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(batchtest::waitForCount(saved, 1));
        // Waiting a little longer and then requiring exactly one signal proves no second save,
        // e.g. of row 0, follows.
        QTest::qWait(100);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(0).value<ID3TagItem>().filePath, m_paths.at(1));
        QVERIFY(saved.first().at(1).toBool());
        QVERIFY(original(m_paths.at(1))->title.endsWith(QLatin1String("Typed")));
        QVERIFY(displayed(m_paths.at(0))->modified);
    }

    // Two files are changed outside the form; Ctrl+Shift+S from the table must save both, write
    // the new titles to the originals and clear both modified flags.
    void ctrlShiftSSavesAll()
    {
        edit(m_paths.at(0), QStringLiteral("First"));
        edit(m_paths.at(2), QStringLiteral("Third"));
        QSignalSpy saved(manager(), &ID3TagManager::saveFinished);
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(batchtest::waitForCount(saved, 2));
        // Waits until the manager has no work left, so the checks below see the finished saves.
        manager()->waitForIdle();
        QCOMPARE(original(m_paths.at(0))->title, QStringLiteral("First"));
        QCOMPARE(original(m_paths.at(2))->title, QStringLiteral("Third"));
        QVERIFY(!displayed(m_paths.at(0))->modified);
        QVERIFY(!displayed(m_paths.at(2))->modified);
    }

    void ctrlFGoesToTheSearch()
    {
        QLineEdit *search = searchEdit();
        QTest::keyClicks(search, QStringLiteral("sample"));
        table()->setFocus();
        QVERIFY(!search->hasFocus());
        QTest::keyClick(table(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasFocus());
        // What was searched for is selected, so typing replaces it.
        QCOMPARE(search->selectedText(), QStringLiteral("sample"));
    }

    // Rows 0 and 2 are selected together; one confirmation box is answered by answerNextBox, and
    // only the file in row 1 may remain in the original-data model.
    void deleteRemovesTheSelectedRows()
    {
        table()->setFocus();
        QItemSelectionModel *selection = table()->selectionModel();
        selection->clearSelection();
        for (int row : {0, 2})
            selection->select(table()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const auto answer = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(answer->answered, 1);
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), QStringList{m_paths.at(1)});
    }

    // The native text is compared rather than a fixed string, and the two equality checks pin it
    // to "Ctrl+S" and "Ctrl+F" on this platform; on failure every toolbar tooltip is printed
    // joined with '|'.
    void tooltipsNameTheKeys()
    {
        const auto native = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
        auto *area = m_window->findChild<TagWorkArea *>();
        auto *mix = m_window->findChild<ButtonMix *>();
        QVERIFY(formtest::buttonWithText(area, QStringLiteral("Save"))->toolTip().contains(native(QKeySequence::Save)));
        QVERIFY(mix->saveAllButton()->toolTip().contains(QStringLiteral("Ctrl+Shift+S")));
        QVERIFY(m_window->findChild<TagFileAreaToolbar *>()->findChild<TMixEdit *>()->toolTip().contains(
            native(QKeySequence::Find)));
        QVERIFY(native(QKeySequence::Save) == QStringLiteral("Ctrl+S"));
        QVERIFY(native(QKeySequence::Find) == QStringLiteral("Ctrl+F"));
        QStringList tips;
        for (const TPushButton *button : m_window->findChild<TagFileAreaToolbar *>()->findChildren<TPushButton *>())
            tips << button->toolTip();
        QVERIFY2(!tips.filter(QStringLiteral("(Del)")).isEmpty(), qPrintable(tips.join(QLatin1Char('|'))));
        QVERIFY2(!tips.filter(QStringLiteral("(Ctrl+O)")).isEmpty(), qPrintable(tips.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
