// Import benchmark: the tag manager's read and save workers against plain loops doing the
// same per-file work and against other readers of the same files (kid3-cli when installed,
// `sonnary-tags read`), the cover thumbnails made after the list is filled, the memory each
// listed file takes and the records file of the whole list.
//
//   bench_import [--files N] [--repeat R] [--source DIR] [--keep] [--no-save]
//
// Everything happens below a temporary folder: the collection (made there, or copied there
// from --source, whose files are never touched), the data folder with the cover cache and
// the records file, and the settings.

#include "base/utils.h"
#include "benchtools.h"
#include "corpus.h"
#include "model/covercache.h"
#include "model/coverthumbnailpass.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagitemwriter.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "peers.h"
#include "tags/id3tagfileref.h"
#include "tags/savebatch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <functional>

namespace {

using benchtools::loadAverage;
using benchtools::print;
using benchtools::residentBytes;

const QSize kThumbnail(150, 150);

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The machine is shared: each figure is the best of several runs, and the run says how busy
// the machine was.
double best(int runs, const std::function<double()> &measure)
{
    double result = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
        result = std::min(result, measure());
    return result;
}

double perCall(int calls, const std::function<void()> &work)
{
    return best(5, [&] {
        return seconds([&] {
            for (int i = 0; i < calls; ++i)
                work();
        }) / calls;
    });
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// The read worker's cover step, without the worker around it: the picture's header is
// checked and the item points at its cache picture, which is made later.
void noteCover(ID3TagItem &item, const QByteArray &data)
{
    if (CoverCache::isPicture(data))
        item.coverPath = utils::getLocalCoverFileName(item.filePath);
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A cover of the collection's files, for timing one thumbnail alone.
QByteArray firstCover(const QStringList &paths)
{
    kst::ID3TagFileRef ref;
    for (const QString &path : paths) {
        ref.open(path);
        const QByteArray data = ref.isOpen() ? ref.coverData() : QByteArray();
        ref.close();
        if (CoverCache::isPicture(data))
            return data;
    }
    return QByteArray();
}

QString peerRate(const peers::Run &run)
{
    return QStringLiteral("%1 files/s (%2 s), processor %3 files/s (%4 s)")
        .arg(run.files / run.wall, 0, 'f', 0)
        .arg(run.wall, 0, 'f', 3)
        .arg(run.files / qMax(run.cpu, 1e-9), 0, 'f', 0)
        .arg(run.cpu, 0, 'f', 3);
}

void straightforwardThumbnail(const QByteArray &data, const QString &target)
{
    QImage image;
    image.loadFromData(data);
    image.scaled(kThumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(target, "PNG");
}

QList<ID3TagItem> plainRead(const QStringList &paths, bool covers)
{
    QList<ID3TagItem> items;
    kst::ID3TagFileRef ref;
    for (const QString &path : paths) {
        ID3TagItem item;
        if (covers) {
            ID3TagItemReader::read(ref, path, item, noteCover);
            ::unlink(QFile::encodeName(utils::getLocalCoverFileName(path)).constData());
        } else {
            ID3TagItemReader::read(ref, path, item);
        }
        ref.close();
        items.append(item);
    }
    return items;
}

// The save worker's calls for one item, without the worker around them. Like the worker, the
// loop puts its saves in place in batches of 32 (the reference's batch, committed by the
// caller).
bool plainSave(kst::ID3TagFileRef &ref, const ID3TagItem &item)
{
    ref.open(item.filePath);
    if (!ref.isOpen())
        return false;
    const bool saved = ID3TagItemWriter::write(ref, item);
    ref.close();
    return saved;
}

int commitFailures(kst::SaveBatch &batch)
{
    int failures = 0;
    for (const QString &problem : batch.commit())
        failures += problem.isEmpty() ? 0 : 1;
    return failures;
}

bool taglibSave(const ID3TagItem &item)
{
    TagLib::FileRef file(QFile::encodeName(item.filePath).constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.tag())
        return false;
    file.tag()->setTitle(TagLib::String(item.title.toUtf8().constData(), TagLib::String::UTF8));
    return file.save();
}

QList<ID3TagItem> retitled(QList<ID3TagItem> items, const QString &mark)
{
    for (ID3TagItem &item : items) {
        item.title = item.title.section(QLatin1Char('|'), 0, 0) + mark;
        item.modified = true;
    }
    return items;
}

// Runs work and the event loop until the manager has answered count times through signal.
template <typename Signal>
double managerRun(Signal signal, int count, const std::function<void()> &work)
{
    ID3TagManager *manager = ID3TagManager::instance();
    QEventLoop loop;
    int answers = 0;
    QElapsedTimer timer;
    QObject::connect(manager, signal, &loop, [&] {
        if (++answers == count)
            loop.quit();
    });
    timer.start();
    work();
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

QString rate(int files, double secs)
{
    return QStringLiteral("%1 files/s (%2 s)").arg(files / secs, 0, 'f', 0).arg(secs, 0, 'f', 3);
}

void clearCoverCache()
{
    QDir(utils::getSaveCoverLocalPath()).removeRecursively();
}

void clearList(ID3TagManager *manager)
{
    QStringList paths;
    for (const ID3TagItem &item : *manager->originalDataModel())
        paths << item.filePath;
    manager->removeItems(paths);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/sonnary-bench-XXXXXX"));
    // Data folder, cover cache, records file and settings all live in the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.path() + QStringLiteral("/cache")));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrane Technology Limited. Bench"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonnary Bench"));
    // The per-run debug line of the records file would drown the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    const benchtools::Options options = benchtools::parse(QCoreApplication::arguments(), 5000);
    work.setAutoRemove(!options.keep);

    print(QStringLiteral("Sonnary import benchmark, %1, %2 cores, load average %3, best of %4 runs")
              .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
              .arg(QThread::idealThreadCount())
              .arg(loadAverage())
              .arg(options.repeat));
    const QString music = work.path() + QStringLiteral("/music");
    corpus::Collection collection;
    const double making = seconds([&] {
        collection = options.source.isEmpty() ? corpus::make(music, options.files) : corpus::copyFrom(options.source, music);
    });
    const QStringList &paths = collection.paths;
    const int n = paths.size();
    if (n == 0) {
        print(QStringLiteral("no files"));
        return 1;
    }
    print(QStringLiteral("collection: %1 files (%2), made in %3 s").arg(n).arg(collection.formatMix).arg(making, 0, 'f', 1));

    // Warm up: page cache, image plugins, TagLib's first allocations.
    plainRead(paths, true);
    clearCoverCache();

    // Reading. The memory is taken on the first run: what the listed files hold once read.
    ID3TagManager *manager = ID3TagManager::instance();
    double heapPerFile = 0;
    double residentPerFile = 0;
    int covered = 0;
    QStringList coveredPaths;
    double a = std::numeric_limits<double>::max();
    double aCpu = a;
    double b = a;
    double c = a;
    for (int run = 0; run < options.repeat; ++run) {
        clearList(manager);
        manager->waitForIdle();
        clearCoverCache();
        malloc_trim(0);
        const qint64 heapBefore = heapInUse();
        const qint64 residentBefore = residentBytes();
        const double cpuBefore = processCpuSeconds();
        a = std::min(a, managerRun(&ID3TagManager::readFinished, n, [&] { manager->open(paths); }));
        aCpu = std::min(aCpu, processCpuSeconds() - cpuBefore);
        manager->waitForIdle();
        QCoreApplication::processEvents();
        if (run == 0) {
            malloc_trim(0);
            heapPerFile = double(heapInUse() - heapBefore) / n;
            residentPerFile = double(residentBytes() - residentBefore) / n;
            for (const ID3TagItem &item : *manager->originalDataModel()) {
                if (!item.coverPath.isEmpty())
                    coveredPaths << item.filePath;
            }
            covered = coveredPaths.size();
        }
        b = std::min(b, seconds([&] { plainRead(paths, true); }));
        c = std::min(c, seconds([&] { plainRead(paths, false); }));
    }

    // The same files read by the other readers, once each. kid3-cli spends about 10 ms of wall
    // time a file here (it waits after changing folders), so it reads the first 5,000 files only.
    const peers::Run kid3 = peers::kid3Read(paths.mid(0, 5000));
    const peers::Run tags = peers::sonnaryTagsRead(QStringLiteral(SONNARY_TAGS_PROGRAM), paths);

    // The thumbnails the background pass makes after a run, timed on a pass of its own over
    // the first 2,000 files with a cover, once the manager's pass is done with them. Like the
    // manager's, it runs at the lowest niceness: on a busy machine this is wall time of a
    // thread that yields to everything else.
    // The records file of the whole list: written (as after every run) and read back.
    QElapsedTimer recordsTimer;
    recordsTimer.start();
    manager->updateMusicFileRecords();
    manager->waitForIdle();
    const double recordsWrite = recordsTimer.nsecsElapsed() / 1e9;
    recordsTimer.restart();
    const int recordsRead = MusicFileRecords::read(utils::getMusicFileRecordsPath()).size();
    const double recordsReadTime = recordsTimer.nsecsElapsed() / 1e9;
    const qint64 recordsBytes = QFileInfo(utils::getMusicFileRecordsPath()).size();

    const QStringList passPaths = coveredPaths.mid(0, 2000);
    const QList<ID3TagItem> listedItems = *manager->originalDataModel();
    clearList(manager);
    manager->waitForIdle();
    clearCoverCache();
    double passTime = 0;
    int passMade = 0;
    if (!passPaths.isEmpty()) {
        CoverThumbnailPass pass;
        passTime = seconds([&] {
            pass.add(passPaths, kThumbnail);
            pass.waitForIdle();
        });
        passMade = pass.madeCount();
    }
    for (const ID3TagItem &item : listedItems)
        manager->appendItem(item);

    // One thumbnail alone, ours and the straightforward way, and where ours spends its time.
    const QByteArray cover = collection.cover.isEmpty() ? firstCover(paths) : collection.cover;
    const QString thumbPath = work.path() + QStringLiteral("/thumb.png");
    double ours = 0;
    double plain = 0;
    double decode = 0;
    double encode = 0;
    double write = 0;
    QByteArray pngBytes;
    if (!cover.isEmpty()) {
        ours = perCall(40, [&] { CoverCache::save(CoverCache::scaledImage(cover, kThumbnail), thumbPath); });
        plain = perCall(40, [&] { straightforwardThumbnail(cover, thumbPath); });
        const QImage thumbnail = CoverCache::scaledImage(cover, kThumbnail);
        decode = perCall(40, [&] { CoverCache::scaledImage(cover, kThumbnail); });
        // Encoded as the cache does (PNG, Qt quality 80), into memory: the stage alone.
        encode = perCall(40, [&] {
            QBuffer buffer(&pngBytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(80);
            writer.write(thumbnail);
        });
        write = perCall(40, [&] {
            QFile file(thumbPath + QStringLiteral(".copy"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(pngBytes);
        });
    }

    const double perFile = c / n;
    print(QStringLiteral("files with a cover (cache path noted by the read worker): %1 of %2").arg(covered).arg(n));
    print(QStringLiteral("(a) read worker, open to last readFinished: %1; processor %2 s (all threads)")
              .arg(rate(n, a)).arg(aCpu, 0, 'f', 3));
    print(QStringLiteral("(b) plain loop, same work:                  %1").arg(rate(n, b)));
    print(QStringLiteral("(c) plain loop, tags only:                  %1").arg(rate(n, c)));
    print(QStringLiteral("read: a / b = %1 (target <= 1.10)").arg(a / b, 0, 'f', 3));
    if (kid3.ran) {
        print(QStringLiteral("kid3-cli, select and \"get all\" for each of %1 files: %2").arg(kid3.files).arg(peerRate(kid3)));
        print(QStringLiteral("read worker / kid3-cli = %1 (target >= 1.0), processor %2")
                  .arg((n / a) / (kid3.files / kid3.wall), 0, 'f', 2)
                  .arg((n / aCpu) / (kid3.files / qMax(kid3.cpu, 1e-9)), 0, 'f', 2));
    } else {
        print(QStringLiteral("kid3-cli: not measured: %1").arg(kid3.why));
    }
    if (tags.ran) {
        print(QStringLiteral("sonnary-tags read: %1").arg(peerRate(tags)));
        if (kid3.ran)
            print(QStringLiteral("sonnary-tags read / kid3-cli = %1 (target >= 1.5), processor %2")
                      .arg((tags.files / tags.wall) / (kid3.files / kid3.wall), 0, 'f', 2)
                      .arg((tags.files / qMax(tags.cpu, 1e-9)) / (kid3.files / qMax(kid3.cpu, 1e-9)), 0, 'f', 2));
    } else {
        print(QStringLiteral("sonnary-tags read: not measured: %1").arg(tags.why));
    }
    if (passMade > 0)
        print(QStringLiteral("background pass: %1 thumbnails in %2 s, %3 ms each, after the list is filled")
                  .arg(passMade).arg(passTime, 0, 'f', 3).arg(passTime / passMade * 1000, 0, 'f', 3));
    else
        print(QStringLiteral("background pass: not measured: no file of the collection has a cover"));
    if (!cover.isEmpty()) {
        print(QStringLiteral("thumbnail alone (%1-byte cover): ours %2 ms = %3 file reads; straightforward %4 ms = %5 file reads")
                  .arg(cover.size()).arg(ours * 1000, 0, 'f', 3).arg(ours / perFile, 0, 'f', 1)
                  .arg(plain * 1000, 0, 'f', 3).arg(plain / perFile, 0, 'f', 1));
        print(QStringLiteral("thumbnail stages: decode to 150x150 %1 ms, PNG encode %2 ms (%3 bytes), file write %4 ms")
                  .arg(decode * 1000, 0, 'f', 3).arg(encode * 1000, 0, 'f', 3).arg(pngBytes.size())
                  .arg(write * 1000, 0, 'f', 3));
    } else {
        print(QStringLiteral("thumbnail alone: not measured: no file of the collection has a cover"));
    }
    print(QStringLiteral("memory per listed file (target < 2048 bytes): heap %1 bytes, resident %2 bytes")
              .arg(heapPerFile, 0, 'f', 0).arg(residentPerFile, 0, 'f', 0));
    print(QStringLiteral("records file of %1 files (%2 bytes): written %3 ms, read back %4 ms (%5 items) (target < 1000 together)")
              .arg(listedItems.size()).arg(recordsBytes).arg(recordsWrite * 1000, 0, 'f', 1)
              .arg(recordsReadTime * 1000, 0, 'f', 1).arg(recordsRead));

    if (!options.save) {
        print(QStringLiteral("saves: not measured (--no-save)"));
        print(QStringLiteral("load average at the end: %1").arg(loadAverage()));
        return 0;
    }

    // Saving: every file gets a new title, in each run and each loop.
    const QList<ID3TagItem> listed = *manager->displayedDataModel();
    int failed = 0;
    QObject::connect(manager, &ID3TagManager::saveFinished, &app, [&failed](const ID3TagItem &, bool ok) { failed += ok ? 0 : 1; });
    // The runs take turns, so that a busier spell of the machine (the checked save syncs to
    // disk) does not fall on one of them only.
    kst::ID3TagFileRef ref;
    int round = 0;
    double saveA = std::numeric_limits<double>::max();
    double saveB = saveA;
    double saveT = saveA;
    for (int run = 0; run < options.repeat; ++run) {
        const QList<ID3TagItem> forWorker = retitled(listed, QStringLiteral("|a%1").arg(++round));
        saveA = std::min(saveA, managerRun(&ID3TagManager::saveFinished, n, [&] {
                             for (const ID3TagItem &item : forWorker)
                                 manager->save(item);
                         }));
        manager->waitForIdle();
        const QList<ID3TagItem> forLoop = retitled(listed, QStringLiteral("|b%1").arg(++round));
        saveB = std::min(saveB, seconds([&] {
                             kst::SaveBatch batch;
                             ref.setSaveBatch(&batch);
                             for (const ID3TagItem &item : forLoop) {
                                 failed += plainSave(ref, item) ? 0 : 1;
                                 if (batch.size() >= 32)
                                     failed += commitFailures(batch);
                             }
                             failed += commitFailures(batch);
                             ref.setSaveBatch(nullptr);
                         }));
        const QList<ID3TagItem> forTagLib = retitled(listed, QStringLiteral("|c%1").arg(++round));
        saveT = std::min(saveT, seconds([&] {
                             for (const ID3TagItem &item : forTagLib)
                                 failed += taglibSave(item) ? 0 : 1;
                         }));
    }
    print(QStringLiteral("(a) save worker, first save to last saveFinished: %1").arg(rate(n, saveA)));
    print(QStringLiteral("(b) plain loop, same calls (checked save):        %1").arg(rate(n, saveB)));
    print(QStringLiteral("    plain TagLib loop (FileRef, setTitle, save):  %1").arg(rate(n, saveT)));
    const double pacing = n * 0.001; // the save worker pauses 1 ms after each file
    print(QStringLiteral("save: a / (b + N x 1 ms) = %1 (target <= 1.10); a / (TagLib loop + N x 1 ms) = %2; %3 saves failed")
              .arg(saveA / (saveB + pacing), 0, 'f', 3).arg(saveA / (saveT + pacing), 0, 'f', 3).arg(failed));
    print(QStringLiteral("load average at the end: %1").arg(loadAverage()));
    if (options.keep)
        print(QStringLiteral("kept: %1").arg(work.path()));
    return 0;
}
