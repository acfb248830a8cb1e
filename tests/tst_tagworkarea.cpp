/*
 * Qt Test suite that drives a TagWorkArea through its form, buttons and public slots, using real
 * audio copies in a temporary folder that are read into the shared ID3TagManager singleton. For
 * every test slot and data row, init builds and shows a fresh area. Cleanup then waits for the
 * manager to go idle, deletes the area and removes every listed item, so the next test starts with
 * empty lists. Helpers copy fixtures, write tags and wait until the worker's read answers reach
 * the lists. Saves are awaited through the area's saveAllFinished and the manager's saveFinished
 * signals, using QTRY macros where signals cross threads. Question boxes are answered by a polling
 * timer, and analytics hits are read back from a local HTTP server started once per run.
 */
#include "batchtesthelpers.h"
#include "base/utils.h"
#include "formtesthelpers.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "shortcutkeyscheck.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"
#include "ui/coverlabel.h"
#include "ui/tagworkarea.h"
#include "viewtestsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Upper bound in milliseconds (60 s) for each wait on reads and saves, and for items to appear in
// the lists. The two-batch test doubles it.
const int kSaveTimeout = 60000;

// Shorthand for the singleton that the tests and the area share. Its lists outlive a test, which
// is why cleanup empties them.
ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

using batchtest::displayed;
using batchtest::original;
using batchtest::visibleBox;

// Collects the text of every TTextLabel below the widget, in findChildren order. Message boxes are
// read this way. A widget without labels gives an empty list.
QStringList labelTexts(QWidget *widget)
{
    QStringList texts;
    const auto labels = widget->findChildren<TTextLabel *>();
    for (const TTextLabel *label : labels)
        texts << label->text();
    return texts;
}

// Answers every question box that opens while it lives by pressing the button with the given
// id, and remembers the texts each box showed.
class QuestionAnswerer : public QObject
{
public:
    // The timer runs on the GUI thread, so it also fires inside the nested event loop of a modal
    // box. A question opened synchronously by a click is therefore answered before that click
    // returns.
    explicit QuestionAnswerer(int id) : m_id(id)
    {
        // Each tick looks for a visible Warning box. With none, the tick does nothing. Otherwise
        // it records the box's labels joined by '|' and clicks the first button whose "id"
        // property equals m_id. If no button matches, the box stays open and is recorded again on
        // every later tick.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            TMessageBox *box = visibleBox(TMessageBox::Warning);
            if (!box)
                return;
            questions << labelTexts(box).join(QLatin1Char('|'));
            const auto buttons = box->findChildren<TPushButton *>();
            for (TPushButton *button : buttons) {
                if (button->property("id").toInt() == m_id) {
                    button->click();
                    return;
                }
            }
        });
        // Polls every 5 ms from construction until the answerer is destroyed.
        m_timer.start(5);
    }

    // One entry per tick that found a box. Tests compare its size with the number of questions
    // they expect, and check its first entry for the question text.
    QStringList questions;

private:
    // Compared with each button's "id" property. The tests pass 1 or 2, and 0 in one data row.
    int m_id;
    // Owned by the answerer, so polling stops when the answerer leaves its scope. A question
    // raised after that is not answered by it.
    QTimer m_timer;
};

} // namespace

// Qt Test calls initTestCase once, then init, one test slot (once per data row) and cleanup, in
// that order, for every slot below.
class TestTagWorkArea : public QObject
{
    Q_OBJECT

private:
    // Receives the analytics hits for the whole run. Requests pile up across tests, so checks look
    // for an event's presence rather than counting it.
    HttpTestServer m_collect;
    // A new folder per test. Resetting it in cleanup deletes the copied files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Top-level widget with no parent, created in init and deleted in cleanup.
    TagWorkArea *m_area = nullptr;

    // Each lookup goes through the formtest helpers by the name shown on the form. For a Pair
    // editor, part 0 is the number box and part 1 the total box.
    TMixEdit *editor(const QString &name) const { return formtest::editorNamed(m_area, name); }
    QLineEdit *lineEdit(const QString &name, int part = 0) const { return formtest::lineEditOf(m_area, name, part); }
    TPushButton *button(const QString &text) const { return formtest::buttonWithText(m_area, text); }

    // The area's first CoverLabel child, which holds the cover picture and its add-cover button.
    CoverLabel *coverLabel() const { return m_area->findChild<CoverLabel *>(); }

