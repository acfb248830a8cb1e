// Editing-screen import benchmark: the real home view and tag edit view, offscreen, fed a
// folder of N music files through openMusicFiles, as a drop does.
//
//   bench_ui_import [--files N] [--source DIR] [--keep]
//
// It reports the time from the last file read until every row is listed and selected (and
// painted), the longest stall of the GUI event loop while the files are read (a 10 ms timer
// that measures its own lateness), the time of search keystrokes over all rows, the resident
// memory per listed file, and how long Delete takes with every row selected. Everything happens below a temporary folder: the
// collection (made there, or copied there from --source, whose files are never touched), the
// data folder with the cover cache and the records file, and the settings.

#include "base/utils.h"
#include "benchtools.h"
#include "corpus.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "ui/homeview.h"
#include "ui/tageditview.h"
#include "ui/tagfileareaproxymodel.h"
#include "ui/tagfileareatoolbar.h"
#include "uibenchsetup.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttableview.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

using benchtools::loadAverage;
using benchtools::print;

double residentMegabytes()
{
    return benchtools::residentBytes() / (1024.0 * 1024.0);
}


double ms(qint64 nanoseconds)
{
    return nanoseconds / 1e6;
}

// A 10 ms timer that measures how late each of its ticks comes: the longest lateness is the
// longest time the event loop did not run.
class StallMonitor
{
public:
    StallMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 late = now - m_last - kIntervalMs * 1000000LL;
            if (late > m_longest) {
                m_longest = late;
                m_longestAt = now;
            }
            if (late > 50000000LL)
                ++m_over50;
            m_last = now;
        });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }

    // When the longest stall so far ended, and how many stalls passed 50 ms.
    qint64 longestAt() const { return m_longestAt; }
    int over50() const { return m_over50; }

    // The longest stall so far, in nanoseconds, and a fresh start.
    qint64 take()
    {
        // The time since the last tick counts as well: the loop may be stalled right now.
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 longest = qMax(m_longest, now - m_last - kIntervalMs * 1000000LL);
        m_last = now;
        m_longest = 0;
        m_over50 = 0;
        return longest;
    }

