/*
 * Runs ManageFilesDialog over files listed in ID3TagManager and checks where the copies land below
 * a target folder. runBatch copies fixtures into src, gives each file one tag value and picks the
 * grouping radio button. It then types the target folder, presses button 2 and waits until
 * FileHelper has reported every copy and one folder URL has reached m_catcher. init gives each
 * test a fresh temporary directory and clears the manager's lists. Invalid targets are checked by
 * answering the error box and confirming that no copy starts.
 */
#include "batchtesthelpers.h"
#include "model/filehelper.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/managefilesdialog.h"
#include "widgets/tlineedit.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every file below root, as paths relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden files count too, so stray dot files in a folder would show up.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // A plain string sort puts uppercase before lowercase, for example "Outer/Inner/n.mp3" before
    // "c.mp3".
    files.sort();
    return files;
}

} // namespace

class TestManageFilesDialog : public QObject
{
    Q_OBJECT

private:
    testsupport::UrlRecorder m_catcher; // the folders the dialog asks the desktop to reveal

    // Copies the fixtures into dir/src, lists them with the given tag values, runs the dialog
    // over them into dir/target (typed as folderText) and waits for every copy.
    void runBatch(ManageFilesDialog &dialog, const QString &radio, const QString &folderText,
                  const QList<QPair<QString, QString>> &filesAndTags)
    {
        QList<ID3TagItem> items;
        for (const auto &fileAndTag : filesAndTags) {
            // Each file is copied under the name in its pair, so a name like one/x.mp3 lands in
            // src/one.
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path() + "/src",
                                                          fileAndTag.first);
            QVERIFY(!path.isEmpty());
            ID3TagItem item = batchtest::item(path);
            // Every other tag is set to "other", so only the chosen tag decides the target folder.
            item.album = item.artist = item.albumArtist = item.genre = QStringLiteral("other");
            // Any radio name not matched below falls through to genre.
            if (radio == QLatin1String("albumRadio"))
                item.album = fileAndTag.second;
            else if (radio == QLatin1String("artistRadio"))
                item.artist = fileAndTag.second;
            else if (radio == QLatin1String("albumArtistRadio"))
                item.albumArtist = fileAndTag.second;
            else
                item.genre = fileAndTag.second;
            ID3TagManager::instance()->appendItem(item);
        }
        dialog.findChild<QRadioButton *>(radio)->setChecked(true);
        dialog.findChild<TLineEdit *>(QStringLiteral("folderEdit"))->setText(folderText);
        dialog.show();
        QSignalSpy copied(dialog.findChild<FileHelper *>(), &FileHelper::copyFinished);
        // Button id 2 starts the copy.
        batchtest::buttonWithId(&dialog, 2)->click();
        // Waits for one copyFinished per file.
        QVERIFY(batchtest::waitForCount(copied, filesAndTags.size()));
        // After the batch, the dialog reveals the target folder once.
        QTRY_COMPARE(m_catcher.urls.size(), 1);
    }

    // Replaced in init, so each test writes into a new, empty directory; the previous one is
    // removed when it is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Revealing a folder must reach neither a real file manager nor a browser.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
        // Only file URLs are caught; the revealed target folder is checked through them.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    }

    void init()
    {
        batchtest::clearLists();
        m_catcher.urls.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_dir->path() + "/target"));
    }

    void targetsPerTag_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::newRow("album") << "albumRadio";
        QTest::newRow("artist") << "artistRadio";
        QTest::newRow("album artist") << "albumArtistRadio";
        QTest::newRow("genre") << "genreRadio";
    }

    void targetsPerTag()
    {
        QFETCH(QString, radio);
        ManageFilesDialog dialog;
        runBatch(dialog, radio, m_dir->path() + "/target",
                 {{"a.mp3", "A"}, {"b.mp3", "B"}, {"c.mp3", ""}, {"n.mp3", "Outer/Inner"}});
        QCOMPARE(filesBelow(m_dir->path() + "/target"), QStringList({"A/a.mp3", "B/b.mp3", "Outer/Inner/n.mp3", "c.mp3"}));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_catcher.urls.first(), QUrl::fromLocalFile(m_dir->path() + "/target"));
        // The originals stay, and so do the lists.
        QCOMPARE(filesBelow(m_dir->path() + "/src"), QStringList({"a.mp3", "b.mp3", "c.mp3", "n.mp3"}));
        // The lists still point at the originals in src.
        QCOMPARE(ID3TagManager::instance()->originalDataModel()->first().filePath, m_dir->path() + "/src/a.mp3");
        // The progress box closes by itself after the batch.
        QTRY_VERIFY(!batchtest::visibleBox(TMessageBox::Progress));
    }

    void trailingSlashMakesNoDifference()
    {
        ManageFilesDialog dialog;
        // Same batch, with a trailing slash on the target folder.
        runBatch(dialog, QStringLiteral("albumRadio"), m_dir->path() + "/target/", {{"a.mp3", "A"}, {"c.mp3", ""}});
        QCOMPARE(filesBelow(m_dir->path() + "/target"), QStringList({"A/a.mp3", "c.mp3"}));
        QCOMPARE(filesBelow(m_dir->path() + "/target//A"), QStringList({"a.mp3"}));
    }

    void sameNameSameAlbum()
    {
        ManageFilesDialog dialog;
        // Two files with the same name and album: the second copy gets " - (1)" before its
        // extension.
        QList<QPair<QString, QString>> files{{"one/x.mp3", "A"}, {"two/x.mp3", "A"}};
        // The watcher is created before the batch, so it sees every progress line.
        batchtest::ProgressWatcher watcher;
        runBatch(dialog, QStringLiteral("albumRadio"), m_dir->path() + "/target", files);
        QCOMPARE(filesBelow(m_dir->path() + "/target"), QStringList({"A/x - (1).mp3", "A/x.mp3"}));
        QVERIFY(watcher.saw(QStringLiteral("[OK] x - (1).mp3")));
    }

    void tagsNeverLeaveTheFolder()
    {
        ManageFilesDialog dialog;
        runBatch(dialog, QStringLiteral("albumRadio"), m_dir->path() + "/target",
                 {{"up.mp3", ".."}, {"climb.mp3", "../../escape"}, {"abs.mp3", "/tmp/abs"}});
        // ".." leaves the file in target itself, "../../escape" keeps only escape, and "/tmp/abs"
        // becomes the relative tmp/abs.
        QCOMPARE(filesBelow(m_dir->path() + "/target"), QStringList({"escape/climb.mp3", "tmp/abs/abs.mp3", "up.mp3"}));
        // Nothing was created next to src and target.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"src", "target"}));
    }

    void everyLoadedFileIsCopied()
    {
        ManageFilesDialog dialog;
        const int count = 12;
        QList<QPair<QString, QString>> files;
        for (int i = 0; i < count; ++i)
            files.append({QStringLiteral("f%1.mp3").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("G%1").arg(i % 3)});
        runBatch(dialog, QStringLiteral("genreRadio"), m_dir->path() + "/target", files);
        QCOMPARE(filesBelow(m_dir->path() + "/target").size(), count);
        QCOMPARE(QDir(m_dir->path() + "/target/G0").entryList(QDir::Files).size(), 4);
    }

    void invalidFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << "";
        QTest::newRow("missing") << "/nonexistent/sonnary/target";
        // FILE is replaced in the test by the path of an existing file.
        QTest::newRow("a file") << "FILE";
    }

    void invalidFolder()
    {
        QFETCH(QString, folder);
        const QString source = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path() + "/src");
        ID3TagManager::instance()->appendItem(batchtest::item(source));
        if (folder == QLatin1String("FILE"))
            folder = source;

        ManageFilesDialog dialog;
        auto *edit = dialog.findChild<TLineEdit *>(QStringLiteral("folderEdit"));
        edit->setText(folder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy started(dialog.findChild<FileHelper *>(), &FileHelper::copyStarted);
        // Answers the error box with button 1.
        auto answer = batchtest::answerNextBox(1);
        batchtest::buttonWithId(&dialog, 2)->click();
        QCOMPARE(answer->answered, 1);
        QCOMPARE(answer->message,
                 QStringLiteral("The specified file directory is invalid, please enter a valid file path!"));
        QVERIFY(dialog.isVisible());
        // The rejected text is left selected in the folder field.
        QCOMPARE(edit->selectedText(), folder);
        // No copy starts within 200 ms.
        QVERIFY(!started.wait(200));
        QCOMPARE(filesBelow(m_dir->path()), QStringList({"src/sample.mp3"}));
    }

    void defaultFolderExists()
    {
        ManageFilesDialog dialog;
        const QString folder = dialog.findChild<TLineEdit *>(QStringLiteral("folderEdit"))->text();
        // The default target ends in a fixed folder name, already exists when the dialog is built,
        // and grouping by album is preselected.
        QVERIFY(folder.endsWith(QLatin1String("/Sonnary")));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("albumRadio"))->isChecked());
    }
};

QTEST_MAIN(TestManageFilesDialog)
#include "tst_managefilesdialog.moc"
