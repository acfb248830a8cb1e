/*
 * Drives MainWindow with Qt Test through starting up, switching views, closing, desktop links,
 * dialogs and update checks. Each test builds its own window, but the ID3TagManager lists, the
 * records file, QSettings and the two local HTTP servers are shared by the whole case. cleanup
 * clears the lists, waits for the manager to go idle and deletes the records file, so the next
 * test starts with no stored list. Modal dialogs opened inside a synchronous call are answered by
 * a ModalDriver, whose timer keeps firing inside the dialog's own event loop. URL opening is
 * routed to a recorder, so tests check which URL would have been shown.
 */
#include "base/utils.h"
#include "batchtesthelpers.h"
#include "dialogtestsupport.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "services/businessmanager.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/aboutdialog.h"
#include "ui/appupdatedialog.h"
#include "ui/homeview.h"
#include "ui/mainwindow.h"
#include "ui/preferencesdialog.h"
#include "ui/tageditview.h"
#include "widgets/tcombobox.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttableview.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using dialogtestsupport::buttonWithId;
using testsupport::UrlRecorder;

namespace {

// Answers the application's modal dialogs while a test waits in exec(): on every tick the
// answer function sees the active modal widget and returns true once it has closed it.
class ModalDriver : public QObject
{
public:
    // The timer belongs to the thread's event loop, so it also fires inside the nested loop of a
    // dialog's exec(). For that reason the driver must be built before the call that opens the
    // dialog, or that call would block with nobody to answer.
    explicit ModalDriver(std::function<bool(QWidget *)> answer) : m_answer(std::move(answer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // Ticks before any dialog exists, or while one is not yet shown, do nothing. If the
            // answer function returns false, the dialog stays open and is offered to it again 20
            // ms later.
            if (!modal || !modal->isVisible())
                return;
            // Taken before answering: a message box deletes itself once it is answered.
            const QString className = QString::fromLatin1(modal->metaObject()->className());
            // Only dialogs the function reports as closed are recorded, so answered.size() counts
            // questions answered, not timer ticks.
            if (m_answer(modal)) {
                answered << modal;
                classes << className;
            }
        });
        m_timer.start(20);
    }

    // The dialogs answered, in order; null once a dialog has deleted itself.
    QList<QPointer<QWidget>> answered;
    // Class names of the answered dialogs, in the same order as answered; they stay readable after
    // a dialog has deleted itself.
    QStringList classes;

private:
    std::function<bool(QWidget *)> m_answer;
    // A member timer stops and is destroyed with the driver, so a driver local to one test never
    // answers the dialogs of the next one.
    QTimer m_timer;
};

// Presses the button with this id of whatever dialog is shown.
bool pressButton(QWidget *modal, int id)
{
    // Only TBaseDialog subclasses can be pressed; any other modal widget returns false and is
    // offered again on the next tick.
    auto *dialog = qobject_cast<TBaseDialog *>(modal);
    if (!dialog)
        return false;
    // If the dialog has no button with this id, it stays open and the driver keeps polling.
    if (TPushButton *button = buttonWithId(*dialog, id)) {
        button->click();
        return true;
    }
    return false;
}

// The record a previous run left of a file holding title: the file carries it, and the
// record's stamp confirms that the file has not changed since.
ID3TagItem itemFor(const QString &path, const QString &title)
{
    ID3TagItem item = batchtest::item(path);
    item.title = title;
    item.saveState = ID3TagItem::Saved; // what a previous run may have left; restoring resets it
    // The title is written into the file before the stamp is taken, so the stamp matches the file
    // as it now is. If saving fails, the item keeps the stamp it already had.
    kst::ID3TagFileRef ref(path);
    ref.setTitle(title);
    if (ref.save())
        item.stamp = FileStamp::of(path);
    return item;
}

// The view the window's stack shows, or null before any view has been built.
QWidget *currentView(MainWindow &window)
{
    auto *stacked = window.findChild<QStackedWidget *>();
    return stacked ? stacked->currentWidget() : nullptr;
}

// Rows of the window's table, or -1 while no table or model exists; a QTRY comparison against a
// positive count treats -1 as not yet reached.
int tableRows(MainWindow &window)
{
    auto *table = window.findChild<TTableView *>();
    return table && table->model() ? table->model()->rowCount() : -1;
}

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

} // namespace

