// Opens every dialog, every kind of message box, the main window and the tag form with the
// application's own font and style sheet, and fails on any text that is cut off. Pictures of
// each screen go to <build>/tests/screens/ for review by eye: the dialogs at their design
// size, the main window at its design size and at 1400x900.
#include "base/utils.h"
#include "batchtesthelpers.h"
#include "model/musicfilerecords.h"
#include "testsupport.h"
#include "textfitcheck.h"
#include "ui/aboutdialog.h"
#include "ui/applyalldialog.h"
#include "ui/appupdatedialog.h"
#include "ui/duplicatedialog.h"
#include "ui/mainwindow.h"
#include "ui/managefilesdialog.h"
#include "ui/namedbytagsdialog.h"
#include "ui/preferencesdialog.h"
#include "ui/tagworkarea.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttableview.h"
#include "widgets/uihelper.h"

#include <QDesktopServices>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QMap<QString, QVariant> updateResult(const QString &status)
{
    QMap<QString, QVariant> result;
    result.insert(QStringLiteral("Check Reult"), status);
    if (status == QLatin1String("available")) {
        result.insert(QStringLiteral("Version"), QStringLiteral("2.1.0"));
        result.insert(QStringLiteral("Size"), QStringLiteral("24.6 MB"));
        result.insert(QStringLiteral("Release Date"), QStringLiteral("2026-11-30"));
        result.insert(QStringLiteral("What's New"), QStringLiteral("Faster saves.\nCovers of any size."));
        result.insert(QStringLiteral("Download URL"), QStringLiteral("https://example.org/sonnary.deb"));
    }
    return result;
}

