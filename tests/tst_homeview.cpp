/*
 * Drives a shown HomeView through every way it takes in music files (the file dialog, its add
 * button, an event-bus request, drag-and-drop and direct openMusicFiles calls), then checks what
 * it hands over in musicFilesAddFinished, what the progress box shows and which usage events reach
 * a local HTTP collector. init gives each test a fresh temporary folder and view. cleanup waits
 * for the tag manager's read worker to go idle before deleting the view, closes any leftover
 * progress box and clears the batch helper's lists. Modal file dialogs are answered from a polling
 * timer, because opening one blocks in a nested event loop. Test order matters:
 * fileDialogReadsOnlyFilesNotListed must be the first test to accept files from a dialog.
 */
#include "batchtesthelpers.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "testsupport.h"
#include "ui/homeview.h"
#include "viewtestsupport.h"
#include "widgets/timagelabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

namespace {

// Text named .flac: a FLAC file must begin with "fLaC", so reading it fails (and costs the
// worker's two-second pause). TagLib would take any bytes named .mp3 for an MPEG file.
QString writeBrokenFile(const QString &path)
{
    QFile file(path);
    // If the file can't be created, an empty string is returned in place of the path, and callers
    // put that value straight into their path lists.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("this is no music file, just text with a music suffix\n");
    return path;
}

TMessageBox *progressBox()
{
    // Null when no progress box is visible. The tests use null to tell that the box has closed.
    return batchtest::visibleBox(TMessageBox::Progress);
}

// "message|progress text|bar value/bar maximum" of a progress box.
QString boxState(TMessageBox *box)
{
    QStringList texts;
    const auto labels = box->findChildren<TTextLabel *>();
    for (const TTextLabel *label : labels) {
        // Empty labels are skipped so unset labels add no fields. The order follows findChildren.
        // For example, the message, the file result and the count label give "Adding Files...|[OK]
        // c.ogg|2/2", and the bar part then adds "|2/2".
        if (!label->text().isEmpty())
            texts << label->text();
    }
    // Precondition: the box has a QProgressBar child, because bar is dereferenced without a check.
    const QProgressBar *bar = box->findChild<QProgressBar *>();
    return texts.join(QLatin1Char('|')) + QStringLiteral("|%1/%2").arg(bar->value()).arg(bar->maximum());
}

// Runs action on the next file dialog that opens (from a timer, since the dialog is modal).
void whenFileDialogOpens(const std::function<void(QFileDialog *)> &action)
{
    // The timer has no parent and polls every 10 ms. Its timeouts still fire inside the modal
    // dialog's nested event loop, which is what lets the action reach a dialog that blocks its
    // caller.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping and deleting the timer before the action runs ensures the action runs only
        // once, for the first visible file dialog.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start(10);
}

void chooseFiles(QFileDialog *dialog, const QString &folder, const QStringList &names)
{
    // The names are typed into the widget dialog's "fileNameEdit" line edit, so this needs Qt's
    // widget-based dialog rather than a native one. They are typed quoted and space-separated, as
    // in "a.mp3" "b.flac", which the dialog reads as a multiple selection.
    dialog->setDirectory(folder);
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
    // accept is invoked through the meta-object, just as if the user had confirmed the typed
    // names.
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

class TestHomeView : public QObject
{
    Q_OBJECT

private:
    // The collector lives for the whole run. init clears its requests, so each test sees only the
    // events it causes.
    HttpTestServer m_collect;
    // Recreated per test. cleanup resets it, which deletes every copied and broken file.
    std::unique_ptr<QTemporaryDir> m_dir;
    HomeView *m_view = nullptr;

    ID3TagManager *manager() const { return ID3TagManager::instance(); }

    // Copies a fixture to relativePath under the test folder and returns the new path. The tests
    // check for an empty path as a sign of failure.
    QString copy(const QString &fixture, const QString &relativePath) const
    {
        return testsupport::copyFixture(fixture, m_dir->path(), relativePath);
    }

    QStringList functionEvents() const
    {
        QStringList events;
        for (const HttpTestServer::Request &request : m_collect.requests()) {
            // Only requests whose form field ec is "Function" count. Each one is rendered as
            // ea/el, for example "Add/MP3", in arrival order.
            if (request.formValue(QStringLiteral("ec")) == QLatin1String("Function"))
                events << request.formValue(QStringLiteral("ea")) + QLatin1Char('/') +
                              request.formValue(QStringLiteral("el"));
        }
        return events;
    }

    // Everything the view handed over until the read worker is idle, batch by batch.
    QList<QStringList> batchesUntilIdle(QSignalSpy &spy, int expectedBatches)
    {
        // The first wait runs only when batches are still missing. The loop then keeps waiting
        // while batches are short, ending early once a 20-second wait times out with no new
        // signal.
        if (spy.size() < expectedBatches)
            spy.wait(20000);
        while (spy.size() < expectedBatches && spy.wait(20000)) {
        }
        // After the wanted count, the worker is drained and 50 ms lets queued signals land. A
        // batch beyond expectedBatches would then still show up in the result and fail the
        // comparison.
        manager()->waitForIdle();
        QTest::qWait(50);
        QList<QStringList> batches;
        for (const QList<QVariant> &arguments : qAsConst(spy))
            batches << batchtest::pathsOf(arguments.at(0).value<QList<ID3TagItem>>());
        return batches;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Registration lets QSignalSpy store QList<ID3TagItem> arguments and lets value<> read
        // them back.
        ID3TagItem::registerMetaType();
        QVERIFY(viewtestsupport::collectUsageEvents(m_collect, 5));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_view = new HomeView;
        QVERIFY(viewtestsupport::showExposed(m_view, 800, 600));
        // Events caused by showing the view are allowed to arrive and are then cleared, so they
        // don't mix into a test's expected events.
        viewtestsupport::settleUsageEvents(m_collect);
        m_collect.clearRequests();
    }

    void cleanup()
    {
        // The worker is drained and queued signals are delivered while the view still exists,
        // before it is deleted.
        manager()->waitForIdle();
        QTest::qWait(20);
        delete m_view;
        m_view = nullptr;
        if (TMessageBox *box = progressBox())
            box->close();
        batchtest::clearLists();
        m_dir.reset();
    }

    void invitation()
    {
        QVERIFY(m_view->acceptDrops());
        QStringList texts;
        for (const TTextLabel *label : m_view->findChildren<TTextLabel *>())
            texts << label->text();
        QCOMPARE(texts, QStringList{"Drag or add music files to start"});
        const auto buttons = m_view->findChildren<TPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Add music files"));
        // The expected sizes go through the same Uihelper scaling as the view, so the check holds
        // at any scale factor.
        QCOMPARE(buttons.first()->size(), QSize(Uihelper::scaledX(180), Uihelper::scaledY(35)));
        QCOMPARE(m_view->findChild<TImageLabel *>()->height(), Uihelper::scaledY(324));
        QVERIFY(!m_view->findChild<TImageLabel *>()->pixmap().isNull());
    }

    // Must run before any other test lets a file dialog return files: only the first dialog
    // of a run opens in the Music folder.
    void fileDialogReadsOnlyFilesNotListed()
    {
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        QVERIFY(QDir().mkpath(music));
        const QString a = copy("sample.mp3", "pick/a.mp3");
        const QString b = copy("sample.flac", "pick/b.flac");
        const QString c = copy("sample.ogg", "pick/c.ogg");
        // b is already in the manager's list, so the dialog's read skips it. Only a and c are
        // handed over, and the progress box counts 2 rather than 3.
        ID3TagItem listed;
        listed.filePath = b;
        manager()->appendItem(listed);

        QString startFolder;
        QStringList filters;
        QString caption;
        // The dialog's caption, folder and filters are recorded before the files are chosen,
        // because choosing accepts and closes the dialog.
        whenFileDialogOpens([&](QFileDialog *dialog) {
            startFolder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            caption = dialog->windowTitle();
            chooseFiles(dialog, m_dir->path() + "/pick", {"a.mp3", "b.flac", "c.ogg"});
        });
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        QString finalState;
        QObject context;
        // The context object disconnects this lambda when the test returns. It captures the box at
        // the moment the batch finishes, before the box closes.
        connect(m_view, &HomeView::musicFilesAddFinished, &context, [&finalState] {
            if (TMessageBox *box = progressBox())
                finalState = boxState(box);
        });
        // Blocks until the dialog closes; the timer set up above answers it.
        m_view->getOpenMusicFileNames();

        QCOMPARE(caption, QStringLiteral("Open"));
        QCOMPARE(startFolder, QDir(music).absolutePath());
        QCOMPARE(filters,
                 QStringList{"Music ( *.MP3 *.M4A *.M4R *.FLAC *.OGG *.WAV *.APE *.ASF *.WMA *.AIFF *.AIF )"});
        QVERIFY(finished.wait(20000));
        QCOMPARE(batchtest::pathsOf(finished.first().first().value<QList<ID3TagItem>>()), (QStringList{a, c}));
        QCOMPARE(finalState, QStringLiteral("Adding Files...|[OK] c.ogg|2/2|2/2"));
        // The folder the files were picked from is remembered in QSettings under LastAddFilesPath.
        QCOMPARE(QSettings().value("LastAddFilesPath").toString(), m_dir->path() + "/pick");
        QTRY_VERIFY(!progressBox());

        // Later dialogs open where the dialog last was; nothing chosen reads nothing.
        whenFileDialogOpens([&](QFileDialog *dialog) {
            startFolder = dialog->directory().absolutePath();
            // A rejected dialog yields no files, so no read starts and musicFilesAddFinished is
            // not emitted again.
            dialog->reject();
        });
        m_view->getOpenMusicFileNames();
        QCOMPARE(startFolder, QDir(m_dir->path() + "/pick").absolutePath());
        // The 50 ms gives any stray batch time to emit before the count is checked.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    void fileDialogOpeners_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("add button") << true;
        QTest::newRow("event bus") << false;
    }

    void fileDialogOpeners()
    {
        QFETCH(bool, byButton);
        bool opened = false;
        whenFileDialogOpens([&opened](QFileDialog *dialog) {
            opened = true;
            dialog->reject();
        });
        // Both openers show the dialog synchronously, so opened is already true when the call
        // returns.
        if (byButton)
            m_view->findChild<TPushButton *>()->click();
        else
            Uihelper::getSingleton()->requestEvent(Uihelper::AddMusicFiles, QVariant());
        QVERIFY(opened);
        // Other events of the bus leave the view alone.
        Uihelper::getSingleton()->requestEvent(Uihelper::TogglePlayPause, QVariant());
        // A TogglePlayPause request must open no modal widget.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void batchShowsEveryAnswer()
    {
        const QStringList paths = {copy("sample.mp3", "a.mp3"), copy("sample.flac", "b.flac"),
                                   writeBrokenFile(m_dir->path() + "/c.flac"), copy("sample.ogg", "d.ogg")};
        QStringList states;
        QObject context;
        // Connected after the view, so each answer has reached the box when this runs (the
        // last one while the box waits to close).
        connect(manager(), &ID3TagManager::readFinished, &context,
                [&states] {
                    if (TMessageBox *box = progressBox())
                        states << boxState(box);
                },
                Qt::QueuedConnection);
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);

        m_view->openMusicFiles(paths);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(batchtest::pathsOf(finished.first().first().value<QList<ID3TagItem>>()),
                 (QStringList{paths.at(0), paths.at(1), paths.at(3)}));
        QCOMPARE(states, (QStringList{"Adding Files...|[OK] a.mp3|1/4|1/4", "Adding Files...|[OK] b.flac|2/4|2/4",
                                      "Adding Files...|[Failed] c.flac|3/4|3/4",
                                      "Adding Files...|[OK] d.ogg|4/4|4/4"}));
        QTRY_VERIFY(!progressBox());

        // Expected events: one "Add" per file by suffix (the broken c.flac still counts as FLAC),
        // one AddRate/Start for the batch, then four AddRate/Finished, one per file.
        const QStringList expectedEvents = {"Add/MP3",       "Add/FLAC",           "Add/FLAC",
                                            "Add/OGG",       "AddRate/Start",      "AddRate/Finished",
                                            "AddRate/Finished", "AddRate/Finished", "AddRate/Finished"};
        // Events reach the collector asynchronously, hence the retrying compare.
        QTRY_COMPARE_WITH_TIMEOUT(functionEvents(), expectedEvents, 10000);
    }

    void everyFileOfALargeBatchIsCounted()
    {
        // More files than one chunk of "Add" events: the rest follow on later passes of the
        // event loop, one event per file all the same.
        QStringList paths;
        // 120 files exceed one chunk of "Add" events. The handed-over list must keep their order.
        for (int i = 0; i < 120; ++i)
            paths << copy("sample.ogg", QStringLiteral("many/%1.ogg").arg(i));
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        m_view->openMusicFiles(paths);
        QVERIFY(finished.wait(30000));
        QCOMPARE(batchtest::pathsOf(finished.first().first().value<QList<ID3TagItem>>()), paths);
        QTRY_COMPARE_WITH_TIMEOUT(functionEvents().count(QStringLiteral("Add/OGG")), 120, 20000);
    }

    // A batch of nothing but failures must still finish once, with an empty list, and must add
    // nothing to the manager's model.
    void batchOfFailuresStillFinishes()
    {
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        m_view->openMusicFiles({writeBrokenFile(m_dir->path() + "/only.flac")});
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().value<QList<ID3TagItem>>().isEmpty());
        QVERIFY(manager()->originalDataModel()->isEmpty());
    }

    void emptyBatchDoesNothing()
    {
        QSignalSpy started(manager(), &ID3TagManager::readStarted);
        // An empty list must start no read and show no progress box.
        m_view->openMusicFiles({});
        QTest::qWait(100);
        QCOMPARE(started.size(), 0);
        QVERIFY(!progressBox());
    }

    void dropFolderTree()
    {
        QStringList expected;
        // Zero padding makes the name order t01 to t10 match the creation order. expected lists
        // the top-level files first and the sub folder's files after them.
        for (int i = 1; i <= 10; ++i)
            expected << copy("sample.mp3", QStringLiteral("tree/t%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        // notes.txt holds real MP3 bytes yet must be left out, so the folder walk filters by
        // suffix, not by content.
        QVERIFY(!copy("sample.mp3", "tree/notes.txt").isEmpty());
        for (int i = 1; i <= 5; ++i)
            expected << copy("sample.flac", QStringLiteral("tree/sub/f%1.flac").arg(i));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(m_dir->path() + "/tree")});
        // The drag proposes both copy and move.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &enter);
        QVERIFY(enter.isAccepted());
        // The files are only read: never a move, whatever the source proposes.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);

        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QVERIFY(finished.wait(20000));
        QCOMPARE(batchtest::pathsOf(finished.first().first().value<QList<ID3TagItem>>()), expected);
        // The manager's model holds exactly the dropped files, in the same order as the batch.
        QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), expected);
    }

    void dragEnterFilters_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("dropAction");
        // Rows: suffix matching ignores case; a name with no suffix or an unsupported suffix is
        // refused; a link-only drag is accepted as a link; a move-only drag is refused.
        QTest::newRow("mixed-case suffix") << "song.Mp3" << int(Qt::CopyAction) << true << int(Qt::CopyAction);
        QTest::newRow("no dot") << "README" << int(Qt::CopyAction) << false << 0;
        QTest::newRow("unsupported suffix") << "notes.txt" << int(Qt::CopyAction) << false << 0;
        QTest::newRow("link only") << "song.mp3" << int(Qt::LinkAction) << true << int(Qt::LinkAction);
        QTest::newRow("move only") << "song.mp3" << int(Qt::MoveAction) << false << 0;
    }

    void dragEnterFilters()
    {
        QFETCH(QString, fileName);
        QFETCH(int, actions);
        QFETCH(bool, accepted);
        QFETCH(int, dropAction);
        const QString path = copy("sample.mp3", fileName);
        QMimeData mime;
        // A remote URL sits next to the local file, and the accepted rows show that it does not
        // block acceptance.
        mime.setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.org/x.mp3"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::DropActions(actions), &mime, Qt::LeftButton, Qt::NoModifier);
        // The flag starts opposite to the expected outcome, so the check proves the view itself
        // set it.
        enter.setAccepted(!accepted);
        QApplication::sendEvent(m_view, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(int(enter.dropAction()), dropAction);
    }

    void cancelHandsOverWhatWasRead()
    {
        const QString first = copy("sample.mp3", "1.mp3");
        const QStringList paths = {first, writeBrokenFile(m_dir->path() + "/2.flac"), copy("sample.flac", "3.flac"),
                                   copy("sample.ogg", "4.ogg")};
        bool cancelled = false;
        QObject context;
        // Queued, so this runs after the view has handled the first answer. Only the first answer
        // clicks Cancel; the flag turns the later calls into no-ops.
        connect(manager(), &ID3TagManager::readFinished, &context,
                [&cancelled] {
                    TMessageBox *box = progressBox();
                    if (cancelled || !box)
                        return;
                    cancelled = true;
                    const auto buttons = box->findChildren<TPushButton *>();
                    for (TPushButton *button : buttons) {
                        // The cancel button is found by its id property of 1 together with its
                        // text.
                        if (button->property("id").toInt() == 1 && button->text() == QLatin1String("Cancel"))
                            button->click();
                    }
                },
                Qt::QueuedConnection);
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        m_view->openMusicFiles(paths);
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 10000);
        // The box closes as soon as Cancel is clicked.
        QVERIFY(!progressBox());
        const QList<QStringList> batches = batchesUntilIdle(finished, 1);
        // Reading stopped after the file in hand (the broken one), and the list gets exactly
        // what the tag manager holds.
        QCOMPARE(batches, (QList<QStringList>{{first}}));
        QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), QStringList{first});
    }

    void batchAskedDuringBatchFollowsIt()
    {
        const QString a = copy("sample.mp3", "a.mp3");
        const QString broken = writeBrokenFile(m_dir->path() + "/b.flac");
        const QString c = copy("sample.flac", "c.flac");
        QSignalSpy finished(m_view, &HomeView::musicFilesAddFinished);
        m_view->openMusicFiles({a, broken});
        // 200 ms places the second request while the first batch is still busy, during the broken
        // file's pause.
        QTest::qWait(200);
        m_view->openMusicFiles({c});
        const QList<QStringList> batches = batchesUntilIdle(finished, 2);
        // The second request is not merged into the first. Each batch finishes on its own, in the
        // order it was asked for.
        QCOMPARE(batches, (QList<QStringList>{{a}, {c}}));
        QCOMPARE(batchtest::pathsOf(*manager()->originalDataModel()), (QStringList{a, c}));
    }
};

QTEST_MAIN(TestHomeView)
#include "tst_homeview.moc"