// Members live for the whole test case: m_music holds the fixture copies, the two servers take
// analytics and update requests, and m_browser records each URL the desktop is asked to open.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startRestoresTheLastList();
    void startWithoutUsableRecordsShowsHome_data();
    void startWithoutUsableRecordsShowsHome();
    void fileDeletedBetweenRunsIsDropped();
    void startPlacesTheWindow();
    void viewsAreBuiltOnFirstUse();
    void addedFilesSwitchToTheTagEditView();
    void ctrlOOnTheStartScreenAddsFiles();

    void closeAsksOnceWhenModified_data();
    void closeAsksOnceWhenModified();

    void webPagesAndLogFolder_data();
    void webPagesAndLogFolder();
    void webPagesAndLogFolderWithoutDesktop_data();
    void webPagesAndLogFolderWithoutDesktop();
    void commandLinePathsAreOpenedAsADrop();
    void laterLaunchArgumentsAreAdded();
    void aboutDialogIsKept();
    void preferencesApplyAndCancel_data();
    void preferencesApplyAndCancel();
    void automaticCheckShowsOnlyAvailable_data();
    void automaticCheckShowsOnlyAvailable();
    void checkForUpdatesReusesTheDialog();

    void borderAndStateSignal();

private:
    // Stores items at the path the window's start reads, as the list a previous run left behind.
    void writeRecords(const QList<ID3TagItem> &items);
    QList<ID3TagItem> threeFiles();

    QTemporaryDir m_music;
    HttpTestServer m_analytics;
    HttpTestServer m_updates;
    UrlRecorder m_browser;
};

void TestMainWindow::initTestCase()
{
    testsupport::initTestEnvironment();
    // No file manager of the desktop session may answer "Open Log Folder".
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonnary-test-bus");
    // Every https, http and file URL the code opens goes to m_browser's open slot instead of a
    // browser or file manager.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_browser, "open");
    QVERIFY(m_music.isValid());
    QVERIFY(m_analytics.listen());
    QVERIFY(m_updates.listen());
    BusinessManager *business = BusinessManager::instance();
    // Analytics requests go to the local server. If this URL is refused, the whole case fails in
    // initTestCase.
    QVERIFY(business->setAnalyticsBaseUrl(m_analytics.baseUrl()));
    // A real-looking property: with the placeholder nothing would be sent.
    business->setAnalyticsTrackingId(QStringLiteral("UA-123456789-1"));
    QVERIFY(business->setUpdateServiceBaseUrl(m_updates.baseUrl()));
    Uihelper::getSingleton();
    // The welcome page is not what these tests look at.
    QSettings().setValue(QStringLiteral("firstLaunch"), true);
}

void TestMainWindow::init()
{
    // Each test compares the URL list with exactly what it opened, so entries from earlier tests
    // must be removed.
    m_browser.urls.clear();
    QSettings settings;
    // Removes stored preferences, so the preferences test first sees the default "2.4" and, after
    // Cancel, no stored values.
    settings.remove(QStringLiteral("ID3v2Version"));
    settings.remove(QStringLiteral("FlacTag"));
}

void TestMainWindow::cleanup()
{
    // The lists are cleared first, then the test waits for the manager, whose background work
    // writes the records file, and only then removes that file. Removing it earlier could leave a
    // file written after the removal.
    batchtest::clearLists();
    manager()->waitForIdle();
    QFile::remove(utils::getMusicFileRecordsPath());
}

void TestMainWindow::writeRecords(const QList<ID3TagItem> &items)
{
    // QVERIFY in a void helper returns only from the helper; the calling test goes on, but it is
    // marked failed.
    QVERIFY(MusicFileRecords::write(utils::getMusicFileRecordsPath(), items));
}

QList<ID3TagItem> TestMainWindow::threeFiles()
{
    QList<ID3TagItem> items;
    // One mp3, one flac and one ogg, so restoring covers three formats; their titles are Song 0,
    // Song 1 and Song 2 by index.
    const QStringList names{"sample.mp3", "sample.flac", "sample.ogg"};
    for (int i = 0; i < names.size(); ++i) {
        const QString path = testsupport::copyFixture(names.at(i), m_music.path() + "/list");
        items << itemFor(path, QStringLiteral("Song %1").arg(i));
    }
    return items;
}

