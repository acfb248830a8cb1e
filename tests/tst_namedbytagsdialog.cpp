/*
 * Drives NamedByTagsDialog through its child widgets, found by object name, to check the pattern
 * editor, its preview line and the batch rename and copy runs it starts. Helpers in the anonymous
 * namespace read the format list model and the preview text, and rebuild the pattern by removing
 * every row and then adding elements through their checkable element buttons. Tests that touch
 * disk copy fixtures into a QTemporaryDir, register the items with the ID3TagManager singleton,
 * press the dialog button with id 2 and wait on FileHelper signals before checking files and
 * manager state. init clears the shared lists and recorded URLs before each test, so the order of
 * tests does not matter.
 */
#include "batchtesthelpers.h"
#include "model/filehelper.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/namedbytagsdialog.h"
#include "widgets/tlineedit.h"

#include <QDesktopServices>
#include <QDir>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Item data role that marks separator rows: a separator row holds its text under it and an element
// row holds nothing, as defaultPatternPreview checks.
constexpr int kSeparatorRole = Qt::UserRole + 100;

// Assumes the dialog has a "formatView" list whose model is a QStandardItemModel; each call looks
// it up again.
QStandardItemModel *formatModel(NamedByTagsDialog &dialog)
{
    return qobject_cast<QStandardItemModel *>(dialog.findChild<QListView *>(QStringLiteral("formatView"))->model());
}

// Returns the display text of every row in order, elements and separators alike, so expected lists
// alternate between element names and separators.
QStringList formatTexts(NamedByTagsDialog &dialog)
{
    QStringList texts;
    QStandardItemModel *model = formatModel(dialog);
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->item(row)->text();
    return texts;
}

// The preview shows the full target name, extension included, for the item chosen by loadData's
// index.
QString preview(NamedByTagsDialog &dialog)
{
    return dialog.findChild<QTextBrowser *>(QStringLiteral("previewText"))->toPlainText();
}

// If the button is missing, QVERIFY2 records the failure and returns from this helper without
// clicking; the calling test goes on.
void clickChild(NamedByTagsDialog &dialog, const QString &name)
{
    auto *button = dialog.findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    button->click();
}

// Matches buttons on their "element" dynamic property rather than on their text, and returns null
// when no button carries that element.
TPushButton *elementButton(NamedByTagsDialog &dialog, const QString &element)
{
    const auto buttons = dialog.findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        if (button->property("element").toString() == element)
            return button;
    }
    return nullptr;
}

// Leaves only the named elements in the pattern, joined by "_".
void setPattern(NamedByTagsDialog &dialog, const QStringList &elements)
{
    auto *view = dialog.findChild<QListView *>(QStringLiteral("formatView"));
    // The model is looked up again on each pass and row 0 is always the one removed, so the loop
    // ends only once the list is empty.
    while (formatModel(dialog)->rowCount() > 0) {
        view->setCurrentIndex(formatModel(dialog)->index(0, 0));
        clickChild(dialog, QStringLiteral("removeButton"));
    }
    // Clicking an element button checks it; the add button then appends the checked element, with
    // the dialog inserting the separators.
    for (const QString &element : elements) {
        elementButton(dialog, element)->click();
        clickChild(dialog, QStringLiteral("addButton"));
    }
}

// The default track "1" and album "X" give names of the form "1_<title>_X" under the default
// pattern, which the rename tests build their expected paths from.
ID3TagItem taggedItem(const QString &path, const QString &title, const QString &track = QStringLiteral("1"),
                      const QString &album = QStringLiteral("X"))
{
    ID3TagItem item = batchtest::item(path);
    item.title = title;
    item.track = track;
    item.album = album;
    return item;
}

} // namespace

// Shares one ID3TagManager singleton across all tests, so each test that adds items relies on init
// to start from empty lists.
class TestNamedByTagsDialog : public QObject
{
    Q_OBJECT

private:
    testsupport::UrlRecorder m_catcher; // the folders the dialog asks the desktop to reveal

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Revealing a folder must reach neither a real file manager nor a browser.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
        // Routes every QDesktopServices request for a "file" URL to m_catcher's "open" slot, so
        // the folder a copy run reveals is recorded instead of opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    }

    void init()
    {
        batchtest::clearLists();
        m_catcher.urls.clear();
    }