std::unique_ptr<TBaseDialog> makeDialog(const QString &name, const QList<ID3TagItem> &items, ID3TagItem *current)
{
    if (name == QLatin1String("about"))
        return std::make_unique<AboutDialog>();
    if (name == QLatin1String("preferences")) {
        auto dialog = std::make_unique<PreferencesDialog>();
        dialog->updateContent();
        return dialog;
    }
    if (name == QLatin1String("apply-all")) {
        auto dialog = std::make_unique<ApplyAllDialog>();
        dialog->loadID3TagItem(current);
        return dialog;
    }
    if (name == QLatin1String("duplicates"))
        return std::make_unique<DuplicateDialog>();
    if (name == QLatin1String("manage-files"))
        return std::make_unique<ManageFilesDialog>();
    if (name == QLatin1String("named-by-tags")) {
        auto dialog = std::make_unique<NamedByTagsDialog>();
        dialog->loadData(items, 0);
        return dialog;
    }
    if (name.startsWith(QLatin1String("update-"))) {
        auto dialog = std::make_unique<AppUpdateDialog>();
        const QString status = name.mid(7);
        if (status != QLatin1String("waiting"))
            dialog->updateContent(updateResult(status));
        return dialog;
    }
    return nullptr;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QTemporaryDir m_music;
    QList<ID3TagItem> m_items;

    // Shows the widget, lets it lay out and paint, saves its picture.
    bool shoot(QWidget *widget, const QString &name)
    {
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            return false;
        QCoreApplication::processEvents();
        return widget->grab().save(m_dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static void expectNoCutText(QWidget *window)
    {
        const QStringList cut = textfit::cutTexts(window);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n  ") + cut.join(QStringLiteral("\n  "))));
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The program's own font and sheet: the sizes are checked against what users see.
        QApplication::setFont(Uihelper::applicationFont());
        Uihelper::getSingleton()->loadStyleSheet(QStringLiteral(":/resources/qss/appstyle.qss"));
        QSettings().setValue(QStringLiteral("firstLaunch"), true);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
        m_dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(m_music.isValid());

        // Long but ordinary values: the list and the form are filled as with a real album.
        const QStringList names{QStringLiteral("sample.mp3"), QStringLiteral("sample.flac"), QStringLiteral("sample.ogg")};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = testsupport::copyFixture(
                names.at(i), m_music.path(), QStringLiteral("%1 While My Guitar Gently Weeps.%2")
                                                 .arg(i + 1, 2, 10, QLatin1Char('0'))
                                                 .arg(QFileInfo(names.at(i)).suffix()));
            QVERIFY(!path.isEmpty());
            ID3TagItem item = batchtest::item(path);
            item.title = QStringLiteral("While My Guitar Gently Weeps (Remastered %1)").arg(2009 + i);
            item.artist = QStringLiteral("The Beatles");
            item.album = QStringLiteral("The Beatles (The White Album)");
            item.albumArtist = QStringLiteral("The Beatles");
            item.genre = QStringLiteral("Rock");
            item.year = 1968;
            item.track = QStringLiteral("%1/30").arg(i + 7);
            item.disc = QStringLiteral("1/2");
            item.composer = QStringLiteral("George Harrison");
            item.comment = QStringLiteral("Recorded at Abbey Road Studios");
            m_items << item;
        }
    }

    void cleanup()
    {
        batchtest::clearLists();
        ID3TagManager::instance()->waitForIdle();
        QFile::remove(utils::getMusicFileRecordsPath());
    }

    void dialogs_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"about", "preferences", "apply-all", "duplicates", "manage-files", "named-by-tags",
                                 "update-waiting", "update-available", "update-uptodate", "update-failed"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void dialogs()
    {
        QFETCH(QString, name);
        ID3TagItem current = m_items.first();
        std::unique_ptr<TBaseDialog> dialog = makeDialog(name, m_items, &current);
        QVERIFY(dialog);
        QVERIFY(shoot(dialog.get(), QStringLiteral("dialog-") + name));
        expectNoCutText(dialog.get());
    }

    void messageBoxes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        const QStringList noYes{QStringLiteral("No"), QStringLiteral("Yes")};
        // The longest questions and notices the program asks and gives.
        QTest::newRow("quit") << int(TMessageBox::Warning) << "Save"
                              << "Are you sure to undo changes to all songs?\nYou have unsaved changes, Are you sure "
                                 "you want to exit?"
                              << noYes;
        QTest::newRow("duplicates") << int(TMessageBox::Warning) << "Information"
                                    << "Duplicate files will be removed to trash, are you sure you want to delete?"
                                    << noYes;
        QTest::newRow("invalid-folder") << int(TMessageBox::Warning) << "Information"
                                        << "The specified file directory is invalid, please enter a valid file path!"
                                        << QStringList{QStringLiteral("OK")};
        QTest::newRow("missing-file") << int(TMessageBox::Warning) << "Information"
                                      << "The file does not exist. Do you want to remove it from the list?" << noYes;
        QTest::newRow("information") << int(TMessageBox::Information) << "Information"
                                     << "All 2,000 files have been renamed. The list shows their new names."
                                     << QStringList{QStringLiteral("OK")};
        QTest::newRow("plain") << int(TMessageBox::Plain) << "Information"
                               << "Please select at least one file." << QStringList{QStringLiteral("OK")};
        // What the user is told when no browser or file manager can be started: an address or
        // a folder is one long word that must still fit on its line.
        QTest::newRow("no-browser") << int(TMessageBox::Warning) << "Information"
                                    << "No web browser could be started. The page is at "
                                       "https://www.kestrane.com/guide/sonnary-id3-music-tag-editor"
                                    << QStringList{QStringLiteral("OK")};
        QTest::newRow("no-file-manager") << int(TMessageBox::Warning) << "Information"
                                         << "No file manager could be started. The log files are in "
                                            "/home/annabel/.local/share/Sonnary/log"
                                         << QStringList{QStringLiteral("OK")};
        // A box grows to the text it is given; a translation may well be this long.
        QTest::newRow("long") << int(TMessageBox::Warning) << "Information"
                              << QStringLiteral("Some of the files could not be saved because they changed on disk "
                                                "after they were read. ")
                                     .repeated(4)
                              << noYes;
        QTest::newRow("progress") << int(TMessageBox::Progress) << "Adding Files" << "Adding Files..."
                                  << QStringList{QStringLiteral("Cancel")};
    }

    void messageBoxes()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        TMessageBox box(static_cast<TMessageBox::DialogType>(type));
        box.setTitle(title);
        box.setMessage(message);
        box.setButtons(buttons);
        if (type == TMessageBox::Progress) {
            box.setProgressRange(0, 20000);
            box.setProgressValue(12345);
            box.setProgressText(QStringLiteral("12345/20000"));
        }
        QVERIFY(shoot(&box, QStringLiteral("messagebox-") + QString::fromLatin1(QTest::currentDataTag())));
        expectNoCutText(&box);
    }

    void mainWindow_data()
    {
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QSize>("size");
        const QSize design(Uihelper::scaledX(988), Uihelper::scaledY(598));
        QTest::newRow("home-design") << false << design;
        QTest::newRow("home-1400x900") << false << QSize(1400, 900);
        QTest::newRow("editing-design") << true << design;
        QTest::newRow("editing-1400x900") << true << QSize(1400, 900);
        // The smallest the window can be made.
        QTest::newRow("editing-minimum") << true << QSize(Uihelper::scaledX(840), Uihelper::scaledY(520));
    }

    void mainWindow()
    {
        QFETCH(bool, withFiles);
        QFETCH(QSize, size);
        if (withFiles)
            QVERIFY(MusicFileRecords::write(utils::getMusicFileRecordsPath(), m_items));
        MainWindow window;
        window.start();
        window.resize(size);
        if (withFiles) {
            auto *table = window.findChild<TTableView *>();
            QVERIFY(table);
            QCOMPARE(table->model()->rowCount(), m_items.size());
            table->selectRow(0);
            auto *form = window.findChild<TagWorkArea *>();
            QVERIFY(form);
            QVERIFY(form->isVisible());
        }
        QVERIFY(shoot(&window, QStringLiteral("main-") + QString::fromLatin1(QTest::currentDataTag())));
        QCOMPARE(window.size(), size);
        expectNoCutText(&window);
        if (withFiles) {
            auto *form = window.findChild<TagWorkArea *>();
            QVERIFY(form->grab().save(m_dir + QStringLiteral("/form-") + QString::fromLatin1(QTest::currentDataTag()) +
                                      QStringLiteral(".png")));
        }
    }

    // The checker itself: a text in too small a box, a box sticking out of its parent and two
    // boxes on one another are each found.
    void checkerFindsCutTexts()
    {
        QWidget window;
        window.resize(200, 100);
        auto *narrow = new QCheckBox(QStringLiteral("Track Total Count"), &window);
        narrow->setGeometry(0, 0, 40, 20);
        auto *fits = new QLabel(QStringLiteral("Title"), &window);
        fits->setGeometry(0, 30, 100, 20);
        QCOMPARE(textfit::cutTexts(&window).size(), 1);
        auto *outside = new QLabel(QStringLiteral("Artist"), &window);
        outside->setGeometry(180, 30, 100, 20);
        auto *wrapped = new QLabel(QStringLiteral("Are you sure you want to exit without saving the changes?"), &window);
        wrapped->setWordWrap(true);
        wrapped->setGeometry(0, 60, 100, 20);
        auto *onTop = new QLabel(QStringLiteral("Album"), &window);
        onTop->setGeometry(30, 5, 60, 20);
        const QStringList cut = textfit::cutTexts(&window);
        QVERIFY2(cut.size() >= 4, qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(cut.filter(QStringLiteral("cut off")).size() == 1);
        QVERIFY(cut.filter(QStringLiteral("overlaps")).size() == 1);
        QVERIFY(cut.filter(QStringLiteral("exit without")).size() >= 1);
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