void TestMainWindow::startRestoresTheLastList()
{
    const QList<ID3TagItem> stored = threeFiles();
    writeRecords(stored);

    MainWindow window;
    // start reads the records written above; with usable records it shows TagEditView with three
    // rows.
    window.start();
    QVERIFY(window.isVisible());
    QVERIFY(qobject_cast<TagEditView *>(currentView(window)));
    QCOMPARE(tableRows(window), 3);

    const QList<ID3TagItem> displayed = *manager()->displayedDataModel();
    QCOMPARE(batchtest::pathsOf(displayed), batchtest::pathsOf(stored));
    for (const ID3TagItem &item : displayed) {
        // itemFor stored each item as Saved, and restoring resets that to NoState; nothing counts
        // as modified.
        QCOMPARE(item.saveState, qint32(ID3TagItem::NoState));
        QVERIFY(!item.modified);
    }
    // The title comes back as written: index 2 was saved as Song 2.
    QCOMPARE(displayed.at(2).title, QStringLiteral("Song 2"));
}

void TestMainWindow::startWithoutUsableRecordsShowsHome_data()
{
    // Four ways the records file can be unusable; each must end on HomeView with both lists empty.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("garbage") << "garbage";
}

void TestMainWindow::startWithoutUsableRecordsShowsHome()
{
    QFETCH(QString, kind);
    const QString recordsPath = utils::getMusicFileRecordsPath();
    // For "empty", bytes stays empty, so the file is created with zero length.
    if (kind != QLatin1String("missing")) {
        QByteArray bytes;
        if (kind == QLatin1String("truncated")) {
            writeRecords(threeFiles());
            QFile full(recordsPath);
            QVERIFY(full.open(QIODevice::ReadOnly));
            bytes = full.readAll();
            // Makes sure the file is long enough that half of it is a partial list and not nearly
            // nothing.
            QVERIFY(bytes.size() > 20);
            // Into the items, not only the stamps that follow them.
            bytes.truncate(bytes.size() / 2);
        } else if (kind == QLatin1String("garbage")) {
            // Fourteen bytes that must not read as a record list; the explicit length keeps every
            // byte.
            bytes = QByteArray("\x7f\xff\xff\xffnot a list", 14);
        }
        QFile file(recordsPath);
        // Truncate makes the file exactly bytes long, whatever was there before.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    MainWindow window;
    window.start();
    QVERIFY(qobject_cast<HomeView *>(currentView(window)));
    // A partly readable list is not shown: both the original and the displayed lists stay empty.
    QVERIFY(manager()->originalDataModel()->isEmpty());
    QVERIFY(manager()->displayedDataModel()->isEmpty());
}

void TestMainWindow::fileDeletedBetweenRunsIsDropped()
{
    const QList<ID3TagItem> stored = threeFiles();
    writeRecords(stored);
    // The middle file is removed after its record was written, as if it had been deleted between
    // two runs.
    QVERIFY(QFile::remove(stored.at(1).filePath));

    MainWindow window;
    window.start();
    QVERIFY(qobject_cast<TagEditView *>(currentView(window)));
    // Only files 0 and 2 remain, in their stored order.
    QCOMPARE(tableRows(window), 2);
    const QStringList expected{stored.at(0).filePath, stored.at(2).filePath};
    QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), expected);

    // The records file no longer names the deleted file.
    manager()->waitForIdle();
    QCOMPARE(batchtest::pathsOf(MusicFileRecords::read(utils::getMusicFileRecordsPath())), expected);
}

