/*
 * Checks that ApplyAllDialog copies the ticked fields of one source ID3TagItem onto other items in
 * ID3TagManager's displayed list. Each test lists fixture copies through listFiles, then sets up a
 * dialog by ticking boxes or choosing a scope radio. It then hands over the source with
 * loadID3TagItem and presses button id 2. Afterwards it inspects the displayed items' fields,
 * their modified flag and saveState, and the itemChanged signals. init clears both lists and makes
 * a fresh temporary folder, so each test starts from an empty manager.
 */
#include "batchtesthelpers.h"
#include "testsupport.h"
#include "ui/applyalldialog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the first checkbox whose visible text matches, or nullptr; the "Select All" box is
// looked up by object name instead.
QCheckBox *fieldBox(ApplyAllDialog &dialog, const QString &text)
{
    const auto boxes = dialog.findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Unticks everything, then ticks the named field boxes.
void tick(ApplyAllDialog &dialog, const QStringList &fields)
{
    // Ticking before unticking makes sure setChecked(false) is a real change, which clears every
    // field box even if "Select All" was already off.
    auto *all = dialog.findChild<QCheckBox *>(QStringLiteral("selectAllBox"));
    all->setChecked(true);
    all->setChecked(false);
    for (const QString &field : fields) {
        QCheckBox *box = fieldBox(dialog, field);
        // On failure the message names the missing field, and only this helper returns early.
        QVERIFY2(box, qPrintable(field));
        box->setChecked(true);
    }
}

void pressApply(ApplyAllDialog &dialog)
{
    dialog.show();
    // Id 2 is the apply button; cancelChangesNothing shows that id 1 closes without applying.
    batchtest::buttonWithId(&dialog, 2)->click();
}

const ID3TagItem &displayed(int index)
{
    // Returns a reference into the displayed list, which is valid only until that list changes.
    return ID3TagManager::instance()->displayedDataModel()->at(index);
}

} // namespace