    // Types at the end of an editor's text (showing a file puts the cursor at its start).
    void typeAtEnd(const QString &name, const QString &text)
    {
        QLineEdit *edit = lineEdit(name);
        // End moves the cursor past the shown text, so typing "!" after "Intro" gives "Intro!".
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, text);
    }

    // Copies the fixture into the test folder under newName, writes the given tags into it and
    // reads it into the tag manager's lists.
    QString addFile(const QString &fixture, const QString &newName, const QString &title = QString(),
                    int year = 0, const QString &track = QString())
    {
        // An empty path means the copy failed. Callers check it with QVERIFY(!path.isEmpty()).
        const QString path = testsupport::copyFixture(fixture, m_dir->path(), newName);
        if (path.isEmpty())
            return path;
        // Tags are written only when some tag argument is given. With an empty title, year 0 and
        // empty track, the fixture keeps its own tags.
        if (!title.isEmpty() || year || !track.isEmpty()) {
            kst::ID3TagFileRef ref(path);
            ref.setTitle(title);
            ref.setYear(unsigned(year));
            ref.setTrack(track);
            // The artist is derived from the title: "Intro" gives "Artist of Intro", which
            // selectingShowsWithoutMarking expects in the form.
            ref.setArtist(QStringLiteral("Artist of ") + title);
            if (!ref.save())
                return QString();
        }
        // The path is returned only once the manager lists it. A failed save or read also yields
        // an empty string.
        return readIntoManager({path}) ? path : QString();
    }

    // Opens the paths in one call, then waits until one successful readFinished has arrived per
    // path and every path is listed. Returns false on a timeout or on any read reported as failed.
    bool readIntoManager(const QStringList &paths)
    {
        QSignalSpy spy(manager(), &ID3TagManager::readFinished);
        manager()->open(paths);
        // A single wait may deliver several signals, so the loop compares the running count with
        // the number of paths rather than waiting once per path.
        while (spy.count() < paths.size()) {
            if (!spy.wait(kSaveTimeout))
                return false;
        }
        for (const QList<QVariant> &args : spy) {
            // The second argument of readFinished is read as the success flag. One false answer
            // fails the whole call.
            if (!args.at(1).toBool())
                return false;
        }
        // The spy hears the worker's signal on the worker's thread; the items reach the lists
        // through the GUI thread's event loop.
        QDeadlineTimer deadline(kSaveTimeout);
        while (!std::all_of(paths.cbegin(), paths.cend(), [](const QString &path) { return manager()->contains(path); })) {
            if (deadline.hasExpired())
                return false;
            // Pumping events for at most 10 ms at a time lets the queued deliveries add the items
            // to the lists while the deadline is checked.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Copies sample.mp3 count times as copy000.mp3, copy001.mp3 and so on (three digits,
    // zero-padded, so i = 7 gives copy007.mp3), then reads them all in one call. Returns an empty
    // list if reading fails. Name order matches index order.
    QStringList addCopies(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path(),
                                              QStringLiteral("copy%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        }
        return readIntoManager(paths) ? paths : QStringList();
    }

    // Calls the slot directly with the listed item, as the file list does when its selection
    // changes. displayed(path) gives the working copy in the displayed list.
    void select(const QString &path) { m_area->onFileListItemSelectionChanged(displayed(path)); }

    // The working copy edited the way the form edits it.
    static void markEdited(const QString &path, const QString &title)
    {
        // The fields are set directly on the listed copy. No itemChanged is emitted and the form
        // is not updated. Save-all and undo pick the item up as edited from these three fields.
        ID3TagItem *item = displayed(path);
        QVERIFY(item);
        item->title = title;
        item->modified = true;
        item->saveState = ID3TagItem::Unsaved;
    }

    // Reads the title through a fresh file reference. The sentinel text tells an unreadable file
    // apart from one with an empty title.
    static QString titleOnDisk(const QString &path)
    {
        kst::ID3TagFileRef ref(path);
        return ref.isOpen() ? ref.title() : QStringLiteral("<unreadable>");
    }

    // The analytics events of category "Function" received so far, as "action/label".
    QStringList functionEvents() const
    {
        QStringList events;
        // Reads the form fields ec, ea and el of each request. For example, ec=Function,
        // ea=SaveRate, el=Start gives "SaveRate/Start".
        for (const HttpTestServer::Request &request : m_collect.requests()) {
            if (request.formValue(QStringLiteral("ec")) == QLatin1String("Function"))
                events << request.formValue(QStringLiteral("ea")) + QLatin1Char('/') +
                              request.formValue(QStringLiteral("el"));
        }
        return events;
    }

    // Polls every 20 ms for up to 10 s. On a timeout it logs every Function event heard so far, to
    // show what did arrive.
    bool waitForFunctionEvent(const QString &event)
    {
        QElapsedTimer timer;
        timer.start();
        while (!functionEvents().contains(event)) {
            if (timer.elapsed() > 10000) {
                qWarning() << "analytics hits so far:" << functionEvents();
                return false;
            }
            // qWait keeps processing events, so the server can take in requests while the test
            // waits.
            QTest::qWait(20);
        }
        return true;
    }

private slots:
    // Prepares the test environment and routes usage events to m_collect. If that fails, the
    // verification fails the whole run.
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(viewtestsupport::collectUsageEvents(m_collect, 5));
    }

    // Each test gets an empty folder and a new area, shown and exposed at 500×700. Label widths
    // and box visibility are only meaningful on a shown widget.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_area = new TagWorkArea;
        QVERIFY(viewtestsupport::showExposed(m_area, 500, 700));
    }

    // Order matters: pending work finishes first, then queued events are delivered, then the area
    // goes, then the lists are emptied, and only then are the files deleted.
    void cleanup()
    {
        manager()->waitForIdle();
        QCoreApplication::processEvents();
        delete m_area;
        m_area = nullptr;
        // A copy of the original list is taken because removeItem changes that list while the loop
        // runs.
        const QList<ID3TagItem> items = *manager()->originalDataModel();
        for (const ID3TagItem &item : items)
            manager()->removeItem(item.filePath);
        m_dir.reset();
    }

    // Checks the 15 editors in a two-column grid, placed at row i/2 and column i%2. For example,
    // Genre (index 3) sits at row 1, column 1, and Lyrics (index 14) at row 7, column 0, spanning
    // both columns.
    void formLayout()
    {
        const QStringList names = {"Title",        "Artist",    "Album",     "Genre",   "Year",
                                   "Track No.",    "Album Artist", "Disc No.", "Composer", "Copyright",
                                   "Publisher",    "Comment",   "Grouping",  "Release Date", "Lyrics"};
        const QList<TMixEdit::Type> types = {TMixEdit::Line, TMixEdit::Line, TMixEdit::Line, TMixEdit::Combo,
                                             TMixEdit::Line, TMixEdit::Pair, TMixEdit::Line, TMixEdit::Pair,
                                             TMixEdit::Line, TMixEdit::Line, TMixEdit::Line, TMixEdit::Line,
                                             TMixEdit::Line, TMixEdit::Line, TMixEdit::MultiLine};
        QCOMPARE(m_area->findChildren<TMixEdit *>().size(), 15);
        // All editors are expected in the grid that holds the Title editor.
        auto *grid = qobject_cast<QGridLayout *>(editor(QStringLiteral("Title"))->parentWidget()->layout());
        QVERIFY(grid);
        for (int i = 0; i < names.size(); ++i) {
            TMixEdit *edit = editor(names.at(i));
            QVERIFY2(edit, qPrintable(names.at(i)));
            QCOMPARE(edit->type(), types.at(i));
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(edit), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, i / 2);
            QCOMPARE(column, i % 2);
            QCOMPARE(columnSpan, i == 14 ? 2 : 1);
        }
        // No name is cut, whatever the font, and the editors line up behind equal names.
        QCoreApplication::processEvents();
        const int nameWidth = editor(QStringLiteral("Title"))->nameLabel()->width();
        // Every name label must be at least as wide as its size hint and exactly as wide as the
        // Title label, which is at least 90 px.
        QVERIFY(nameWidth >= 90);
        for (const QString &name : names) {
            const QWidget *label = editor(name)->nameLabel();
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
            QCOMPARE(label->width(), nameWidth);
        }
        for (const char *text : {"Save", "Apply All", "Undo", "Clear"})
            QVERIFY2(button(QString::fromLatin1(text)), text);
        // The area itself takes focus only by click.
        QCOMPARE(m_area->focusPolicy(), Qt::ClickFocus);

        // Genre is an editable combo with 27 preset entries, checked at the first, fifth and last
        // positions.
        auto *genre = editor(QStringLiteral("Genre"))->findChild<QComboBox *>();
        QVERIFY(genre && genre->isEditable());
        QCOMPARE(genre->count(), 27);
        QCOMPARE(genre->itemText(0), QStringLiteral("Alternative & Punk"));
        QCOMPARE(genre->itemText(4), QStringLiteral("Children's Music"));
        QCOMPARE(genre->itemText(26), QStringLiteral("Urban"));
    }

    // One row per digits-only box: Year, and both parts of the two Pair editors.
    void digitsOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("part");
        QTest::newRow("year") << "Year" << 0;
        QTest::newRow("track number") << "Track No." << 0;
        QTest::newRow("track total") << "Track No." << 1;
        QTest::newRow("disc number") << "Disc No." << 0;
        QTest::newRow("disc total") << "Disc No." << 1;
    }

    void digitsOnly()
    {
        QFETCH(QString, name);
        QFETCH(int, part);
        QLineEdit *edit = lineEdit(name, part);
        QVERIFY(edit);
        // Typing "1a9-8 7x" keeps only the digits, giving "1987". The Title check confirms the
        // rule applies only to numeric boxes.
        QTest::keyClicks(edit, QStringLiteral("1a9-8 7x"));
        QCOMPARE(edit->text(), QStringLiteral("1987"));
        QVERIFY(lineEdit(QStringLiteral("Title"))->validator() == nullptr);
    }

    // Showing a file is not an edit; typing one character is.
    void selectingShowsWithoutMarking()
    {
        // The track "5/12" must appear split, with 5 in the number box and 12 in the total box.
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("Intro"),
                                     1999, QStringLiteral("5/12"));
        QVERIFY(!path.isEmpty());
        // Created after the file is read, so only signals caused by selecting and typing are
        // counted.
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        select(path);
        QCOMPARE(m_area->currentFilePath(), path);
        QCOMPARE(editor(QStringLiteral("Title"))->text(), QStringLiteral("Intro"));
        QCOMPARE(editor(QStringLiteral("Artist"))->text(), QStringLiteral("Artist of Intro"));
        QCOMPARE(editor(QStringLiteral("Year"))->text(), QStringLiteral("1999"));
        QCOMPARE(lineEdit(QStringLiteral("Track No."), 0)->text(), QStringLiteral("5"));
        QCOMPARE(lineEdit(QStringLiteral("Track No."), 1)->text(), QStringLiteral("12"));
        // Showing a file emits nothing and leaves the listed copy unmodified, in NoState.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!displayed(path)->modified);
        QCOMPARE(displayed(path)->saveState, int(ID3TagItem::NoState));

        // One keystroke gives exactly one itemChanged. It carries the edited copy, already marked
        // Unsaved.
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("!"));
        QCOMPARE(changed.count(), 1);
        const ID3TagItem announced = changed.at(0).at(0).value<ID3TagItem>();
        QCOMPARE(announced.filePath, path);
        QCOMPARE(announced.title, QStringLiteral("Intro!"));
        QCOMPARE(announced.saveState, int(ID3TagItem::Unsaved));
        QVERIFY(displayed(path)->modified);
        QCOMPARE(displayed(path)->title, QStringLiteral("Intro!"));
        // The saved state is untouched until a save.
        QCOMPARE(original(path).title, QStringLiteral("Intro"));
        QCOMPARE(titleOnDisk(path), QStringLiteral("Intro"));
    }

    // The "stored" column is how the listed copy keeps the value after "first" and "second" are
    // typed. A cleared year is stored as 0. A total without a number is stored as "0/12". A number
    // without a total is stored as "3", with no slash.
    void yearAndPairRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("stored");
        QTest::newRow("year") << "Year"
                              << "2021"
                              << ""
                              << "2021";
        QTest::newRow("year cleared") << "Year"
                                      << ""
                                      << ""
                                      << "0";
        QTest::newRow("track and total") << "Track No."
                                         << "5"
                                         << "12"
                                         << "5/12";
        QTest::newRow("track total alone") << "Track No."
                                           << ""
                                           << "12"
                                           << "0/12";
        QTest::newRow("track alone") << "Track No."
                                     << "3"
                                     << ""
                                     << "3";
        QTest::newRow("disc total alone") << "Disc No."
                                          << ""
                                          << "2"
                                          << "0/2";
    }

    void yearAndPairRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, stored);
        // Starts from year 1980 and track "7/9", so every row changes a value away from what the
        // file holds.
        const QString path =
            addFile(QStringLiteral("sample.mp3"), QStringLiteral("b.mp3"), QStringLiteral("B"), 1980, "7/9");
        QVERIFY(!path.isEmpty());
        select(path);
        // Clearing and then typing may emit several changes. Only the final stored value is
        // checked.
        lineEdit(name, 0)->clear();
        QTest::keyClicks(lineEdit(name, 0), first);
        // Year has a single box, so only Pair editors get a second part.
        if (name != QLatin1String("Year")) {
            lineEdit(name, 1)->clear();
            QTest::keyClicks(lineEdit(name, 1), second);
        }
        const ID3TagItem *item = displayed(path);
        // The year is numeric and is turned into text for the comparison, so an empty Year box
        // reads "0".
        const QString value = name == QLatin1String("Year") ? QString::number(item->year)
            : name == QLatin1String("Track No.")           ? item->track
                                                            : item->disc;
        QCOMPARE(value, stored);
        QVERIFY(item->modified);
    }

    // One row per audio fixture known to testsupport.
    void addCoverDisabledForWav_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &fixture : testsupport::audioFixtures())
            QTest::newRow(qPrintable(fixture)) << fixture;
    }

    void addCoverDisabledForWav()
    {
        QFETCH(QString, fixture);
        // The fixture name doubles as the copy's file name, so the extension decides the expected
        // state: the add-cover button is disabled only for .wav.
        const QString path = addFile(fixture, fixture);
        QVERIFY(!path.isEmpty());
        select(path);
        QCOMPARE(coverLabel()->addCoverButton()->isEnabled(), !fixture.endsWith(QLatin1String(".wav")));
    }

    void saveWritesTheCurrentFile()
    {
        const QString path = addFile(QStringLiteral("sample.flac"), QStringLiteral("s.flac"), QStringLiteral("Old"));
        QVERIFY(!path.isEmpty());
        select(path);
        // Both spies exist before the click, so the whole save is observed.
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        // setText goes through the same change path as typing, so it counts as an edit.
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("New"));
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        // The area's signal marks the end of the save run, even though only one file was saved.
        QVERIFY(finished.wait(kSaveTimeout));
        QCOMPARE(titleOnDisk(path), QStringLiteral("New"));
        QVERIFY(!displayed(path)->modified);
        QCOMPARE(original(path).title, QStringLiteral("New"));
        QCOMPARE(original(path).saveState, int(ID3TagItem::Saved));
        // The row's last word is the saved item with its tick.
        QCOMPARE(changed.last().at(0).value<ID3TagItem>().saveState, int(ID3TagItem::Saved));
        // A short wait gives a second saveAllFinished time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        // A single save shows no progress box.
        QVERIFY(!visibleBox(TMessageBox::Progress));
        // A single save still reports start and finish of the save rate.
        QVERIFY(waitForFunctionEvent(QStringLiteral("SaveRate/Start")));
        QVERIFY(waitForFunctionEvent(QStringLiteral("SaveRate/Finished")));
        // A single save is not a save-all run.
        QVERIFY(!functionEvents().contains(QStringLiteral("SaveType/FLAC")));
    }

    // A file gone from disk is not saved; the user decides whether it leaves the list.
    void saveOfAMissingFileAsks_data()
    {
        // The values are button ids: 1 answers No and 2 answers Yes.
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps it listed") << 1;
        QTest::newRow("Yes takes it off the list") << 2;
    }

    void saveOfAMissingFileAsks()
    {
        QFETCH(int, answer);
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("gone.mp3"), QStringLiteral("G"));
        QVERIFY(!path.isEmpty());
        select(path);
        // An edit is made before the file is deleted, so Save has something to write and finds the
        // file gone.
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("2"));
        QVERIFY(QFile::remove(path));
        QSignalSpy started(manager(), &ID3TagManager::saveStarted);
        QuestionAnswerer answerer(answer);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        // The question is asked synchronously inside the click, so the answerer has already
        // replied when the click returns.
        QCOMPARE(answerer.questions.size(), 1);
        QVERIFY(answerer.questions.first().contains(
            QStringLiteral("The file does not exist. Do you want to remove it from the list?")));
        // Yes (2) removes the path from the manager. No keeps it listed. The file itself is not
        // recreated either way.
        QCOMPARE(manager()->contains(path), answer != 2);
        QVERIFY(!QFile::exists(path));
        // Proof that nothing was queued: the next save is answered alone.
        const QString other = addFile(QStringLiteral("sample.mp3"), QStringLiteral("other.mp3"), QStringLiteral("O"));
        select(other);
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("2"));
        QSignalSpy answers(manager(), &ID3TagManager::saveFinished);
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));
        // QTRY because saveFinished is heard on the worker's thread and may arrive after the
        // area's signal.
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<ID3TagItem>().filePath, other);
    }

    // "Apply All" is counted every time; the dialog opens only for a current file and is built
    // once.
    void applyAllOpensTheKeptDialog()
    {
        // Collects every ApplyAll modal seen by the 5 ms poller, which rejects each one so the
        // click returns.
        QStringList openedDialogs;
        QList<QWidget *> dialogs;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("ApplyAllDialog")) {
                dialogs << modal;
                QMetaObject::invokeMethod(modal, "reject");
            }
        });
        closer.start(5);
        // With no current file no dialog opens, but the click is still reported as Rate/ApplyAll.
        QTest::mouseClick(button(QStringLiteral("Apply All")), Qt::LeftButton);
        QVERIFY(dialogs.isEmpty());
        QVERIFY(waitForFunctionEvent(QStringLiteral("Rate/ApplyAll")));

        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("aa.mp3"), QStringLiteral("AA"));
        QVERIFY(!path.isEmpty());
        select(path);
        QTest::mouseClick(button(QStringLiteral("Apply All")), Qt::LeftButton);
        QCOMPARE(dialogs.size(), 1);
        QTest::mouseClick(button(QStringLiteral("Apply All")), Qt::LeftButton);
        QCOMPARE(dialogs.size(), 2);
        // The second click reuses the same dialog widget, and that widget has no parent.
        QCOMPARE(dialogs.at(0), dialogs.at(1));
        QCOMPARE(dialogs.at(0)->parentWidget(), nullptr);
    }

    // Save with an unedited current file queues nothing: the next run answers only the file
    // that was edited.
    void saveWithoutEditsDoesNothing()
    {
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        const QString b = addFile(QStringLiteral("sample.mp3"), QStringLiteral("b.mp3"), QStringLiteral("B"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QSignalSpy answers(manager(), &ID3TagManager::saveFinished);
        select(a);
        // The current file is unedited, so this click must not queue a save.
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        select(b);
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("2"));
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));
        // The spy hears the worker on its own thread, possibly after the area has.
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<ID3TagItem>().filePath, b);
        // The disk holds "B" plus the typed "2".
        QCOMPARE(titleOnDisk(b), QStringLiteral("B2"));
    }

    // Edits typed while the file is being saved are not in the file: they stay marked, so
    // neither the row nor the close question forgets them.
    void editsDuringASaveStayModified()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("e.mp3"), QStringLiteral("One"));
        QVERIFY(!path.isEmpty());
        select(path);
        // The edit to "Two" is what this Save writes.
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Two"));
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        // The answer is queued; this edit lands before it.
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Three"));
        QVERIFY(finished.wait(kSaveTimeout));
        // The disk and the original list hold "Two". The listed copy keeps "Three", still modified
        // and Unsaved.
        QCOMPARE(titleOnDisk(path), QStringLiteral("Two"));
        QCOMPARE(original(path).title, QStringLiteral("Two"));
        QVERIFY(displayed(path)->modified);
        QCOMPARE(displayed(path)->title, QStringLiteral("Three"));
        QCOMPARE(displayed(path)->saveState, int(ID3TagItem::Unsaved));
        // The last itemChanged describes the listed copy with the later edit, not the saved one.
        const ID3TagItem last = changed.last().at(0).value<ID3TagItem>();
        QCOMPARE(last.title, QStringLiteral("Three"));
        QCOMPARE(last.saveState, int(ID3TagItem::Unsaved));
    }

    // Files gone from disk are skipped without a word, and the batch still ends.
    void saveAllSkipsMissingFiles()
    {
        // Three copies, each marked edited and then saved together by saveAll.
        const QStringList paths = addCopies(3);
        QCOMPARE(paths.size(), 3);
        for (const QString &path : paths)
            markEdited(path, QStringLiteral("X"));
        // The middle copy is deleted so save-all meets a missing file between two present ones.
        QVERIFY(QFile::remove(paths.at(1)));
        QSignalSpy answers(manager(), &ID3TagManager::saveFinished);
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        // Answers No to any question. The empty questions list afterwards shows that none was
        // asked.
        QuestionAnswerer answerer(1);
        m_area->saveAll();
        QVERIFY(finished.wait(kSaveTimeout));
        // The spy hears the worker on its own thread, possibly after the area has.
        QTRY_COMPARE(answers.count(), 2);
        QVERIFY(answerer.questions.isEmpty());
        // The missing file keeps its mark while the present ones are cleared, and two answers
        // arrive, not three.
        QVERIFY(displayed(paths.at(1))->modified);
        QVERIFY(!displayed(paths.at(0))->modified);
        // A batch reports a save event by file type.
        QVERIFY(waitForFunctionEvent(QStringLiteral("SaveType/MP3")));
    }

    void saveAllWithNothingModifiedDoesNothing()
    {
        QVERIFY(!addCopies(2).isEmpty());
        QSignalSpy started(manager(), &ID3TagManager::saveStarted);
        // Called with no item modified. The finished spy is made after this call, so a signal from
        // this call cannot be counted.
        m_area->saveAll();
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        // Proof that nothing was queued: a later single save is answered alone.
        const QString path = manager()->displayedDataModel()->first().filePath;
        select(path);
        // A single edit to Album gives the later Save exactly one file to write.
        typeAtEnd(QStringLiteral("Album"), QStringLiteral("z"));
        QSignalSpy answers(manager(), &ID3TagManager::saveFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));
        // The spy hears the worker on its own thread, possibly after the area has.
        QTRY_COMPARE(answers.count(), 1);
        // One saveStarted in total shows that the empty save-all started none.
        QTRY_COMPARE(started.count(), 1);
    }

    void clearAllTags_data()
    {
        // The button ids used as answers. Every row except 2 is treated as declining the question.
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << 1;
        QTest::newRow("closed") << 0;
        QTest::newRow("Yes") << 2;
    }

    void clearAllTags()
    {
        QFETCH(int, answer);
        // An MP3 with title and year, an OGG with title and track "2" plus a cover path set on its
        // listed copy, and a WAV with no tag written, since no tag arguments are passed.
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"), 2001);
        const QString b = addFile(QStringLiteral("sample.ogg"), QStringLiteral("b.ogg"), QStringLiteral("B"), 0, "2");
        const QString c = addFile(QStringLiteral("sample.wav"), QStringLiteral("c.wav"));
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
        displayed(b)->coverPath = testsupport::fixturePath(QStringLiteral("cover.png"));
        select(a);
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        QuestionAnswerer answerer(answer);
        // Clearing every song asks once, whatever the answer.
        m_area->clearTags(true);
        QCOMPARE(answerer.questions.size(), 1);
        QVERIFY(answerer.questions.first().contains(QStringLiteral("Are you sure you to clear the tags of all songs?")));
        // Declining changes nothing: no itemChanged, the values stay, no item is modified, and the
        // form still shows "A".
        if (answer != 2) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(displayed(a)->title, QStringLiteral("A"));
            QCOMPARE(displayed(a)->year, 2001);
            QCOMPARE(displayed(b)->track, QStringLiteral("2"));
            for (const QString &path : {a, b, c})
                QVERIFY(!displayed(path)->modified);
            QCOMPARE(editor(QStringLiteral("Title"))->text(), QStringLiteral("A"));
            return;
        }
        // Accepting empties the tags in memory and marks each tagged file modified and Unsaved.
        for (const QString &path : {a, b}) {
            const ID3TagItem *item = displayed(path);
            QVERIFY(item->title.isEmpty() && item->artist.isEmpty() && item->track.isEmpty());
            QCOMPARE(item->year, 0);
            QVERIFY(item->modified);
            QCOMPARE(item->saveState, int(ID3TagItem::Unsaved));
        }
        // The cover is cleared as well, and flagged as a cover change for the next save.
        QVERIFY(displayed(b)->coverPath.isEmpty());
        QVERIFY(displayed(b)->coverChanged);
        // A file without any tag had nothing to clear.
        QVERIFY(!displayed(c)->modified);
        QVERIFY(editor(QStringLiteral("Title"))->text().isEmpty());
        QVERIFY(editor(QStringLiteral("Year"))->text().isEmpty());
        // Nothing is written until a save.
        QCOMPARE(titleOnDisk(a), QStringLiteral("A"));
    }

    void clearCurrentFile()
    {
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"), 2001);
        const QString b = addFile(QStringLiteral("sample.mp3"), QStringLiteral("b.mp3"), QStringLiteral("B"), 2002);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // The lyrics are set only on the listed copy, to check that Clear empties the multi-line
        // field too.
        displayed(a)->lyrics = QStringLiteral("la la");
        select(a);
        {
            // Scoped so that the No answerer stops polling before the Yes answerer is created.
            // Otherwise both would race on the second question.
            QuestionAnswerer answerer(1);
            QTest::mouseClick(button(QStringLiteral("Clear")), Qt::LeftButton);
            QCOMPARE(answerer.questions.size(), 1);
            QVERIFY(answerer.questions.first().contains(QStringLiteral("Are you sure you to clear all tags of the song?")));
            QCOMPARE(displayed(a)->title, QStringLiteral("A"));
            QVERIFY(!displayed(a)->modified);
        }
        QuestionAnswerer answerer(2);
        QTest::mouseClick(button(QStringLiteral("Clear")), Qt::LeftButton);
        const ID3TagItem *item = displayed(a);
        // Accepting empties the current file's tags and marks it modified.
        QVERIFY(item->title.isEmpty() && item->artist.isEmpty() && item->lyrics.isEmpty());
        QCOMPARE(item->year, 0);
        QVERIFY(item->modified);
        // The other listed file is left untouched.
        QCOMPARE(displayed(b)->title, QStringLiteral("B"));
        QVERIFY(!displayed(b)->modified);
        QVERIFY(waitForFunctionEvent(QStringLiteral("Rate/ClearTags")));
    }

    // Undo after editing a saved file brings back the saved values and its tick.
    void undoRestoresTheSavedState()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("u.mp3"), QStringLiteral("First"));
        QVERIFY(!path.isEmpty());
        select(path);
        // A save first, so the later Undo has a saved state to return to.
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Saved"));
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));

        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("Edited"));
        lineEdit(QStringLiteral("Year"))->setText(QStringLiteral("1977"));
        QCOMPARE(displayed(path)->saveState, int(ID3TagItem::Unsaved));
        // Created after the edits, so only the signal from Undo is counted.
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        QTest::mouseClick(button(QStringLiteral("Undo")), Qt::LeftButton);
        QCOMPARE(displayed(path)->title, QStringLiteral("Saved"));
        // Year returns to 0 because the file was saved without one, and the Year editor shows 0 as
        // empty text.
        QCOMPARE(displayed(path)->year, 0);
        QVERIFY(!displayed(path)->modified);
        QCOMPARE(displayed(path)->saveState, int(ID3TagItem::Saved));
        QCOMPARE(editor(QStringLiteral("Title"))->text(), QStringLiteral("Saved"));
        QVERIFY(editor(QStringLiteral("Year"))->text().isEmpty());
        QCOMPARE(changed.count(), 1);
        // Undo emits a single itemChanged carrying the Saved state.
        QCOMPARE(changed.at(0).at(0).value<ID3TagItem>().saveState, int(ID3TagItem::Saved));
    }

    void undoAll_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << 1;
        QTest::newRow("Yes") << 2;
    }

    void undoAll()
    {
        QFETCH(int, answer);
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        const QString b = addFile(QStringLiteral("sample.flac"), QStringLiteral("b.flac"), QStringLiteral("B"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        {
            // Nothing modified: no question.
            QuestionAnswerer answerer(2);
            m_area->undoAll();
            QVERIFY(answerer.questions.isEmpty());
        }
        // File a is edited directly in the list and b through the form, so Undo All must restore
        // both kinds of edit.
        markEdited(a, QStringLiteral("A2"));
        select(b);
        lineEdit(QStringLiteral("Title"))->setText(QStringLiteral("B2"));
        QuestionAnswerer answerer(answer);
        m_area->undoAll();
        QCOMPARE(answerer.questions.size(), 1);
        QVERIFY(answerer.questions.first().contains(QStringLiteral("Are you sure to undo all change?")));
        const bool undone = answer == 2;
        QCOMPARE(displayed(a)->title, undone ? QStringLiteral("A") : QStringLiteral("A2"));
        QCOMPARE(displayed(b)->title, undone ? QStringLiteral("B") : QStringLiteral("B2"));
        QCOMPARE(editor(QStringLiteral("Title"))->text(), undone ? QStringLiteral("B") : QStringLiteral("B2"));
        // After either answer, b stays the current file.
        QCOMPARE(m_area->currentFilePath(), b);
        // The form still edits the current file in the list as it is now.
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("!"));
        QCOMPARE(displayed(b)->title, undone ? QStringLiteral("B!") : QStringLiteral("B2!"));
        QVERIFY(displayed(b)->modified);
    }

    // The form keeps no pointer into the list: once the list's storage has moved, typing
    // still edits the listed item and nothing else.
    void editsFollowTheListAfterItsStorageMoved()
    {
        const QString a = addFile(QStringLiteral("sample.mp3"), QStringLiteral("a.mp3"), QStringLiteral("A"));
        const QString b = addFile(QStringLiteral("sample.mp3"), QStringLiteral("b.mp3"), QStringLiteral("B"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        select(b);
        QList<ID3TagItem> &list = *manager()->displayedDataModel();
        QList<ID3TagItem> held = list; // shares the storage
        list[0].comment = QStringLiteral("detach"); // the list copies its items away from held
        // Removing a leaves b as the only listed item, at a new index and in new storage.
        manager()->removeItem(a);
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("!"));
        QCOMPARE(displayed(b)->title, QStringLiteral("B!"));
        QVERIFY(displayed(b)->modified);
        // The copy taken before the move still reads "B", so the typed "!" went only to the live
        // list.
        QCOMPARE(held.at(1).title, QStringLiteral("B"));
    }

    void allRemovedEmptiesTheForm()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("r.mp3"), QStringLiteral("R"), 1990);
        QVERIFY(!path.isEmpty());
        select(path);
        QCOMPARE(editor(QStringLiteral("Title"))->text(), QStringLiteral("R"));
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        // Called directly. The manager still lists the file, but the form is emptied and let go.
        m_area->onFileListAllRemoved();
        QVERIFY(m_area->currentFilePath().isEmpty());
        const auto editors = m_area->findChildren<TMixEdit *>();
        for (const TMixEdit *edit : editors)
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->name()));
        // Typing into the emptied form must neither signal nor change the item that is still
        // listed.
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("x"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(displayed(path)->title, QStringLiteral("R"));
        QVERIFY(!displayed(path)->modified);
    }

    void chooseCover()
    {
        // The folder is created so the file dialog can open there. The first pick checks that it
        // does.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(QDir().mkpath(pictures));
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("c.mp3"), QStringLiteral("C"));
        QVERIFY(!path.isEmpty());
        // A file with a picture extension but text content, which cannot load as an image.
        const QString notAPicture = m_dir->path() + QStringLiteral("/broken.png");
        {
            QFile file(notAPicture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        select(path);

        QStringList startFolders;
        // The single-shot timer is queued before the click, so it runs inside the dialog's modal
        // loop. It records the dialog's start folder, selects the file and accepts.
        const auto pick = [&](const QString &file) {
            QTimer::singleShot(0, this, [&startFolders, file] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                startFolders << dialog->directory().absolutePath();
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            QTest::mouseClick(coverLabel()->addCoverButton(), Qt::LeftButton);
        };

        // A file that is no picture changes nothing.
        pick(notAPicture);
        // The first dialog opens in the Pictures folder. The rejected file leaves the item
        // unmodified and without a cover.
        QCOMPARE(startFolders, QStringList{QDir(pictures).absolutePath()});
        QVERIFY(!displayed(path)->modified);
        QVERIFY(displayed(path)->coverPath.isEmpty());

        const QString cover = testsupport::copyFixture(QStringLiteral("cover.png"), m_dir->path());
        QSignalSpy changed(manager(), &ID3TagManager::itemChanged);
        pick(cover);
        // A second dialog opened. Only the count is checked, not its folder.
        QCOMPARE(startFolders.size(), 2);
        const ID3TagItem *item = displayed(path);
        QCOMPARE(item->coverPath, cover);
        QVERIFY(item->coverChanged);
        QVERIFY(item->modified);
        QCOMPARE(item->saveState, int(ID3TagItem::Unsaved));
        QCOMPARE(changed.count(), 1);
        // The chosen picture fills the label exactly.
        QCOMPARE(coverLabel()->pixmap().size(), coverLabel()->size());

        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        // After the save, the file holds a cover and the pending cover flag is cleared.
        QVERIFY(finished.wait(kSaveTimeout));
        kst::ID3TagFileRef ref(path);
        QVERIFY(!ref.cover().isNull());
        QVERIFY(!displayed(path)->coverChanged);
    }

    // Once a new cover is saved, the file holds it: an Undo after later edits brings back the
    // saved state, not a pending cover change that the next save would write again (and, with
    // the chosen picture gone meanwhile, write as no cover at all).
    void undoAfterASavedCoverKeepsTheCover()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("k.mp3"), QStringLiteral("K"));
        QVERIFY(!path.isEmpty());
        const QString cover = testsupport::copyFixture(QStringLiteral("cover.png"), m_dir->path(), QStringLiteral("pick.png"));
        QVERIFY(!cover.isEmpty());
        select(path);
        // A pending cover change is set directly on the listed copy, as choosing a picture would
        // set it.
        ID3TagItem *item = displayed(path);
        item->coverPath = cover;
        item->coverChanged = true;
        item->modified = true;
        item->saveState = ID3TagItem::Unsaved;
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));
        QVERIFY(!kst::ID3TagFileRef(path).cover().isNull());

        // The chosen picture is deleted after it is saved, so a second write of the pending change
        // would find no picture.
        QVERIFY(QFile::remove(cover));
        // Edit, Undo, then an unrelated edit. The second Save must write the year and keep the
        // cover.
        typeAtEnd(QStringLiteral("Title"), QStringLiteral("x"));
        QTest::mouseClick(button(QStringLiteral("Undo")), Qt::LeftButton);
        lineEdit(QStringLiteral("Year"))->setText(QStringLiteral("1988"));
        QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(finished.wait(kSaveTimeout));
        kst::ID3TagFileRef ref(path);
        QCOMPARE(ref.year(), 1988u);
        QVERIFY(!ref.cover().isNull());
    }

    void showsTheCachedCover()
    {
        const QString path = addFile(QStringLiteral("sample.mp3"), QStringLiteral("p.mp3"));
        QVERIFY(!path.isEmpty());
        // A cover path pointing at the JPEG fixture, set only in the listed copy.
        displayed(path)->coverPath = testsupport::fixturePath(QStringLiteral("cover.jpg"));
        select(path);
        QCOMPARE(coverLabel()->pixmap().size(), QSize(150, 150));
        const QImage shown = coverLabel()->pixmap().toImage();
        // The expected image is the fixture stretched to 150×150 with smooth scaling, converted to
        // the shown format so the pixels compare exactly.
        const QImage expected = QImage(testsupport::fixturePath(QStringLiteral("cover.jpg")))
                                    .scaled(150, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(shown.format());
        QCOMPARE(shown, expected);

        const QImage fallback = QImage(QStringLiteral(":/resources/images/cover-default.png"));
        // A cover path to a file that does not exist falls back to the default cover resource.
        displayed(path)->coverPath = m_dir->path() + QStringLiteral("/missing.png");
        select(path);
        QCOMPARE(coverLabel()->pixmap().toImage().convertToFormat(fallback.format()), fallback);
    }

    // A file read with a cover shows its picture when selected, whether or not the cover
    // cache has made it yet (a picture that is missing is made on the spot).
    void showsTheFileCoverWhenSelected()
    {
        const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), m_dir->path(), QStringLiteral("c.mp3"));
        {
            kst::ID3TagFileRef ref(path);
            // The cover is embedded in the file before it is read, so reading sets the cover path.
            ref.setCover(testsupport::fixturePath(QStringLiteral("cover.jpg")));
            QVERIFY(ref.save());
        }
        QVERIFY(readIntoManager({path}));
        // After reading, the listed cover path is the local cache file name for this audio file.
        const QString cachePath = utils::getLocalCoverFileName(path);
        QCOMPARE(displayed(path)->coverPath, cachePath);
        // The cache file is deleted so the selection has to rebuild it.
        QFile::remove(cachePath);
        select(path);
        const QImage image = coverLabel()->pixmap().toImage();
        const QImage expected = QImage(testsupport::fixturePath(QStringLiteral("cover.jpg")))
                                    .scaled(150, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(image.format());
        QCOMPARE(image.size(), QSize(150, 150));
        // Decoded at a reduced scale, then smoothed: close to, not equal to, a full-size scale.
        int far = 0;
        // Samples a 15×15 grid, one point every 10 px. A point counts as far when the summed RGB
        // difference exceeds 60, for example 30 + 20 + 15 = 65. Fewer than 10 far points out of
        // 225 pass.
        for (int y = 0; y < 150; y += 10) {
            for (int x = 0; x < 150; x += 10) {
                const QColor a = image.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 60)
                    ++far;
            }
        }
        QVERIFY2(far < 10, qPrintable(QString::number(far)));
        // Selecting the file also recreated the cache file.
        QVERIFY(QFile::exists(cachePath));
    }

    void keysGoToTheEventBus()
    {
        // The shared shortcut check is run against the area.
        verifyShortcutKeys(m_area);
    }

    void saveAllProgressBox_data()
    {
        // The progress box threshold: a batch of 50 shows none, a batch of 51 shows one.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("50 files: no box") << 50 << false;
        QTest::newRow("51 files: box") << 51 << true;
    }

    void saveAllProgressBox()
    {
        QFETCH(int, count);
        QFETCH(bool, boxShown);
        const QStringList paths = addCopies(count);
        QCOMPARE(paths.size(), count);
        // One more file, unedited, which the batch must leave alone.
        const QString untouched = addFile(QStringLiteral("sample.mp3"), QStringLiteral("untouched.mp3"),
                                          QStringLiteral("Keep"));
        // Each title is set from the file's base name, for example "T copy000", so the last file's
        // title can be checked on disk.
        for (const QString &path : paths)
            markEdited(path, QStringLiteral("T ") + QFileInfo(path).baseName());

        QStringList texts;   // progress text after each answer while a box was visible
        QString firstMessage;
        int answersWithoutBox = 0;
        QPointer<TMessageBox> box;
        int answers = 0;
        // Answers queued to a receiver that is gone are dropped, so none can reach the
        // locals below once the test has left.
        QObject receiver;
        // Queued to a local receiver, so the handler sees each answer after the area has handled
        // it. It inspects the box as it is at that moment.
        connect(manager(), &ID3TagManager::saveFinished, &receiver, [&] {
            ++answers;
            TMessageBox *visible = visibleBox(TMessageBox::Progress);
            if (!visible) {
                ++answersWithoutBox;
                return;
            }
            box = visible;
            const QStringList labels = labelTexts(visible);
            // The first label starting with '[' is kept as the box's first message, for example
            // "[OK] copy000.mp3".
            if (firstMessage.isEmpty()) {
                for (const QString &label : labels) {
                    if (label.startsWith(QLatin1Char('[')))
                        firstMessage = label;
                }
            }
            // Progress labels start with a digit and contain '/', for example "1/51".
            for (const QString &label : labels) {
                if (label.contains(QLatin1Char('/')) && label.at(0).isDigit())
                    texts << label;
            }
        });
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        m_area->saveAll();
        QVERIFY(finished.wait(kSaveTimeout));
        // This test's receiver hears each answer after the area has handled it.
        QTRY_COMPARE(answers, count);

        if (boxShown) {
            QCOMPARE(answersWithoutBox, 0);
            // With 51 files, each answer saw the box and produced one progress text, from "1/51"
            // to "51/51".
            QCOMPARE(texts.size(), count);
            QCOMPARE(texts.first(), QStringLiteral("1/51"));
            QCOMPARE(texts.last(), QStringLiteral("51/51"));
            QCOMPARE(firstMessage, QStringLiteral("[OK] copy000.mp3"));
            // Closed after the last answer, before the end of the batch was announced.
            QVERIFY(!box || !box->isVisible());
        } else {
            // Below the threshold, no answer found a box.
            QCOMPARE(answersWithoutBox, count);
        }
        QCOMPARE(finished.count(), 1);
        for (const QString &path : paths) {
            QVERIFY(!displayed(path)->modified);
            QCOMPARE(original(path).saveState, int(ID3TagItem::Saved));
        }
        QCOMPARE(titleOnDisk(paths.last()), QStringLiteral("T ") + QFileInfo(paths.last()).baseName());
        // The unedited extra file was never saved and stays in NoState.
        QCOMPARE(original(untouched).saveState, int(ID3TagItem::NoState));
    }

    // A large batch started while the last one's box waits to close gets a box of its own for
    // all its answers; each batch's end is announced once, the first before the second.
    void largeBatchDuringTheCloseGetsItsOwnBox()
    {
        // The second batch is large enough to run past the first box's close delay.
        const QStringList all = addCopies(240);
        QCOMPARE(all.size(), 240);
        // The first 51 copies are edited, enough for the first batch to show a box.
        const QStringList paths = all.mid(0, 51);
        for (const QString &path : paths)
            markEdited(path, QStringLiteral("First"));
        int answers = 0;
        int secondWithoutBox = 0;
        // Raw pointers: the boxes delete themselves once closed; both exist together while the
        // second batch starts, so their addresses differ.
        const TMessageBox *firstBox = nullptr;
        const TMessageBox *secondBox = nullptr;
        QObject receiver;
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        // Records how many batch ends had been announced when the second batch started. The test
        // expects 0: the first batch's end comes later.
        int finishedAtSecondStart = -1;
        connect(manager(), &ID3TagManager::saveFinished, &receiver, [&] {
            ++answers;
            TMessageBox *visible = visibleBox(TMessageBox::Progress);
            // Answers 1 to 51 belong to the first batch. Any later answer belongs to the second.
            if (answers <= paths.size()) {
                if (visible)
                    firstBox = visible;
                if (answers == paths.size()) {
                    // The first batch is complete and its box waits to close: start the next.
                    finishedAtSecondStart = finished.count();
                    // All 240 copies, including the first 51, are marked again, and saveAll is
                    // started from inside the handler.
                    for (const QString &path : all)
                        markEdited(path, QStringLiteral("Second"));
                    m_area->saveAll();
                }
                return;
            }
            // Every answer of the second batch must find a box, and the last one seen is kept.
            if (!visible)
                ++secondWithoutBox;
            else
                secondBox = visible;
        });
        m_area->saveAll();
        // Both ends must be announced within twice the usual timeout.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 2 * kSaveTimeout);
        // 51 + 240 = 291 answers in all.
        QCOMPARE(answers, paths.size() + all.size());
        QCOMPARE(finishedAtSecondStart, 0);
        QCOMPARE(secondWithoutBox, 0);
        QVERIFY(firstBox);
        QVERIFY(secondBox);
        QVERIFY(secondBox != firstBox);
        QVERIFY(!visibleBox(TMessageBox::Progress));
        QCOMPARE(titleOnDisk(paths.first()), QStringLiteral("Second"));
        QCOMPARE(titleOnDisk(all.last()), QStringLiteral("Second"));
    }

    // Cancel closes the box at once and for good; answers already on their way still update
    // their files, and a batch that does not complete announces no end.
    void cancelStopsALargeBatch()
    {
        // Sixty copies are above the 50-file threshold, so a box is shown from the first answer.
        const QStringList paths = addCopies(60);
        QCOMPARE(paths.size(), 60);
        for (const QString &path : paths)
            markEdited(path, QStringLiteral("C"));
        int answers = 0;
        int shownAfterCancel = 0;
        bool cancelled = false;
        QObject receiver;
        // On the first answer, the handler finds the box's Cancel button (id 1) and clicks it. The
        // box must then be hidden.
        connect(manager(), &ID3TagManager::saveFinished, &receiver, [&] {
            ++answers;
            // After cancelling, answers are only counted, and any visible progress box is tallied
            // as an error.
            if (cancelled) {
                if (visibleBox(TMessageBox::Progress))
                    ++shownAfterCancel;
                return;
            }
            TMessageBox *box = visibleBox(TMessageBox::Progress);
            QVERIFY(box);
            const auto buttons = box->findChildren<TPushButton *>();
            for (TPushButton *candidate : buttons) {
                if (candidate->property("id").toInt() == 1 && candidate->text() == QLatin1String("Cancel")) {
                    cancelled = true;
                    candidate->click();
                }
            }
            QVERIFY(cancelled);
            QVERIFY(!box->isVisible());
        });
        QSignalSpy finished(m_area, &TagWorkArea::saveAllFinished);
        m_area->saveAll();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, kSaveTimeout);
        // Waits for the worker, then processes queued answers twice so late deliveries reach the
        // handler before the checks.
        manager()->waitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(shownAfterCancel, 0);
        // The end is announced only if all 60 answers arrived despite the cancel.
        QCOMPARE(finished.count(), answers == paths.size() ? 1 : 0);
        int saved = 0;
        // Each copy is either saved, with "C" on disk and the mark cleared, or unanswered, still
        // modified and with an empty title on disk as copied. The saved count must match the
        // answers heard.
        for (const QString &path : paths) {
            const bool answered = original(path).saveState == ID3TagItem::Saved;
            saved += answered ? 1 : 0;
            QCOMPARE(displayed(path)->modified, !answered);
            QCOMPARE(titleOnDisk(path), answered ? QStringLiteral("C") : QString());
        }
        QCOMPARE(saved, answers);
    }
};

// Creates the application object and runs every slot of the test class.
QTEST_MAIN(TestTagWorkArea)
#include "tst_tagworkarea.moc"