void TestMainWindow::startPlacesTheWindow()
{
    MainWindow window;
    window.start();
    // The expected size and minimum size are fixed design sizes passed through Uihelper's scaling
    // for this screen.
    const QSize expected(Uihelper::scaledX(988), Uihelper::scaledY(598));
    QCOMPARE(window.size(), expected);
    QCOMPARE(window.minimumSize(), QSize(Uihelper::scaledX(840), Uihelper::scaledY(520)));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred in the primary screen's available area. For example, available x 0, width 1920 and
    // window width 988 give x = (1920 - 988) / 2 = 466.
    QCOMPARE(window.pos().x(), available.x() + (available.width() - window.width()) / 2);
    QCOMPARE(window.pos().y(), available.y() + (available.height() - window.height()) / 2);
    // The window is frameless and draws its own border, which borderAndStateSignal checks.
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    // start registers the window as the main window in the Uihelper singleton.
    QCOMPARE(Uihelper::getSingleton()->mainWindow(), &window);
}

void TestMainWindow::viewsAreBuiltOnFirstUse()
{
    MainWindow window;
    // Without start, no view exists yet; startView builds each view on its first request.
    QVERIFY(!window.findChild<HomeView *>());
    QVERIFY(!window.findChild<TagEditView *>());
    window.startView(MainWindow::ViewHome);
    QVERIFY(window.findChild<HomeView *>());
    QVERIFY(!window.findChild<TagEditView *>());
    window.startView(MainWindow::ViewTagEdit);
    QVERIFY(qobject_cast<TagEditView *>(currentView(window)));
    // An unknown view id such as 7 leaves the current view as it was.
    window.startView(7);
    QVERIFY(qobject_cast<TagEditView *>(currentView(window)));
    window.startView(MainWindow::ViewHome);
    QVERIFY(qobject_cast<HomeView *>(currentView(window)));
    // Each view was requested twice but built only once.
    QCOMPARE(window.findChildren<HomeView *>().size(), 1);
    QCOMPARE(window.findChildren<TagEditView *>().size(), 1);
}

void TestMainWindow::addedFilesSwitchToTheTagEditView()
{
    // The files are only copied, not written to the records, so start shows HomeView.
    const QList<ID3TagItem> files = threeFiles();
    MainWindow window;
    window.start();
    auto *home = qobject_cast<HomeView *>(currentView(window));
    QVERIFY(home);

    // The progress box of the batch closes itself; nothing has to be answered.
    home->openMusicFiles(batchtest::pathsOf(files));
    // Adding happens asynchronously, so the test polls for the switch with a long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TagEditView *>(currentView(window)), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(window), 3, 5000);
    manager()->waitForIdle();
    // The added files are also stored in the records, in the order they were given.
    QCOMPARE(batchtest::pathsOf(MusicFileRecords::read(utils::getMusicFileRecordsPath())), batchtest::pathsOf(files));
}