private:
    static constexpr int kIntervalMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    int m_over50 = 0;
};

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Types one key into the search field and waits until the table has painted the result.
// Returns the wall time; cpu receives the GUI thread's processor time, which other work on a
// shared machine does not inflate.
qint64 keystroke(QLineEdit *field, QWidget *viewport, int key, const QString &text, qint64 &cpu)
{
    const qint64 cpuStart = threadCpuNanoseconds();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
    QApplication::processEvents();
    viewport->repaint();
    const qint64 wall = timer.nsecsElapsed();
    cpu = threadCpuNanoseconds() - cpuStart;
    return wall;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/sonnary-ui-bench-XXXXXX"));
    uibenchsetup::isolate(work.path());
    QApplication app(argc, argv);
    uibenchsetup::identify(QStringLiteral("Sonnary Bench"));
    uibenchsetup::silenceAnalytics();

    const benchtools::Options options = benchtools::parse(QCoreApplication::arguments(), 20000);
    work.setAutoRemove(!options.keep);
    print(QStringLiteral("bench_ui_import, %1, load average %2")
              .arg(QDateTime::currentDateTime().toString(Qt::ISODate), loadAverage()));

    QElapsedTimer making;
    making.start();
    const QString folder = work.path() + QStringLiteral("/collection");
    const corpus::Collection collection =
        options.source.isEmpty() ? corpus::make(folder, options.files) : corpus::copyFrom(options.source, folder);
    const int count = collection.paths.size();
    print(QStringLiteral("collection: %1 files (%2), %3 with a cover, made in %4 s")
              .arg(count)
              .arg(collection.formatMix)
              .arg(collection.covered)
              .arg(making.elapsed() / 1000.0, 0, 'f', 1));
    if (count == 0)
        return 1;

    QStackedWidget window;
    auto *home = new HomeView;
    auto *edit = new TagEditView;
    window.addWidget(home);
    window.addWidget(edit);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    auto *table = edit->findChild<TTableView *>();
    auto *model = qobject_cast<TagFileAreaProxyModel *>(table->model());
    auto *searchField = edit->findChild<TagFileAreaToolbar *>()->findChild<TMixEdit *>()->findChild<QLineEdit *>();
    const double residentBefore = residentMegabytes();

    StallMonitor stalls;
    QElapsedTimer clock;
    qint64 lastRead = 0;
    qint64 listed = 0;
    qint64 painted = 0;
    qint64 readingStall = 0;
    qint64 readingStallAt = 0;
    int readingOver50 = 0;
    int answers = 0;
    // The tag manager emits on the GUI thread once a file is in its lists; the home view hears
    // of it through a queued call, so this sees every answer first.
    QObject::connect(
        ID3TagManager::instance(), &ID3TagManager::readFinished, &window,
        [&] {
            if (++answers == count) {
                lastRead = clock.nsecsElapsed();
                readingStallAt = stalls.longestAt();
                readingOver50 = stalls.over50();
                readingStall = stalls.take();
            }
        },
        Qt::DirectConnection);
    // The main window's part: switch to the list and add the batch.
    QObject::connect(home, &HomeView::musicFilesAddFinished, &window, [&](const QList<ID3TagItem> &items) {
        window.setCurrentWidget(edit);
        edit->addMusicFiles(items, 0);
    });
    // A large batch goes in a slice at a time: listed once every row is in and the last one
    // is current, which is the last step of the hand-over.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, &window, [&] {
        if (listed != 0 || model->rowCount() != count
            || model->filePathAt(table->currentIndex().row()) != collection.paths.last())
            return;
        listed = clock.nsecsElapsed();
        table->viewport()->repaint();
        painted = clock.nsecsElapsed();
    });

    clock.start();
    stalls.start();
    home->openMusicFiles(collection.paths);
    while (painted == 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 handOverStall = stalls.take();
    // Let the progress box close and the last records write settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ID3TagManager::instance()->waitForIdle();

    const int rows = model->rowCount();
    const int selected = table->selectionModel()->selectedRows().size();
    const bool lastCurrent = model->filePathAt(table->currentIndex().row()) == collection.paths.last();
    print(QStringLiteral("read: %1 files in %2 s (%3 files/s); rows listed %4, selected %5, last file current: %6")
              .arg(answers)
              .arg(ms(lastRead) / 1000.0, 0, 'f', 1)
              .arg(answers / (ms(lastRead) / 1000.0), 0, 'f', 0)
              .arg(rows)
              .arg(selected)
              .arg(lastCurrent ? QStringLiteral("yes") : QStringLiteral("no")));
    print(QStringLiteral("longest GUI stall while reading: %1 ms, ending %2 s into the import (target <= 100); "
                         "stalls over 50 ms: %3")
              .arg(ms(readingStall), 0, 'f', 1)
              .arg(ms(readingStallAt) / 1000.0, 0, 'f', 2)
              .arg(readingOver50));
    print(QStringLiteral("last file read -> every row listed and selected: %1 ms, painted: %2 ms (target <= 1000); "
                         "longest stall of the hand-over: %3 ms")
              .arg(ms(listed - lastRead), 0, 'f', 1)
              .arg(ms(painted - lastRead), 0, 'f', 1)
              .arg(ms(handOverStall), 0, 'f', 1));

    // A file whose cover picture was not made yet, selected: the form makes and shows it.
    QString coveredPath;
    for (const ID3TagItem &item : *ID3TagManager::instance()->displayedDataModel()) {
        if (!item.coverPath.isEmpty()) {
            coveredPath = item.filePath;
            break;
        }
    }
    if (coveredPath.isEmpty()) {
        print(QStringLiteral("cover on selection: not measured: no file with a cover"));
    } else {
        QFile::remove(utils::getLocalCoverFileName(coveredPath));
        const int sourceRow = model->sourceRowOf(coveredPath);
        const QModelIndex shown = model->mapFromSource(model->sourceModel()->index(sourceRow, 0));
        QElapsedTimer selecting;
        selecting.start();
        table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        const double selectMs = selecting.nsecsElapsed() / 1e6;
        print(QStringLiteral("cover on selection (picture made from the file on the spot): %1 ms to the form showing it (target <= 50); "
                             "cache picture made: %2")
                  .arg(selectMs, 0, 'f', 1)
                  .arg(QFile::exists(utils::getLocalCoverFileName(coveredPath)) ? QStringLiteral("yes")
                                                                                : QStringLiteral("no")));
        table->selectAll();
    }

    // Search keystrokes over all rows: narrowing, narrowing to nothing, then back to all.
    struct Key
    {
        int key;
        QString text;
    };
    const QList<Key> keys = {{Qt::Key_1, QStringLiteral("1")},
                             {Qt::Key_7, QStringLiteral("7")},
                             {Qt::Key_Q, QStringLiteral("q")},
                             {Qt::Key_Backspace, QString()},
                             {Qt::Key_Backspace, QString()},
                             {Qt::Key_Backspace, QString()}};
    QStringList keyTimes;
    qint64 slowest = 0;
    qint64 slowestCpu = 0;
    searchField->setFocus();
    for (const Key &key : keys) {
        qint64 cpu = 0;
        const qint64 elapsed = keystroke(searchField, table->viewport(), key.key, key.text, cpu);
        slowest = qMax(slowest, elapsed);
        slowestCpu = qMax(slowestCpu, cpu);
        keyTimes << QStringLiteral("\"%1\" %2 rows %3 ms (cpu %4)")
                        .arg(searchField->text())
                        .arg(model->rowCount())
                        .arg(ms(elapsed), 0, 'f', 1)
                        .arg(ms(cpu), 0, 'f', 1);
    }
    print(QStringLiteral("search keystrokes over all %1 rows selected: %2; slowest %3 ms, cpu %4 ms (target <= 100)")
              .arg(rows)
              .arg(keyTimes.join(QStringLiteral(", ")))
              .arg(ms(slowest), 0, 'f', 1)
              .arg(ms(slowestCpu), 0, 'f', 1));

    const double residentAfter = residentMegabytes();
    // The import queued two usage events a file ("Add", "AddRate"), which the bench never
    // sends: their share is measured by queuing as many again.
    const double residentBeforeEvents = residentMegabytes();
    for (int i = 0; i < rows; ++i) {
        BusinessManager::instance()->sendGAEvent(QStringLiteral("Function"), QStringLiteral("Add"), QStringLiteral("MP3"), QVariant(), {});
        BusinessManager::instance()->sendGAEvent(QStringLiteral("Function"), QStringLiteral("AddRate"), QStringLiteral("Finished"), QVariant(), {});
    }
    const double eventsPerFile = (residentMegabytes() - residentBeforeEvents) * 1024.0 / qMax(1, rows);
    print(QStringLiteral("resident memory: %1 MB before, %2 MB with %3 files listed: %4 KB per listed file")
              .arg(residentBefore, 0, 'f', 1)
              .arg(residentAfter, 0, 'f', 1)
              .arg(rows)
              .arg((residentAfter - residentBefore) * 1024.0 / qMax(1, rows), 0, 'f', 2));
    print(QStringLiteral("of which the two usage events queued per file (unsent in the bench): %1 KB; "
                         "without them %2 KB per listed file (target < 2)")
              .arg(eventsPerFile, 0, 'f', 2)
              .arg((residentAfter - residentBefore) * 1024.0 / qMax(1, rows) - eventsPerFile, 0, 'f', 2));
    // Delete with every row selected, the question answered "Yes" as soon as it shows.
    table->selectAll();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *topLevel : windows) {
            auto *box = qobject_cast<TMessageBox *>(topLevel);
            if (!box || !box->isVisible())
                continue;
            for (TPushButton *button : box->findChildren<TPushButton *>()) {
                if (button->property("id").toInt() == 2) {
                    answer.stop();
                    button->click();
                }
            }
        }
    });
    answer.start(5);
    QElapsedTimer removing;
    removing.start();
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(table, &deleteKey);
    print(QStringLiteral("Delete with all %1 rows selected (question answered at once): %2 s, %3 rows left")
              .arg(rows)
              .arg(removing.elapsed() / 1000.0, 0, 'f', 2)
              .arg(model->rowCount()));
    print(QStringLiteral("load average at the end: %1").arg(loadAverage()));
    return rows == count && selected == count && lastCurrent ? 0 : 2;
}