class TestApplyAllDialog : public QObject
{
    Q_OBJECT

private:
    // Replaced in init, so each test copies its fixtures into its own new folder and the previous
    // one is removed.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Lists copies of the fixtures under the given relative names; returns their paths.
    QStringList listFiles(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            // The fixture is chosen by the lower-cased suffix, so "upper.WAV" becomes a copy of
            // sample.wav that keeps its upper-case name.
            const QString fixture = QStringLiteral("sample.") + QFileInfo(name).suffix().toLower();
            paths << testsupport::copyFixture(fixture, m_dir->path(), name);
            // Items are appended in order, so an item's index in the displayed list equals its
            // position in names.
            ID3TagManager::instance()->appendItem(batchtest::item(paths.last()));
        }
        return paths;
    }

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void init()
    {
        batchtest::clearLists();
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void initialState()
    {
        ApplyAllDialog dialog;
        const auto boxes = dialog.findChildren<QCheckBox *>();
        // Nineteen boxes, counting "Select All", and all of them start ticked.
        QCOMPARE(boxes.size(), 19);
        for (QCheckBox *box : boxes)
            QVERIFY2(box->isChecked(), qPrintable(box->text()));
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("allMusicButton"))->isChecked());
        // Unticking one field leaves "Select All" alone; unticking "Select All" clears all.
        fieldBox(dialog, QStringLiteral("Title"))->setChecked(false);
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("selectAllBox"))->isChecked());
        dialog.findChild<QCheckBox *>(QStringLiteral("selectAllBox"))->setChecked(false);
        for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
            QVERIFY(!box->isChecked());
    }

    void numbersAndTotals_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("modified");
        const QStringList number{"Track Number"};
        const QStringList total{"Track Total Count"};
        const QStringList both{"Track Number", "Track Total Count"};
        // The Number box replaces the part before the slash and keeps the target's total; for
        // example, "3/12" onto "5/10" gives "3/10".
        QTest::newRow("number, neither has a total") << number << "3" << "5" << "3" << true;
        QTest::newRow("number from a source with total") << number << "3/12" << "5" << "3" << true;
        QTest::newRow("number keeps the target's total") << number << "3" << "5/10" << "3/10" << true;
        QTest::newRow("number, both have totals") << number << "3/12" << "5/10" << "3/10" << true;
        // The Total box replaces only the part after the slash; when neither side has one, "5"
        // stays as it is and the item is not marked modified.
        QTest::newRow("total, neither has one") << total << "3" << "5" << "5" << false;
        QTest::newRow("total added") << total << "3/12" << "5" << "5/12" << true;
        QTest::newRow("total removed") << total << "7" << "5/10" << "5" << true;
        QTest::newRow("total replaced") << total << "3/12" << "5/10" << "5/12" << true;
        // With an empty target the result keeps just the total: "3/12" onto "" gives "/12".
        QTest::newRow("total onto an empty track") << total << "3/12" << "" << "/12" << true;
        QTest::newRow("number and total") << both << "3/12" << "5/10" << "3/12" << true;
        // An empty source number empties the target: "" onto "5" gives "".
        QTest::newRow("empty source number empties") << number << "" << "5" << "" << true;
    }

    void numbersAndTotals()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(bool, modified);
        // The first file is the source, the mp3 carries the track target and the flac the disc
        // target.
        const QStringList paths = listFiles({"src.mp3", "dst.mp3", "disc.flac"});
        ID3TagItem src = batchtest::item(paths.at(0));
        src.track = source;
        src.disc = source;
        // Targets are set in the displayed list only, so the original list still holds what was
        // read from the files.
        ID3TagManager::instance()->displayedDataModel()->operator[](1).track = target;
        ID3TagManager::instance()->displayedDataModel()->operator[](2).disc = target;

        ApplyAllDialog dialog;
        QStringList discBoxes = boxes;
        // The same rows test the disc fields by renaming "Track" to "Disc" in the box names.
        discBoxes.replaceInStrings(QStringLiteral("Track"), QStringLiteral("Disc"));
        tick(dialog, boxes + discBoxes);
        dialog.loadID3TagItem(&src);
        // The spy starts after loading, so it counts only the signals sent by apply: one for each
        // changed item, two when both change.
        QSignalSpy changed(ID3TagManager::instance(), &ID3TagManager::itemChanged);
        pressApply(dialog);

        QCOMPARE(displayed(1).track, expected);
        QCOMPARE(displayed(1).modified, modified);
        // Changed items get saveState 0; untouched ones keep -1.
        QCOMPARE(displayed(1).saveState, modified ? 0 : -1);
        QCOMPARE(displayed(2).disc, expected);
        QCOMPARE(displayed(2).modified, modified);
        QCOMPARE(changed.count(), modified ? 2 : 0);
        // The original list stays as read.
        QVERIFY(ID3TagManager::instance()->originalDataModel()->at(1).track.isEmpty());
        QVERIFY(!ID3TagManager::instance()->originalDataModel()->at(1).modified);
    }

    void everyFieldIsCopied()
    {
        const QStringList paths = listFiles({"src.mp3", "dst.ogg"});
        ID3TagItem src = batchtest::item(paths.at(0));
        src.title = "T";
        src.artist = "Ar";
        src.album = "Al";
        src.genre = "G";
        src.year = 1999;
        src.albumArtist = "AA";
        src.composer = "Co";
        src.copyright = "Cr";
        src.publisher = "P";
        src.comment = "Cm";
        src.grouping = "Gr";
        src.releaseDate = "1999-01-01";
        src.lyrics = "L";
        src.coverPath = "/covers/src.png";
        src.track = "1/9";
        src.disc = "2/3";
        // A target value that the source leaves empty is emptied.
        ID3TagManager::instance()->displayedDataModel()->operator[](1).composer = "old";
        src.composer.clear();

        ApplyAllDialog dialog;
        dialog.loadID3TagItem(&src);
        // A copy of the source, kept to show that applying leaves the source's values and modified
        // flag alone.
        const ID3TagItem before = src;
        pressApply(dialog);

        const ID3TagItem &dst = displayed(1);
        QCOMPARE(dst.title, src.title);
        QCOMPARE(dst.artist, src.artist);
        QCOMPARE(dst.album, src.album);
        QCOMPARE(dst.genre, src.genre);
        QCOMPARE(dst.year, 1999);
        QCOMPARE(dst.albumArtist, src.albumArtist);
        QVERIFY(dst.composer.isEmpty());
        QCOMPARE(dst.copyright, src.copyright);
        QCOMPARE(dst.publisher, src.publisher);
        QCOMPARE(dst.comment, src.comment);
        QCOMPARE(dst.grouping, src.grouping);
        QCOMPARE(dst.releaseDate, src.releaseDate);
        QCOMPARE(dst.lyrics, src.lyrics);
        QCOMPARE(dst.track, QStringLiteral("1/9"));
        QCOMPARE(dst.disc, QStringLiteral("2/3"));
        QCOMPARE(dst.coverPath, src.coverPath);
        // Copying the cover path also raises coverChanged on the target.
        QVERIFY(dst.coverChanged);
        QVERIFY(dst.modified);
        // filePath is never copied; the target still names its own file.
        QCOMPARE(dst.filePath, paths.at(1));
        QCOMPARE(src.title, before.title);
        QVERIFY(!src.modified);
    }

    void noBoxChangesNothing()
    {
        const QStringList paths = listFiles({"src.mp3", "dst.mp3"});
        ID3TagItem src = batchtest::item(paths.at(0));
        src.title = QStringLiteral("T");
        ApplyAllDialog dialog;
        // An empty list leaves every box unticked, so apply has nothing to copy.
        tick(dialog, {});
        dialog.loadID3TagItem(&src);
        QSignalSpy changed(ID3TagManager::instance(), &ID3TagManager::itemChanged);
        pressApply(dialog);
        QVERIFY(displayed(1).title.isEmpty());
        QVERIFY(!displayed(1).modified);
        QCOMPARE(changed.count(), 0);
    }

    void cancelChangesNothing()
    {
        const QStringList paths = listFiles({"src.mp3", "dst.mp3"});
        ID3TagItem src = batchtest::item(paths.at(0));
        src.title = QStringLiteral("T");
        ApplyAllDialog dialog;
        dialog.loadID3TagItem(&src);
        dialog.show();
        // Id 1 closes the dialog; the target keeps its empty title.
        batchtest::buttonWithId(&dialog, 1)->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(displayed(1).title.isEmpty());
    }

    void scopes_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QStringList>("changed");
        // "All music" reaches every other listed item, including a different-case folder and a
        // flac elsewhere; "same folder" reaches only a/two.mp3, not a/sub or "A".
        QTest::newRow("all music") << "allMusicButton" << QStringList{"a/two.mp3", "a/sub/three.mp3", "A/four.mp3",
                                                                      "b/five.flac"};
        QTest::newRow("same folder") << "sameFolderButton" << QStringList{"a/two.mp3"};
    }

    void scopes()
    {
        QFETCH(QString, radio);
        QFETCH(QStringList, changed);
        const QStringList names{"a/one.mp3", "a/two.mp3", "a/sub/three.mp3", "A/four.mp3", "b/five.flac"};
        const QStringList paths = listFiles(names);
        // The source is the listed item itself, as the editor hands it over.
        ID3TagItem *src = &(*ID3TagManager::instance()->displayedDataModel())[0];
        src->title = QStringLiteral("Source");
        src->artist = QStringLiteral("Band");

        ApplyAllDialog dialog;
        tick(dialog, {QStringLiteral("Artist")});
        dialog.findChild<QRadioButton *>(radio)->setChecked(true);
        dialog.loadID3TagItem(src);
        pressApply(dialog);

        for (int i = 0; i < names.size(); ++i) {
            const bool expected = changed.contains(names.at(i));
            QCOMPARE(displayed(i).artist == QLatin1String("Band"), i == 0 || expected);
            QCOMPARE(displayed(i).modified, expected);
        }
        QCOMPARE(displayed(0).title, QStringLiteral("Source"));
        QVERIFY(!displayed(0).modified);
        QCOMPARE(displayed(0).saveState, -1);
    }

    void wavKeepsItsCover()
    {
        // The source is a flac; only the mp3 should take the cover, and both wav files are skipped
        // whatever the case of their suffix.
        const QStringList paths = listFiles({"src.flac", "song.mp3", "tone.wav", "upper.WAV"});
        ID3TagItem src = batchtest::item(paths.at(0));
        src.coverPath = testsupport::fixturePath(QStringLiteral("cover.jpg"));
        ApplyAllDialog dialog;
        tick(dialog, {QStringLiteral("Cover")});
        dialog.loadID3TagItem(&src);
        QSignalSpy changed(ID3TagManager::instance(), &ID3TagManager::itemChanged);
        pressApply(dialog);

        QCOMPARE(displayed(1).coverPath, src.coverPath);
        QVERIFY(displayed(1).coverChanged);
        QVERIFY(displayed(1).modified);
        for (int i : {2, 3}) {
            QVERIFY(displayed(i).coverPath.isEmpty());
            QVERIFY(!displayed(i).coverChanged);
            QVERIFY(!displayed(i).modified);
        }
        QCOMPARE(changed.count(), 1);
        // The signal's first argument carries the changed item, which must be the mp3.
        QCOMPARE(changed.first().first().value<ID3TagItem>().filePath, paths.at(1));
    }

    void editedItemStaysEdited()
    {
        // An item already carrying edits is announced again even when nothing new changes.
        const QStringList paths = listFiles({"src.mp3", "dst.mp3"});
        (*ID3TagManager::instance()->displayedDataModel())[1].modified = true;
        (*ID3TagManager::instance()->displayedDataModel())[1].track = QStringLiteral("4");
        // The target already has track "4" and is modified; "2" has no total, and neither does
        // "4", so the value stays the same. Even so, saveState becomes 0 and one signal is sent.
        ID3TagItem src = batchtest::item(paths.at(0));
        src.track = QStringLiteral("2");
        ApplyAllDialog dialog;
        tick(dialog, {QStringLiteral("Track Total Count")});
        dialog.loadID3TagItem(&src);
        QSignalSpy changed(ID3TagManager::instance(), &ID3TagManager::itemChanged);
        pressApply(dialog);
        QCOMPARE(displayed(1).track, QStringLiteral("4"));
        QCOMPARE(displayed(1).saveState, 0);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(TestApplyAllDialog)
#include "tst_applyalldialog.moc"