// The start screen has no control that takes the keyboard: Ctrl+O reaches the window itself
// and opens the file dialog, as its button does.
void TestMainWindow::ctrlOOnTheStartScreenAddsFiles()
{
    MainWindow window;
    window.start();
    QVERIFY(qobject_cast<HomeView *>(currentView(window)));
    // Ctrl+O reaches the add-files action through eventChanged; the spy checks that it fired once.
    QSignalSpy events(Uihelper::getSingleton(), &Uihelper::eventChanged);
    // Rejects the file dialog, so exec() returns with no file added.
    ModalDriver driver([](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        dialog->reject();
        return true;
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    // Exactly one dialog, a QFileDialog, was answered; QTRY also covers a dialog that opens after
    // keyClick returned.
    QTRY_COMPARE_WITH_TIMEOUT(driver.classes, QStringList{QStringLiteral("QFileDialog")}, 5000);
    QCOMPARE(events.count(), 1);
    // The event carries its type as the first argument, which must be AddMusicFiles.
    QCOMPARE(events.first().first().value<Uihelper::EventType>(), Uihelper::AddMusicFiles);
    // A plain letter is no command.
    QTest::keyClick(&window, Qt::Key_O);
    QCOMPARE(events.count(), 1);
}

void TestMainWindow::closeAsksOnceWhenModified_data()
{
    QTest::addColumn<int>("modifiedRow"); // -1: no modified item
    QTest::addColumn<int>("answer");      // button id pressed in the question
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("questions");
    // With nothing modified the window closes without any question, so answer 0 is never pressed.
    QTest::newRow("nothing modified") << -1 << 0 << true << 0;
    QTest::newRow("modified, No") << 1 << 1 << false << 1;
    // Id 0 is the close button, which keeps the window open just as No does.
    QTest::newRow("modified, close button") << 1 << 0 << false << 1;
    QTest::newRow("modified, Yes") << 1 << 2 << true << 1;
    // Row 0 and row 2 are both modified here, and still only one question is asked.
    QTest::newRow("two modified, Yes") << 0 << 2 << true << 1;
}

void TestMainWindow::closeAsksOnceWhenModified()
{
    QFETCH(int, modifiedRow);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(int, questions);

    writeRecords(threeFiles());
    MainWindow window;
    window.start();
    // A reference into the manager's displayed list, so the edits below are what close() sees.
    QList<ID3TagItem> &displayed = *manager()->displayedDataModel();
    QCOMPARE(displayed.size(), 3);
    if (modifiedRow >= 0) {
        displayed[modifiedRow].modified = true;
        displayed[modifiedRow].title = QStringLiteral("edited");
        displayed[2].modified = true; // a second edit still asks only once
    }

    QString message;
    // The text is read before the button is pressed, while the box still exists.
    ModalDriver driver([&](QWidget *modal) {
        if (auto *box = qobject_cast<TMessageBox *>(modal))
            message = batchtest::messageOf(box);
        return pressButton(modal, answer);
    });
    // close() asks its question modally and returns whether the window actually closed.
    QCOMPARE(window.close(), closes);
    QCOMPARE(driver.answered.size(), questions);
    QCOMPARE(window.isVisible(), !closes);
    if (questions) {
        QCOMPARE(driver.classes.first(), QStringLiteral("TMessageBox"));
        QCOMPARE(message, QStringLiteral("Are you sure to undo changes to all songs?\nYou have unsaved changes, Are "
                                         "you sure you want to exit?"));
        // Nothing was saved or undone on the way.
        QVERIFY(displayed.at(modifiedRow).modified);
        // The original list keeps the file's title; for example, row 1 still reads Song 1 although
        // its displayed title is "edited".
        QCOMPARE(manager()->originalDataModel()->at(modifiedRow).title, QStringLiteral("Song %1").arg(modifiedRow));
    }
}

void TestMainWindow::webPagesAndLogFolder_data()
{
    QTest::addColumn<Uihelper::EventType>("event");
    QTest::addColumn<QUrl>("expected");
    // Both pages are built on the site base from utils; the log folder is opened as a file URL.
    const QString site = QString::fromLatin1(utils::kWebSiteBaseUrl);
    QTest::newRow("guide") << Uihelper::OpenGuidePage << QUrl(site + "/guide/sonnary-id3-music-tag-editor");
    QTest::newRow("faq") << Uihelper::OpenFaqPage << QUrl(site + "/support/");
    QTest::newRow("log folder") << Uihelper::OpenLogFolder << QUrl::fromLocalFile(utils::getLogPath());
}

void TestMainWindow::webPagesAndLogFolder()
{
    QFETCH(Uihelper::EventType, event);
    QFETCH(QUrl, expected);
    MainWindow window;
    // The window only needs to exist, not to be started, to handle these Uihelper events.
    Uihelper::getSingleton()->requestEvent(event, QVariant());
    QCOMPARE(m_browser.urls, QList<QUrl>{expected});

    // Events meant for other receivers open nothing here.
    Uihelper::getSingleton()->requestEvent(Uihelper::TogglePlayPause, QVariant());
    QCOMPARE(m_browser.urls.size(), 1);
}

void TestMainWindow::webPagesAndLogFolderWithoutDesktop_data()
{
    // The same three events, this time with no URL handler installed.
    webPagesAndLogFolder_data();
}

// With no browser and no file manager to start, the user is told where the page or folder is
// instead of nothing happening.
void TestMainWindow::webPagesAndLogFolderWithoutDesktop()
{
    QFETCH(Uihelper::EventType, event);
    QFETCH(QUrl, expected);
    MainWindow window;
    // With the handlers removed and the session bus pointing nowhere, opening the URL fails.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // The box that tells where the page or folder is gets answered with button 1.
    const auto answer = batchtest::answerNextBox(1);
    Uihelper::getSingleton()->requestEvent(event, QVariant());
    // The handlers are restored before any QCOMPARE, which would return early and leave later
    // tests without them.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_browser, "open");
    QCOMPARE(answer->answered, 1);
    // The message must show a local path for the log folder and the full URL for a web page.
    const QString where = expected.isLocalFile() ? expected.toLocalFile() : expected.toString();
    QVERIFY2(answer->message.contains(where), qPrintable(answer->message));
    QVERIFY(m_browser.urls.isEmpty());
}

void TestMainWindow::commandLinePathsAreOpenedAsADrop()
{
    const QString folder = m_music.path() + QStringLiteral("/given");
    const QString a = testsupport::copyFixture(QStringLiteral("sample.mp3"), folder + QStringLiteral("/cd1"));
    const QString b = testsupport::copyFixture(QStringLiteral("sample.flac"), folder + QStringLiteral("/cd2"));
    // A non-music file inside the folder, which the read must leave out.
    QVERIFY(testsupport::copyFixture(QStringLiteral("cover.png"), folder).size() > 0);
    const QString single = testsupport::copyFixture(QStringLiteral("sample.ogg"), m_music.path() + QStringLiteral("/one"));
    // An image passed by name next to single, which must also be left out.
    const QString notMusic = testsupport::copyFixture(QStringLiteral("cover.jpg"), m_music.path() + QStringLiteral("/one"));

    MainWindow window;
    window.start();
    QVERIFY(qobject_cast<HomeView *>(currentView(window)));
    // A folder is read with everything below it; music files given by name, once each; what
    // is no music or not there at all is left out.
    window.openPaths({folder, single, notMusic, m_music.path() + QStringLiteral("/missing.mp3"), single});
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TagEditView *>(currentView(window)), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(window), 3, 5000);
    // The folder's files come first, cd1 before cd2, then single once; the duplicate, the image
    // and the missing path add nothing.
    QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), (QStringList{a, b, single}));

    // Files already listed are not read a second time.
    window.openPaths({folder});
    // Nothing observable changes here, so a short wait gives a wrongly started read time to show
    // up in the table.
    QTest::qWait(200);
    QCOMPARE(tableRows(window), 3);
}