    // A new dialog starts with the five-row default pattern; only the separator rows are editable.
    void defaultPatternPreview()
    {
        NamedByTagsDialog dialog;
        QCOMPARE(formatTexts(dialog), QStringList({"Track Number", "_", "Title", "_", "Album"}));
        QStandardItemModel *model = formatModel(dialog);
        QCOMPARE(model->item(1)->data(kSeparatorRole).toString(), QStringLiteral("_"));
        QVERIFY(model->item(1)->isEditable());
        QVERIFY(!model->item(2)->data(kSeparatorRole).isValid());
        QVERIFY(!model->item(2)->isEditable());

        // Index 1 picks the second item for the preview: its track "3/12" contributes only "3",
        // and the extension comes from "x.mp3", giving "3_Song_Album.mp3".
        dialog.loadData({taggedItem(QStringLiteral("/m/other.mp3"), QStringLiteral("Other")),
                         taggedItem(QStringLiteral("/m/x.mp3"), QStringLiteral("Song"), QStringLiteral("3/12"),
                                    QStringLiteral("Album"))},
                        1);
        QCOMPARE(preview(dialog), QStringLiteral("3_Song_Album.mp3"));
    }

    // Removing an element also removes one separator next to it: rows 0 and 1 both drop "Track
    // Number" with its following "_", rows 3 and 4 both drop "Album" with its preceding "_", and
    // row 2 drops "Title" with one separator.
    void removeFromPattern_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first element") << 0 << QStringList({"Title", "_", "Album"});
        QTest::newRow("separator after the first") << 1 << QStringList({"Title", "_", "Album"});
        QTest::newRow("middle element") << 2 << QStringList({"Track Number", "_", "Album"});
        QTest::newRow("separator before the last") << 3 << QStringList({"Track Number", "_", "Album"});
        QTest::newRow("last element") << 4 << QStringList({"Track Number", "_", "Title"});
        // Row -1 gives an invalid index, so no row is current and removing changes nothing.
        QTest::newRow("no current row") << -1 << QStringList({"Track Number", "_", "Title", "_", "Album"});
    }

    void removeFromPattern()
    {
        QFETCH(int, current);
        QFETCH(QStringList, expected);
        NamedByTagsDialog dialog;
        auto *view = dialog.findChild<QListView *>(QStringLiteral("formatView"));
        // An index past the rows is invalid, which clears the current row; the -1 case uses that.
        view->setCurrentIndex(formatModel(dialog)->index(current, 0));
        clickChild(dialog, QStringLiteral("removeButton"));
        QCOMPARE(formatTexts(dialog), expected);
    }

    // With two elements, removing the first leaves "Title" alone with no stray separator, and
    // removing that leaves an empty model.
    void removeDownToOneAndNothing()
    {
        NamedByTagsDialog dialog;
        setPattern(dialog, {QStringLiteral("Track Number"), QStringLiteral("Title")});
        auto *view = dialog.findChild<QListView *>(QStringLiteral("formatView"));
        view->setCurrentIndex(formatModel(dialog)->index(0, 0));
        clickChild(dialog, QStringLiteral("removeButton"));
        QCOMPARE(formatTexts(dialog), QStringList({"Title"}));
        view->setCurrentIndex(formatModel(dialog)->index(0, 0));
        clickChild(dialog, QStringLiteral("removeButton"));
        QCOMPARE(formatTexts(dialog), QStringList());
    }

    void addElements()
    {
        NamedByTagsDialog dialog;
        dialog.loadData({taggedItem(QStringLiteral("/m/x.mp3"), QStringLiteral("Song"), QStringLiteral("3/12"),
                                    QStringLiteral("Album"))},
                        0);
        // Without a checked element the add button does nothing.
        clickChild(dialog, QStringLiteral("addButton"));
        // Five rows means the click without a checked element left the default pattern unchanged.
        QCOMPARE(formatTexts(dialog).size(), 5);

        // Track Total Count reads the part after the slash in "3/12", so the preview gains "_12".
        elementButton(dialog, QStringLiteral("Track Total Count"))->click();
        clickChild(dialog, QStringLiteral("addButton"));
        QCOMPARE(preview(dialog), QStringLiteral("3_Song_Album_12.mp3"));

        // A double click checks the button and adds its element.
        TPushButton *year = elementButton(dialog, QStringLiteral("Year"));
        // The single click checks Year first; the double click that follows must leave it checked
        // and add Year once.
        QTest::mouseClick(year, Qt::LeftButton);
        QTest::mouseDClick(year, Qt::LeftButton);
        QVERIFY(year->isChecked());
        // Each added element comes after a new "_" separator, so rows 5 to 8 hold two separator
        // and element pairs.
        QCOMPARE(formatTexts(dialog).mid(5), QStringList({"_", "Track Total Count", "_", "Year"}));
        // An item with no year set still contributes "0" to the name.
        QCOMPARE(preview(dialog), QStringLiteral("3_Song_Album_12_0.mp3"));
        // The new element is the current one.
        QCOMPARE(dialog.findChild<QListView *>(QStringLiteral("formatView"))->currentIndex().row(), 8);
    }

    void editedSeparators()
    {
        NamedByTagsDialog dialog;
        dialog.loadData({taggedItem(QStringLiteral("/m/x.mp3"), QStringLiteral("Song"), QStringLiteral("3/12"),
                                    QStringLiteral("Album"))},
                        0);
        QStandardItemModel *model = formatModel(dialog);
        // Rows 1 and 3 are the two default separators; editing their text changes what the preview
        // puts between the fields.
        model->setData(model->index(1, 0), QStringLiteral(" - "));
        model->setData(model->index(3, 0), QStringLiteral(" - "));
        QCOMPARE(preview(dialog), QStringLiteral("3 - Song - Album.mp3"));

        // A separator that reads like an element is still a separator.
        model->setData(model->index(3, 0), QStringLiteral("Title"));
        // The separator text "Title" is copied literally between "Song" and "Album" instead of
        // being read as the Title element.
        QCOMPARE(preview(dialog), QStringLiteral("3 - SongTitleAlbum.mp3"));

        auto *view = dialog.findChild<QListView *>(QStringLiteral("formatView"));
        // Row 4 is "Album"; removing it also takes the separator before it at row 3, the one
        // edited to "Title".
        view->setCurrentIndex(model->index(4, 0));
        clickChild(dialog, QStringLiteral("removeButton"));
        // The list is built with "Song" and then renamed to "Title", leaving {"Track Number", " -
        // ", "Title"}.
        QCOMPARE(formatTexts(dialog), QStringList({"Track Number", " - ", "Song"}).replaceInStrings("Song", "Title"));
        QCOMPARE(preview(dialog), QStringLiteral("3 - Song.mp3"));
    }

    // A year of 0 still shows "0", an empty title makes the preview fall back to the current file
    // name, "/" turns into "-", and "../x" ends as "-x".
    void previewOfEmptyAndUnsafeNames_data()
    {
        QTest::addColumn<QStringList>("pattern");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("year 0") << QStringList{"Year"} << "Song" << "0.mp3";
        QTest::newRow("empty field shows the current name") << QStringList{"Title"} << "" << "x.mp3";
        QTest::newRow("slash in a title") << QStringList{"Title"} << "a/b" << "a-b.mp3";
        QTest::newRow("climbing title") << QStringList{"Title"} << "../x" << "-x.mp3";
    }

    void previewOfEmptyAndUnsafeNames()
    {
        QFETCH(QStringList, pattern);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        NamedByTagsDialog dialog;
        // The pattern is set before loadData; track and album are empty, so only the one chosen
        // element decides the name.
        setPattern(dialog, pattern);
        dialog.loadData({taggedItem(QStringLiteral("/m/x.mp3"), title, QString(), QString())}, 0);
        QCOMPARE(preview(dialog), expected);
    }

    // The radio button's object name picks the scope; each expected entry is a file path relative
    // to the temporary folder, without ".mp3".
    void renameScopes_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QStringList>("renamed");
        QTest::newRow("selected files") << "selectedRadio" << QStringList{"a/one"};
        // Under "all music" every item registered with the manager is renamed, including files in
        // other folders and subfolders.
        QTest::newRow("all music") << "allRadio" << QStringList{"a/one", "a/two", "a/sub/three", "b/four", "A/five"};
        // Neither a subfolder nor a folder differing only in case is the same folder.
        QTest::newRow("same folder") << "sameFolderRadio" << QStringList{"a/one", "a/two"};
    }

    void renameScopes()
    {
        QFETCH(QString, radio);
        QFETCH(QStringList, renamed);
        QTemporaryDir dir;
        ID3TagManager *manager = ID3TagManager::instance();
        QList<ID3TagItem> loaded;
        // Fixtures go into several folders, and each title is the upper-cased base name, so
        // "a/one" is to become "a/1_ONE_X.mp3".
        for (const QString &name : QStringList{"a/one", "a/two", "a/sub/three", "b/four", "A/five"}) {
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), name + ".mp3");
            QVERIFY(!path.isEmpty());
            loaded << taggedItem(path, QFileInfo(name).fileName().toUpper());
            manager->appendItem(loaded.last());
        }

        NamedByTagsDialog dialog;
        dialog.findChild<QRadioButton *>(radio)->setChecked(true);
        // Only the first file is handed to the dialog; the wider scopes have to reach the others
        // through the manager.
        dialog.loadData({loaded.first()}, 0);
        // The dialog is shown so the test can check afterwards that finishing the run hid it.
        dialog.show();
        auto *helper = dialog.findChild<FileHelper *>();
        QSignalSpy finished(helper, &FileHelper::renameFinished);
        QSignalSpy lists(manager, &ID3TagManager::itemFileNameChanged);
        batchtest::buttonWithId(&dialog, 2)->click();
        // One renameFinished is expected per file in the scope.
        QVERIFY(batchtest::waitForCount(finished, renamed.size()));
        // The manager reports one file name change per renamed file, possibly after the rename
        // signals, hence the retrying compare.
        QTRY_COMPARE(lists.count(), renamed.size());
        QVERIFY(!dialog.isVisible());

        for (const ID3TagItem &item : loaded) {
            // Relative path with its four-character ".mp3" suffix cut off, matching the form of
            // the expected data rows.
            const QString relative = QDir(dir.path()).relativeFilePath(item.filePath).chopped(4);
            const QString expected = QFileInfo(item.filePath).path() + "/1_" + item.title + "_X.mp3";
            const bool shouldMove = renamed.contains(relative);
            QCOMPARE(QFile::exists(item.filePath), !shouldMove);
            QCOMPARE(QFile::exists(expected), shouldMove);
            // The manager must know each renamed file by its new path only, and each file left
            // alone by its old path only.
            QCOMPARE(manager->contains(expected), shouldMove);
            QCOMPARE(manager->contains(item.filePath), !shouldMove);
            if (shouldMove) {
                const int index = manager->findItem(expected);
                // The displayed model entry at the new path's index must also carry the new file
                // name.
                QCOMPARE(manager->displayedDataModel()->at(index).fileName, "1_" + item.title + "_X.mp3");
            }
        }
        // A fresh spy that stays silent for 200 ms shows no file outside the scope is renamed
        // late.
        QSignalSpy noMore(helper, &FileHelper::renameFinished);
        QVERIFY(!noMore.wait(200));
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }

    // Equal tags make equal names, so the second file needs a different name, and a file already
    // carrying its target name must stay as it is.
    void identicalTagsAndAlreadyNamed()
    {
        QTemporaryDir dir;
        ID3TagManager *manager = ID3TagManager::instance();
        // Two files that get the same name, and one that already has the name it would get.
        const QString first = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "first.mp3");
        const QString second = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "second.mp3");
        const QString named = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), "1_Done_X.flac");
        const QList<ID3TagItem> items{taggedItem(first, "Same"), taggedItem(second, "Same"), taggedItem(named, "Done")};
        for (const ID3TagItem &item : items)
            manager->appendItem(item);

        NamedByTagsDialog dialog;
        dialog.loadData(items, 0);
        QSignalSpy finished(dialog.findChild<FileHelper *>(), &FileHelper::renameFinished);
        batchtest::buttonWithId(&dialog, 2)->click();
        // Only the two "Same" files report a rename; the already named file yields no
        // renameFinished.
        QVERIFY(batchtest::waitForCount(finished, 2));
        // The second argument of renameFinished is the new path; the clash is settled by inserting
        // " - (1)" before the extension.
        QCOMPARE(finished.at(0).at(1).toString(), dir.path() + "/1_Same_X.mp3");
        QCOMPARE(finished.at(1).at(1).toString(), dir.path() + "/1_Same_X - (1).mp3");
        QTRY_VERIFY(manager->contains(dir.path() + "/1_Same_X - (1).mp3"));
        QVERIFY(QFile::exists(named));
        QVERIFY(manager->contains(named));
        // The already named file is neither renamed onto itself nor given a numbered copy, so the
        // folder still holds three files.
        QVERIFY(!QFile::exists(dir.path() + "/1_Done_X - (1).flac"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }

    void cancelStopsTheBatch()
    {
        QTemporaryDir dir;
        ID3TagManager *manager = ID3TagManager::instance();
        QList<ID3TagItem> items;
        // Titles "A", "B" and "C" give target names "1_A_X.mp3" and so on.
        for (const char *name : {"a", "b", "c"}) {
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(),
                                                          QString::fromLatin1(name) + ".mp3");
            items << taggedItem(path, QString::fromLatin1(name).toUpper());
            manager->appendItem(items.last());
        }
        // The missing second file holds the run in its failure pause while Cancel is pressed.
        QVERIFY(QFile::remove(items.at(1).filePath));

        NamedByTagsDialog dialog;
        dialog.loadData(items, 0);
        QSignalSpy finished(dialog.findChild<FileHelper *>(), &FileHelper::renameFinished);
        batchtest::buttonWithId(&dialog, 2)->click();
        // The progress box must appear once the run starts.
        QTRY_VERIFY(batchtest::visibleBox(TMessageBox::Progress));
        // Cancel once the first file is done: the run is then in the second file's pause.
        QVERIFY(batchtest::waitForCount(finished, 1));
        QTRY_VERIFY(batchtest::visibleBox(TMessageBox::Progress));
        // Button id 1 on the progress box is its Cancel button; the box must close at once on the
        // click.
        batchtest::buttonWithId(batchtest::visibleBox(TMessageBox::Progress), 1)->click();
        QVERIFY(!batchtest::visibleBox(TMessageBox::Progress));

        // The second file still reports its end, with a false third argument, and no report ever
        // comes for the third file.
        QVERIFY(batchtest::waitForCount(finished, 2));
        QVERIFY(!finished.wait(300));
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(2).toBool(), false);
        // The first file stays renamed; the third keeps its name on disk and in the manager.
        QTRY_VERIFY(manager->contains(dir.path() + "/1_A_X.mp3"));
        QVERIFY(QFile::exists(dir.path() + "/1_A_X.mp3"));
        QVERIFY(QFile::exists(items.at(2).filePath));
        QVERIFY(manager->contains(items.at(2).filePath));
    }

    void tagsNeverLeaveTheFolder()
    {
        QTemporaryDir dir;
        // The files sit in a subfolder so a name that climbed out of it would show up in the
        // parent.
        const QString folder = dir.path() + "/inner";
        ID3TagManager *manager = ID3TagManager::instance();
        const QString climbing = testsupport::copyFixture(QStringLiteral("sample.mp3"), folder, "c.mp3");
        const QString slashed = testsupport::copyFixture(QStringLiteral("sample.ogg"), folder, "s.ogg");
        // Titles hold "../x" and "a/b", which would reach outside the folder or into a subfolder
        // if used as they are.
        const QList<ID3TagItem> items{taggedItem(climbing, "../x"), taggedItem(slashed, "a/b")};
        for (const ID3TagItem &item : items)
            manager->appendItem(item);

        NamedByTagsDialog dialog;
        setPattern(dialog, {QStringLiteral("Title")});
        dialog.loadData(items, 0);
        QSignalSpy finished(dialog.findChild<FileHelper *>(), &FileHelper::renameFinished);
        batchtest::buttonWithId(&dialog, 2)->click();
        QVERIFY(batchtest::waitForCount(finished, 2));
        // Both files are renamed inside "inner", with the slash turned into "-" and the climbing
        // title ending as "-x".
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"-x.mp3", "a-b.ogg"}));
        // The parent holds nothing but "inner", so no file landed above the subfolder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"inner"}));
        QTRY_VERIFY(manager->contains(folder + "/a-b.ogg"));
    }

    void emptyNameKeepsTheFile()
    {
        QTemporaryDir dir;
        ID3TagManager *manager = ID3TagManager::instance();
        const QString untitled = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "untitled.mp3");
        const QString titled = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "titled.mp3");
        // The untitled file gives an empty name under the Title-only pattern, so it must be kept
        // and reported.
        const QList<ID3TagItem> items{taggedItem(untitled, ""), taggedItem(titled, "Song")};
        for (const ID3TagItem &item : items)
            manager->appendItem(item);

        NamedByTagsDialog dialog;
        setPattern(dialog, {QStringLiteral("Title")});
        dialog.loadData(items, 0);
        dialog.show();
        QSignalSpy finished(dialog.findChild<FileHelper *>(), &FileHelper::renameFinished);
        batchtest::ProgressWatcher watcher;
        batchtest::buttonWithId(&dialog, 2)->click();
        // Only the titled file reports a rename; the kept file produces no renameFinished.
        QVERIFY(batchtest::waitForCount(finished, 1));
        QTRY_VERIFY(watcher.saw("[Kept] untitled.mp3: the tags give no name, not renamed."));
        // Hidden files are listed too, so a file renamed to a bare ".mp3" would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"Song.mp3", "untitled.mp3"}));
        QVERIFY(manager->contains(untitled));
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
        QVERIFY(!dialog.isVisible());
    }

    // A run in which no file can be renamed still shows the kept report and closes the dialog.
    void onlyEmptyNamesStillReport()
    {
        QTemporaryDir dir;
        const QString untitled = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "untitled.mp3");
        NamedByTagsDialog dialog;
        setPattern(dialog, {QStringLiteral("Title")});
        dialog.loadData({taggedItem(untitled, "")}, 0);
        dialog.show();
        batchtest::ProgressWatcher watcher;
        batchtest::buttonWithId(&dialog, 2)->click();
        QTRY_VERIFY(watcher.saw("[Kept] untitled.mp3: the tags give no name, not renamed."));
        QVERIFY(!dialog.isVisible());
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"untitled.mp3"}));
    }

    // Both an empty folder path and a path that does not exist must be refused before any copy
    // starts.
    void invalidTargetFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << "";
        QTest::newRow("missing") << "/nonexistent/sonnary/folder";
    }

    void invalidTargetFolder()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
        NamedByTagsDialog dialog;
        dialog.loadData({taggedItem(path, "Song")}, 0);
        dialog.findChild<QRadioButton *>(QStringLiteral("newFolderRadio"))->setChecked(true);
        dialog.findChild<TLineEdit *>(QStringLiteral("folderEdit"))->setText(folder);
        dialog.show();
        QSignalSpy started(dialog.findChild<FileHelper *>(), &FileHelper::copyStarted);
        // Sets up an answer with button 1 for the next message box, recording its text so the test
        // can compare it.
        auto answer = batchtest::answerNextBox(1);
        batchtest::buttonWithId(&dialog, 2)->click();
        QCOMPARE(answer->answered, 1);
        QCOMPARE(answer->message,
                 QStringLiteral("The specified file directory is invalid, please enter a valid file path!"));
        // After the refusal the dialog stays open, no copy starts within 200 ms, and the source
        // folder keeps only its file.
        QVERIFY(dialog.isVisible());
        QVERIFY(!started.wait(200));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"sample.mp3"}));
    }

    // In copy mode the sources stay in place and their copies land in the target folder, which is
    // then revealed on the desktop.
    void copyIntoFolder()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        QVERIFY(QDir().mkpath(target));
        const QString song = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path() + "/src", "a.mp3");
        const QString untitled = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path() + "/src", "b.flac");
        const QList<ID3TagItem> items{taggedItem(song, "Song"), taggedItem(untitled, "")};
        for (const ID3TagItem &item : items)
            ID3TagManager::instance()->appendItem(item);

        NamedByTagsDialog dialog;
        setPattern(dialog, {QStringLiteral("Title")});
        dialog.loadData(items, 0);
        dialog.findChild<QRadioButton *>(QStringLiteral("newFolderRadio"))->setChecked(true);
        dialog.findChild<TLineEdit *>(QStringLiteral("folderEdit"))->setText(target);
        dialog.show();
        QSignalSpy finished(dialog.findChild<FileHelper *>(), &FileHelper::copyFinished);
        batchtest::ProgressWatcher watcher;
        batchtest::buttonWithId(&dialog, 2)->click();
        // One copyFinished is expected per file, including the untitled one copied under its
        // current name.
        QVERIFY(batchtest::waitForCount(finished, 2));
        QVERIFY(!dialog.isVisible());
        QTRY_VERIFY(watcher.saw("[Kept] b.flac: the tags give no name, copied under its current name."));
        // The untitled file is copied under its own name, never as a hidden ".flac".
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"Song.mp3", "b.flac"}));
        // Copying leaves the sources on disk and in the manager.
        QVERIFY(QFile::exists(song));
        QVERIFY(QFile::exists(untitled));
        QVERIFY(ID3TagManager::instance()->contains(song));
        // Exactly one reveal request arrives, for the target folder.
        QTRY_COMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first(), QUrl::fromLocalFile(target));
        QVERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }
};

// QTEST_MAIN sets up a full application, which the dialog and its widgets need.
QTEST_MAIN(TestNamedByTagsDialog)
#include "tst_namedbytagsdialog.moc"