// What a later launch hands over (through the single-instance guard) is added like a drop;
// an option in it is no reason to act.
void TestMainWindow::laterLaunchArgumentsAreAdded()
{
    const QString first = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_music.path() + QStringLiteral("/later"));
    const QString second = testsupport::copyFixture(QStringLiteral("sample.flac"), m_music.path() + QStringLiteral("/later"));
    MainWindow window;
    window.start();
    window.openArguments({first});
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(window), 1, 20000);
    // An option alone adds no row; the row count only changes once second arrives.
    window.openArguments({QStringLiteral("--help")});
    // first is already listed, so only second is new, which makes two rows.
    window.openArguments({second, first});
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(window), 2, 20000);
    // Order of arrival: first, then second.
    QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), (QStringList{first, second}));
}

void TestMainWindow::aboutDialogIsKept()
{
    MainWindow window;
    // Presses button 0, the close button, on each dialog that opens.
    ModalDriver driver([](QWidget *modal) { return pressButton(modal, 0); });
    Uihelper::getSingleton()->requestEvent(Uihelper::ShowAboutDialog, QVariant());
    // Requested twice; each time the dialog opens modally and is answered before requestEvent
    // returns.
    Uihelper::getSingleton()->requestEvent(Uihelper::ShowAboutDialog, QVariant());
    QCOMPARE(driver.answered.size(), 2);
    QVERIFY(qobject_cast<AboutDialog *>(driver.answered.at(0)));
    // Both answers point to the same widget, so the dialog is kept and reused.
    QCOMPARE(driver.answered.at(0), driver.answered.at(1));
    // Built without a parent: a window of its own, not a child of the main window.
    QVERIFY(!driver.answered.at(0)->parentWidget());
}

void TestMainWindow::preferencesApplyAndCancel_data()
{
    QTest::addColumn<int>("buttonId");
    QTest::addColumn<QVariant>("storedVersion");
    QTest::addColumn<QVariant>("storedFlacTag");
    // Apply stores what the driver chose: index 1 in the two combos is stored as 3 and 1.
    QTest::newRow("Apply") << 2 << QVariant(3) << QVariant(1);
    // Cancel and the close button store nothing, so both keys stay absent and read back as an
    // invalid QVariant.
    QTest::newRow("Cancel") << 1 << QVariant() << QVariant();
    QTest::newRow("close button") << 0 << QVariant() << QVariant();
}

void TestMainWindow::preferencesApplyAndCancel()
{
    QFETCH(int, buttonId);
    QFETCH(QVariant, storedVersion);
    QFETCH(QVariant, storedFlacTag);

    MainWindow window;
    QStringList shownVersions;
    ModalDriver driver([&](QWidget *modal) {
        auto *dialog = qobject_cast<PreferencesDialog *>(modal);
        if (!dialog)
            return false;
        const auto combos = dialog->findChildren<TComboBox *>();
        // Waits until both combos exist; the first holds the ID3v2 version, the second the FLAC
        // tag.
        if (combos.size() != 2)
            return false;
        // Records what the dialog shows on opening, before the driver changes it.
        shownVersions << combos.at(0)->currentText();
        combos.at(0)->setCurrentIndex(1); // "2.3"
        combos.at(1)->setCurrentIndex(1); // "ID3v2"
        return pressButton(modal, buttonId);
    });
    Uihelper::getSingleton()->requestEvent(Uihelper::ShowPreferencesDialog, QVariant());
    QCOMPARE(driver.answered.size(), 1);
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("ID3v2Version")), storedVersion);
    QCOMPARE(settings.value(QStringLiteral("FlacTag")), storedFlacTag);

    // Opened again, the dialog shows what is stored, not what was last chosen in it.
    Uihelper::getSingleton()->requestEvent(Uihelper::ShowPreferencesDialog, QVariant());
    QCOMPARE(driver.answered.size(), 2);
    QCOMPARE(driver.answered.at(0), driver.answered.at(1));
    // The first opening shows the default 2.4, since init removed the setting.
    QCOMPARE(shownVersions.at(0), QStringLiteral("2.4"));
    QCOMPARE(shownVersions.at(1), storedVersion.isValid() ? QStringLiteral("2.3") : QStringLiteral("2.4"));
}

void TestMainWindow::automaticCheckShowsOnlyAvailable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("dialogs");
    // Only this row, whose version is higher than the others, expects a dialog; the remaining rows
    // stay silent.
    QTest::newRow("available") << 200
                               << QByteArray(R"({"Version":"3.0.0","Size":"20 MB","Download URL":"https://example.org/d"})")
                               << 1;
    QTest::newRow("up to date") << 200 << QByteArray(R"({"Version":"2.0.0"})") << 0;
    QTest::newRow("older") << 200 << QByteArray(R"({"Version":"1.9.9"})") << 0;
    QTest::newRow("not json") << 200 << QByteArray("<html></html>") << 0;
    QTest::newRow("server error") << 500 << QByteArray() << 0;
}

void TestMainWindow::automaticCheckShowsOnlyAvailable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, dialogs);

    MainWindow window;
    // The local update server answers the next check with this status and body.
    m_updates.setResponse(status, body);
    QString statusText;
    // Collects every label text of an update dialog, then closes it with button 0.
    ModalDriver driver([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<AppUpdateDialog *>(modal)) {
            const auto labels = dialog->centralWidget()->findChildren<TTextLabel *>();
            for (TTextLabel *label : labels)
                statusText += label->text() + QLatin1Char('\n');
        }
        return pressButton(modal, 0);
    });
    QSignalSpy finished(BusinessManager::instance(), &BusinessManager::versionCheckFinished);
    // The check the window starts by itself a minute after it was built.
    BusinessManager::instance()->checkLastedVersion();
    // Waiting on versionCheckFinished also covers the rows with no dialog, where the driver has
    // nothing to wait for.
    QVERIFY(finished.wait(10000));
    QCOMPARE(driver.answered.size(), dialogs);
    if (dialogs) {
        QVERIFY(qobject_cast<AppUpdateDialog *>(driver.answered.first()));
        QVERIFY(statusText.contains(QStringLiteral("A new version is available!")));
        QVERIFY(statusText.contains(QStringLiteral("3.0.0")));
        QVERIFY(m_browser.urls.isEmpty()); // closing is not upgrading
    }
}

void TestMainWindow::checkForUpdatesReusesTheDialog()
{
    MainWindow window;
    // The same version as the up-to-date row, so the manual check ends as up to date.
    m_updates.setResponse(200, R"({"Version":"2.0.0"})");
    // Long enough for the waiting state to be seen before the answer arrives.
    m_updates.setResponseDelay(400);
    // Each distinct set of label texts, in the order the dialog showed them.
    QStringList seenWhileOpen;
    ModalDriver driver([&](QWidget *modal) {
        auto *dialog = qobject_cast<AppUpdateDialog *>(modal);
        if (!dialog)
            return false;
        QString texts;
        const auto labels = dialog->centralWidget()->findChildren<TTextLabel *>();
        for (TTextLabel *label : labels)
            texts += label->text() + QLatin1Char('\n');
        // Only changes are recorded, so seenWhileOpen.first() is the first state that was seen.
        if (seenWhileOpen.isEmpty() || seenWhileOpen.last() != texts)
            seenWhileOpen << texts;
        // The result of the check arrives while the dialog is open.
        if (!texts.contains(QStringLiteral("Current version is up to date.")))
            return false;
        return pressButton(modal, 0);
    });

    const int requestsBefore = m_updates.requestCount();
    // The manual check opens the dialog modally and returns once the driver has closed it.
    Uihelper::getSingleton()->requestEvent(Uihelper::CheckForUpdates, QVariant());
    QCOMPARE(driver.answered.size(), 1);
    QVERIFY(seenWhileOpen.first().contains(QStringLiteral("Waiting for checking...")));

    seenWhileOpen.clear();
    Uihelper::getSingleton()->requestEvent(Uihelper::CheckForUpdates, QVariant());
    QCOMPARE(driver.answered.size(), 2);
    // The second manual check reuses the first dialog.
    QCOMPARE(driver.answered.at(0), driver.answered.at(1));
    QVERIFY2(seenWhileOpen.first().contains(QStringLiteral("Waiting for checking...")),
             qPrintable(seenWhileOpen.first()));
    // Each manual check sends its own request to the server.
    QCOMPARE(m_updates.requestCount() - requestsBefore, 2);
    // Reset, so the automatic check below is answered at once.
    m_updates.setResponseDelay(0);

    // Once the user has asked, a later automatic result updates the dialog without showing it.
    m_updates.setResponse(200, R"({"Version":"3.0.0"})");
    QSignalSpy finished(BusinessManager::instance(), &BusinessManager::versionCheckFinished);
    BusinessManager::instance()->checkLastedVersion();
    QVERIFY(finished.wait(10000));
    // No dialog was shown, so answered still holds two entries.
    QCOMPARE(driver.answered.size(), 2);
    auto *dialog = qobject_cast<AppUpdateDialog *>(driver.answered.at(0));
    QVERIFY(!dialog->isVisible());
    bool showsAvailable = false;
    const auto labels = dialog->centralWidget()->findChildren<TTextLabel *>();
    for (TTextLabel *label : labels)
        showsAvailable = showsAvailable || label->text() == QLatin1String("A new version is available!");
    QVERIFY(showsAvailable);
}

void TestMainWindow::borderAndStateSignal()
{
    MainWindow window;
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabbed after exposure, so the painted border is in the image.
    const QImage image = window.grab().toImage();
    const QColor border(215, 215, 215);
    // The middle pixels of the left, right and bottom edges must all be the border grey.
    QCOMPARE(image.pixelColor(0, image.height() / 2), border);
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() / 2), border);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 1), border);

    // windowStateChanged carries the new state as its first argument.
    QSignalSpy states(&window, &MainWindow::windowStateChanged);
    window.showMaximized();
    // State changes arrive through the window system, so the test polls for them.
    QTRY_VERIFY(!states.isEmpty());
    QVERIFY(states.last().at(0).value<Qt::WindowStates>() & Qt::WindowMaximized);
    window.showNormal();
    QTRY_VERIFY(!(states.last().at(0).value<Qt::WindowStates>() & Qt::WindowMaximized));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
