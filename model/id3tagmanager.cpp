#include "model/id3tagmanager.h"

#include "base/jobqueue.h"
#include "base/utils.h"
#include "base/vlog.h"
#include "model/covercache.h"
#include "model/coverthumbnailpass.h"
#include "model/filestamp.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagitemsaver.h"
#include "model/musicfilerecords.h"
#include "model/restorecheck.h"
#include "model/workpacer.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"
#include "tags/savebatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QHash>
#include <QThread>

#include <atomic>
#include <chrono>
#include <utility>

#include <unistd.h>

namespace {

// Pause after a file that cannot be opened; a cancel cuts it short.
constexpr std::chrono::milliseconds kOpenFailedPause{2000};

// Saves share their sync to disk in batches of at most this many files or this much time: a
// save is answered once its batch is on disk.
constexpr int kSaveBatchFiles = 32;
constexpr qint64 kSaveBatchMs = 300;

// The tracks of an album repeat its folder, artist, album, genre and more. Each distinct text
// is held once: a Qt string copy shares its data, so a large list costs a few hundred bytes
// less per file.
class SharedTexts
{
public:
    void share(ID3TagItem &item)
    {
        for (QString *text : {&item.folderName, &item.artist, &item.album, &item.albumArtist, &item.genre,
                              &item.comment, &item.composer, &item.publisher, &item.copyright, &item.grouping,
                              &item.releaseDate, &item.disc, &item.track, &item.time})
            share(*text);
    }

private:
    void share(QString &text)
    {
        // Null and empty stay as they are: the records file tells them apart.
        if (text.isEmpty())
            return;
        const auto found = texts.constFind(text);
        if (found != texts.constEnd())
            text = *found;
        else
            texts.insert(text);
    }

    QSet<QString> texts;
};

// The preferences are process-wide and read by the other worker's handlers while it runs.
void copySetting(std::atomic<int> &target, const QSettings &settings, const QString &key, int defaultValue)
{
    target = settings.value(key, defaultValue).toInt();
}

void logOpenFailed(const QString &path)
{
    vlog::info(QStringLiteral("Open file failed! - %1").arg(path));
}

void logSaveCoverFailed(const QString &cachePath)
{
    vlog::info(QStringLiteral("Error: save cover to local failed! - %1").arg(cachePath));
}

// The read worker's cover step: a file whose cover has a picture header gets its cache
// picture's path at once. The picture is made later (CoverCache, CoverThumbnailPass): making
// it costs a decode, a scale and a PNG encode, 15 times a whole tag read.
void noteCover(ID3TagItem &item, const QByteArray &coverData)
{
    // Bytes that are no picture count as no picture.
    if (CoverCache::isPicture(coverData))
        item.coverPath = utils::getLocalCoverFileName(item.filePath);
}

// A file read again because it changed on disk may carry another picture than the one in the
// cache: its thumbnail is made anew at once rather than on first display.
void cacheCover(ID3TagItem &item, const QByteArray &coverData, const QSize &size)
{
    const QImage thumbnail = CoverCache::scaledImage(coverData, size);
    // Bytes that are no picture count as no picture.
    if (thumbnail.isNull())
        return;
    item.coverPath = utils::getLocalCoverFileName(item.filePath);
    if (!CoverCache::save(thumbnail, item.coverPath))
        logSaveCoverFailed(item.coverPath);
}

// One queued save: the working copy and what the original list held for its file when the
// save was asked for, so that only the fields the user changed are written.
struct SaveRequest
{
    ID3TagItem item;
    ID3TagItem original;
    bool hasOriginal = false;
};

} // namespace

class ID3TagManager::ID3TagManagerImpl
{
public:
    explicit ID3TagManagerImpl(ID3TagManager *manager)
        : owner(manager), restoreCheck([this](ID3TagItem &item, const QByteArray &cover) { cacheCover(item, cover, coverSize()); })
    {
        readQueue.setFailurePause(kOpenFailedPause);
        saveQueue.setFailurePause(kOpenFailedPause);
    }

    // The read worker's job (readQueue): a run's set-up, one path, the end of a batch.
    void beginReads();
    void readNext(const QString &path);
    void readsDrained();
    // Reads path and posts its item; true when the file has a cover to cache.
    bool readOne(kst::ID3TagFileRef &ref, const QString &path, SharedTexts &texts);
    // The save worker's job (saveQueue).
    void beginSaves();
    void saveNext(const SaveRequest &request);
    void savesDrained();
    void saveOne(kst::ID3TagFileRef &ref, const SaveRequest &request, const QSize &coverSize);
    // Puts the batch's saves in place, then answers every save taken so far, in queue order.
    void answerSaves(const QSize &coverSize);
    void refreshCoverCache(const ID3TagItem &item, const QSize &coverSize);
    QSize coverSize() const { return CoverCache::thumbnailSize(coverXRate.load(), coverYRate.load()); }

    // The original list's index of path, -1 when it is not listed.
    int indexOf(const QString &path) const;

    ID3TagManager *owner;
    QList<ID3TagItem> original;  // GUI thread only
    mutable QHash<QString, int> index; // first index of each path in original
    mutable bool indexValid = false;
    mutable int lookupsSinceChange = 0;
    static constexpr int kScansBeforeRebuild = 4;
    void dropIndex();
    QList<ID3TagItem> displayed; // GUI thread only
    // What a read run keeps from file to file; the read worker's, while its run lasts.
    struct ReadRun
    {
        kst::ID3TagFileRef ref;
        QSize coverSize;
        SharedTexts texts;
        WorkPacer pacer;
        QStringList covered; // files of this batch whose cover waits for its cache picture
    };
    std::unique_ptr<ReadRun> readRun;
    // Items the read worker posted that the GUI thread has not appended yet.
    std::atomic<int> unlistedReads{0};
    CoverThumbnailPass coverPass;
    // What a save run keeps from file to file; the save worker's, while its run lasts.
    struct SaveRun
    {
        kst::ID3TagFileRef ref;
        QSize coverSize;
        // A pause after every file leaves the pool thread's core to others now and then
        // during a long batch.
        WorkPacer pacer{std::chrono::milliseconds::zero()};
    };
    std::unique_ptr<SaveRun> saveRun;
    // The save worker's answers waiting for their batch; staged: the save waits in saveBatch.
    struct SaveAnswer
    {
        ID3TagItem item;
        bool result;
        bool staged;
    };
    QList<SaveAnswer> saveAnswers;
    kst::SaveBatch saveBatch;
    QElapsedTimer saveBatchAge;
    std::atomic<double> coverXRate{1.0};
    std::atomic<double> coverYRate{1.0};
    MusicFileRecords records;
    RestoreCheck restoreCheck;
    // The workers' queues, declared last: destroyed, and waited for, before what their runs use.
    JobQueue<QString> readQueue{{[this] { beginReads(); }, [this](const QString &path) { readNext(path); },
                                 [this] { readsDrained(); }, nullptr}};
    JobQueue<SaveRequest> saveQueue{{[this] { beginSaves(); }, [this](const SaveRequest &request) { saveNext(request); },
                                     [this] { savesDrained(); }, nullptr}};
};

int ID3TagManager::ID3TagManagerImpl::indexOf(const QString &path) const
{
    // A path -> first index table, so look-ups stay constant time on long lists (setting every
    // item of a 20,000-file list would otherwise cost a scan each). Appends extend it; changes
    // that shift indexes drop it. A dropped table is rebuilt only once look-ups outnumber the
    // changes: removing many files one after another alternates a change and a look-up, and
    // a plain scan is cheaper than rebuilding the table each time.
    if (!indexValid) {
        if (++lookupsSinceChange <= kScansBeforeRebuild) {
            for (int i = 0; i < original.size(); ++i) {
                if (original.at(i).filePath == path)
                    return i;
            }
            return -1;
        }
        index.clear();
        index.reserve(original.size());
        // From the back, so the first of two equal paths is the one kept.
        for (int i = original.size() - 1; i >= 0; --i)
            index.insert(original.at(i).filePath, i);
        indexValid = true;
    }
    const auto found = index.constFind(path);
    if (found == index.constEnd())
        return -1;
    Q_ASSERT(found.value() < original.size() && original.at(found.value()).filePath == path);
    return found.value();
}

void ID3TagManager::ID3TagManagerImpl::dropIndex()
{
    indexValid = false;
    lookupsSinceChange = 0;
}

void ID3TagManager::ID3TagManagerImpl::beginReads()
{
    Q_ASSERT(readQueue.isWorkerThread());
    QMetaObject::invokeMethod(owner, [this] { emit owner->readStarted(); }, Qt::QueuedConnection);
    readRun = std::make_unique<ReadRun>();
    // A cancel (and the quit) gives up the file in hand too; it is answered as not read.
    readRun->ref.setAbandonFlag(readQueue.abandonFlag());
    copySetting(readRun->ref.settings()->flacTag, QSettings(), QStringLiteral("FlacTag"), 0);
    readRun->coverSize = coverSize();
}

void ID3TagManager::ID3TagManagerImpl::readNext(const QString &path)
{
    ReadRun &run = *readRun;
    if (readOne(run.ref, path, run.texts))
        run.covered.append(path);
    run.pacer.afterWork(unlistedReads.load(std::memory_order_relaxed));
}

void ID3TagManager::ID3TagManagerImpl::readsDrained()
{
    coverPass.add(std::exchange(readRun->covered, QStringList()), readRun->coverSize);
    utils::updateMusicFileRecords();
}

bool ID3TagManager::ID3TagManagerImpl::readOne(kst::ID3TagFileRef &ref, const QString &path, SharedTexts &texts)
{
    ID3TagItem item;
    const bool opened = ID3TagItemReader::read(ref, path, item, noteCover);
    if (opened) {
        // A cache picture from an earlier listing may show an older cover, or one the file no
        // longer has: it goes, and is made again from the file when needed.
        // An item with a cover has its cache path already; the path is hashed once a file.
        const QString cachePath = item.coverPath.isEmpty() ? utils::getLocalCoverFileName(path) : item.coverPath;
        ::unlink(QFile::encodeName(cachePath).constData());
        texts.share(item);
        // One posted call appends and then announces the item on the GUI thread: no receiver
        // can see the signal before the lists hold the item.
        unlistedReads.fetch_add(1, std::memory_order_relaxed);
        QMetaObject::invokeMethod(
            owner,
            [this, item] {
                unlistedReads.fetch_sub(1, std::memory_order_relaxed);
                owner->appendItem(item);
                emit owner->readFinished(item, true);
            },
            Qt::QueuedConnection);
    } else {
        logOpenFailed(path);
        QMetaObject::invokeMethod(owner, [this, item] { emit owner->readFinished(item, false); }, Qt::QueuedConnection);
        // The pause gives way to a cancel, so that quitting is not held up by it.
        readQueue.pauseAfterFailure();
    }
    ref.close();
    return opened && !item.coverPath.isEmpty();
}

void ID3TagManager::ID3TagManagerImpl::beginSaves()
{
    Q_ASSERT(saveQueue.isWorkerThread());
    emit owner->saveStarted();
    saveRun = std::make_unique<SaveRun>();
    kst::ID3TagFileRef &ref = saveRun->ref;
    const QSettings settings;
    copySetting(ref.settings()->id3v2Version, settings, QStringLiteral("ID3v2Version"), 4);
    copySetting(ref.settings()->flacTag, settings, QStringLiteral("FlacTag"), 0);
    saveRun->coverSize = coverSize();
    ref.setSaveBatch(&saveBatch);
    saveBatchAge.start();
}

void ID3TagManager::ID3TagManagerImpl::saveNext(const SaveRequest &request)
{
    SaveRun &run = *saveRun;
    // A second save of a file starts from the first one's result.
    if (saveBatch.contains(request.item.filePath))
        answerSaves(run.coverSize);
    saveOne(run.ref, request, run.coverSize);
    if (saveBatch.size() >= kSaveBatchFiles || saveBatchAge.elapsed() >= kSaveBatchMs)
        answerSaves(run.coverSize);
    run.pacer.afterWork(0);
}

void ID3TagManager::ID3TagManagerImpl::savesDrained()
{
    // Also after a cancel: the saves staged so far are put in place and answered.
    answerSaves(saveRun->coverSize);
    utils::updateMusicFileRecords();
}

void ID3TagManager::ID3TagManagerImpl::answerSaves(const QSize &size)
{
    const QStringList problems = saveBatch.commit();
    int next = 0;
    for (SaveAnswer &answer : saveAnswers) {
        ID3TagItem &item = answer.item;
        if (answer.staged) {
            const QString problem = problems.value(next++);
            answer.result = problem.isEmpty();
            if (!answer.result)
                vlog::info(QStringLiteral("Save failed! - %1 (%2)").arg(item.filePath, problem));
        }
        if (answer.result) {
            // A staged save put a new file in place when the batch was committed: the stamp
            // taken while it waited was the old file's.
            if (answer.staged)
                item.stamp = FileStamp::of(item.filePath);
            item.saveState = ID3TagItem::Saved;
            item.modified = false;
            // Only after the file took the new cover: a failed save must not leave the cache
            // showing a picture the file does not have.
            if (item.coverChanged)
                refreshCoverCache(item, size);
        }
        emit owner->saveFinished(item, answer.result);
    }
    saveAnswers.clear();
    saveBatchAge.start();
}

void ID3TagManager::ID3TagManagerImpl::saveOne(kst::ID3TagFileRef &ref, const SaveRequest &request, const QSize &size)
{
    const int stagedBefore = saveBatch.size();
    const ID3TagItemSaver::Result saved = ID3TagItemSaver::save(
        ref, request.item, request.hasOriginal ? &request.original : nullptr,
        [&size](ID3TagItem &target, const QByteArray &cover) { cacheCover(target, cover, size); });
    ID3TagItem item = saved.item;
    if (!saved.opened) {
        logOpenFailed(item.filePath);
        saveAnswers.append({item, false, false});
        answerSaves(size);
        saveQueue.pauseAfterFailure();
        ref.close();
        return;
    }

    const bool result = saved.saved;
    if (!result)
        vlog::info(QStringLiteral("Save failed! - %1 (%2)").arg(item.filePath, ref.saveProblem()));
    // Answered with its batch, once on disk. A save with nothing to write stages nothing.
    saveAnswers.append({item, result, saveBatch.size() > stagedBefore});
    ref.close();
}

void ID3TagManager::ID3TagManagerImpl::refreshCoverCache(const ID3TagItem &item, const QSize &size)
{
    // The chosen picture is read before the old cache file goes, in case it is that file.
    QByteArray picture;
    const bool hasPicture = QFileInfo::exists(item.coverPath);
    if (hasPicture) {
        QFile file(item.coverPath);
        if (file.open(QIODevice::ReadOnly))
            picture = file.readAll();
    }
    const QString cachePath = utils::getLocalCoverFileName(item.filePath);
    if (QFileInfo::exists(cachePath) && !QFile::remove(cachePath))
        vlog::info(QStringLiteral("Error: remove file failed! - %1").arg(cachePath));
    if (hasPicture && !CoverCache::save(CoverCache::scaledImage(picture, size), cachePath))
        logSaveCoverFailed(cachePath);
}

ID3TagManager *ID3TagManager::globalInstance = nullptr;
QMutex ID3TagManager::globalMutex;

ID3TagManager *ID3TagManager::instance()
{
    QMutexLocker locker(&globalMutex);
    if (!globalInstance)
        globalInstance = new ID3TagManager;
    return globalInstance;
}

ID3TagManager::ID3TagManager() : d(std::make_unique<ID3TagManagerImpl>(this))
{
    ID3TagItem::registerMetaType();
    connect(&d->restoreCheck, &RestoreCheck::reread, this,
            [this](const ID3TagItem &fresh, const FileStamp &basedOn) { refreshItem(fresh, basedOn); });
    connect(&d->restoreCheck, &RestoreCheck::finished, this, [this](int count) {
        if (count > 0)
            updateMusicFileRecords();
    });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The lists belong to the GUI thread whoever asks for the manager first.
        if (thread() != app->thread())
            moveToThread(app->thread());
        // A worker left running past the event loop would outlive the application object.
        // The file in hand is finished, the rest dropped, and the records file brought up
        // to date while the application still exists.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            d->coverPass.stop();
            d->restoreCheck.cancel();
            cancelRead();
            cancelSave();
            waitForIdle();
        });
    }
}

ID3TagManager::~ID3TagManager() = default;

QList<ID3TagItem> *ID3TagManager::originalDataModel()
{
    return &d->original;
}

QList<ID3TagItem> *ID3TagManager::displayedDataModel()
{
    return &d->displayed;
}

const QList<ID3TagItem> &ID3TagManager::originalItems() const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return d->original;
}

const QList<ID3TagItem> &ID3TagManager::displayedItems() const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return d->displayed;
}

void ID3TagManager::appendItem(const ID3TagItem &item)
{
    Q_ASSERT(QThread::currentThread() == thread());
    d->original.append(item);
    d->displayed.append(item);
    if (d->indexValid && !d->index.contains(item.filePath))
        d->index.insert(item.filePath, d->original.size() - 1);
}

void ID3TagManager::insertItem(int index, const ID3TagItem &item)
{
    Q_ASSERT(QThread::currentThread() == thread());
    d->original.insert(qBound(0, index, d->original.size()), item);
    d->displayed.insert(qBound(0, index, d->displayed.size()), item);
    d->dropIndex();
}

void ID3TagManager::setItem(const ID3TagItem &item, bool updateOriginal)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int index = d->indexOf(item.filePath);
    if (index < 0)
        return;
    if (updateOriginal) {
        ID3TagItem &stored = d->original[index];
        stored = item;
        stored.modified = false;
        // The file holds the cover now: a pending change kept here would come back with an
        // Undo, and the next save would write the chosen picture again (or, with it gone by
        // then, remove the cover).
        stored.coverChanged = false;
    }
    emit itemChanged(item);
}

int ID3TagManager::findItem(const QString &filePath) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return d->indexOf(filePath);
}

bool ID3TagManager::contains(const QString &filePath) const
{
    return findItem(filePath) >= 0;
}

void ID3TagManager::removeItem(const QString &path)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A copy: callers pass the path of the very item removed here.
    const QString filePath = path;
    const int index = d->indexOf(filePath);
    if (index < 0)
        return;
    d->original.removeAt(index);
    if (index < d->displayed.size())
        d->displayed.removeAt(index);
    d->dropIndex();
    d->coverPass.forget({filePath});
    emit itemRemoved(filePath);
}

void ID3TagManager::removeItems(const QStringList &filePaths)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // How many items of each path go: each request takes the first item still listed.
    QHash<QString, int> wanted;
    wanted.reserve(filePaths.size());
    for (const QString &path : filePaths)
        ++wanted[path];
    QList<ID3TagItem> &original = d->original;
    QList<ID3TagItem> &displayed = d->displayed;
    QList<ID3TagItem> keptOriginal;
    QList<ID3TagItem> keptDisplayed;
    keptOriginal.reserve(original.size());
    keptDisplayed.reserve(displayed.size());
    QHash<QString, int> removed;
    for (int i = 0; i < original.size(); ++i) {
        const auto found = wanted.find(original.at(i).filePath);
        if (found != wanted.end() && found.value() > 0) {
            --found.value();
            ++removed[found.key()];
            continue;
        }
        keptOriginal.append(original.at(i));
        if (i < displayed.size())
            keptDisplayed.append(displayed.at(i));
    }
    if (removed.isEmpty())
        return;
    original.swap(keptOriginal);
    displayed.swap(keptDisplayed);
    d->dropIndex();
    // A path asked for more often than it was listed is named as often as it was removed.
    QStringList paths;
    paths.reserve(filePaths.size());
    for (const QString &path : filePaths) {
        const auto found = removed.find(path);
        if (found != removed.end() && found.value() > 0) {
            --found.value();
            paths.append(path);
        }
    }
    d->coverPass.forget(paths);
    emit itemsRemoved(paths);
}

void ID3TagManager::renameItem(const QString &oldName, const QString &newName)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int index = d->indexOf(oldName);
    if (index < 0)
        return;
    const QString fileName = ID3TagItem::fileNameOf(newName);
    for (QList<ID3TagItem> *list : {&d->original, &d->displayed}) {
        if (index < list->size()) {
            ID3TagItem &item = (*list)[index];
            item.filePath = newName;
            item.fileName = fileName;
        }
    }
    d->dropIndex();
    emit itemFileNameChanged(oldName, newName);
}

void ID3TagManager::resetDataModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    d->displayed = d->original;
    // A copy: a receiver may change the list while the signals go out.
    const QList<ID3TagItem> items = d->original;
    for (const ID3TagItem &item : items)
        emit itemChanged(item);
}

void ID3TagManager::open(const QString &filePath)
{
    open(QStringList{filePath});
}

void ID3TagManager::open(const QStringList &filePaths)
{
    QStringList paths;
    paths.reserve(filePaths.size());
    for (const QString &path : filePaths) {
        if (!path.isEmpty())
            paths.append(path);
    }
    d->readQueue.push(paths);
}

void ID3TagManager::save(const ID3TagItem &item)
{
    if (item.filePath.isEmpty())
        return;
    SaveRequest request;
    request.item = item;
    // The lists belong to the GUI thread.
    if (QThread::currentThread() == thread()) {
        const int index = d->indexOf(item.filePath);
        if (index >= 0) {
            request.original = d->original.at(index);
            request.hasOriginal = true;
        }
    }
    d->saveQueue.push(request);
}

void ID3TagManager::cancelRead()
{
    d->readQueue.cancel();
}

void ID3TagManager::cancelSave()
{
    d->saveQueue.cancel();
}

void ID3TagManager::removeCoverCache(const QStringList &filePaths)
{
    d->coverPass.discard(filePaths);
}

void ID3TagManager::setCoverScale(qreal xRate, qreal yRate)
{
    d->coverXRate.store(xRate);
    d->coverYRate.store(yRate);
}

void ID3TagManager::updateMusicFileRecords()
{
    if (QThread::currentThread() != thread()) {
        // Queued behind the appends the same worker posted, so the copy includes them.
        QMetaObject::invokeMethod(this, [this] { updateMusicFileRecords(); }, Qt::QueuedConnection);
        return;
    }
    d->records.schedule(d->original);
}

QList<ID3TagItem> ID3TagManager::restoreMusicFileRecords()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QList<ID3TagItem> stored = MusicFileRecords::read(utils::getMusicFileRecordsPath());
    QList<ID3TagItem> restored;
    QStringList uncached;
    SharedTexts texts;
    for (ID3TagItem item : stored) {
        if (!QFileInfo::exists(item.filePath))
            continue;
        item.saveState = ID3TagItem::NoState;
        // As read: no change is pending. Records of earlier versions may hold a cover change
        // (one that was saved, or a removal) that the next save would otherwise write again.
        item.coverChanged = false;
        const QString cachePath = utils::getLocalCoverFileName(item.filePath);
        // A recorded cover whose cache picture was never made (or was lost) is made from the
        // file when it is needed, as after a read.
        const bool cached = QFileInfo::exists(cachePath);
        if (cached || !item.coverPath.isEmpty()) {
            item.coverPath = cachePath;
            if (!cached)
                uncached.append(item.filePath);
        }
        texts.share(item);
        appendItem(item);
        restored.append(item);
    }
    d->coverPass.add(uncached, d->coverSize());
    if (!stored.isEmpty())
        utils::updateMusicFileRecords();
    // Files changed while the program was closed, or restored from records that kept no
    // stamps, are read again in the background.
    if (!restored.isEmpty())
        d->restoreCheck.start(restored);
    return restored;
}

void ID3TagManager::refreshItem(const ID3TagItem &fresh, const FileStamp &basedOn)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int index = d->indexOf(fresh.filePath);
    if (index < 0 || index >= d->displayed.size())
        return;
    ID3TagItem &original = d->original[index];
    // Saved or read again since the check began: that state is newer than the check's.
    const bool sameBase = original.stamp.isValid() ? original.stamp == basedOn : !basedOn.isValid();
    if (!sameBase)
        return;
    ID3TagItem &displayed = d->displayed[index];
    QStringList conflicts;
    ID3TagItem refreshed = ID3TagItemChanges::merge(fresh, original, displayed, &conflicts);
    refreshed.modified = displayed.modified;
    refreshed.saveState = displayed.saveState;
    if (!conflicts.isEmpty())
        vlog::info(QStringLiteral("Changed on disk and in the editor, the editor's value is kept: %1 - %2")
                       .arg(conflicts.join(QStringLiteral(", ")), fresh.filePath));
    const qint32 saveState = original.saveState;
    original = fresh;
    original.saveState = saveState;
    original.modified = false;
    displayed = refreshed;
    const ID3TagItem announced = displayed;
    emit itemChanged(announced);
    emit itemRefreshed(announced);
}

void ID3TagManager::waitForIdle()
{
    Q_ASSERT(QThread::currentThread() == thread());
    d->readQueue.waitForIdle();
    d->saveQueue.waitForIdle();
    d->restoreCheck.waitForDone();
    // The appends and records requests the runs posted to this thread.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    d->records.waitForWritten();
}

namespace utils {

void updateMusicFileRecords()
{
    VLOG_DEBUG() << "Begin updateMusicFileRecords!";
    ID3TagManager::instance()->updateMusicFileRecords();
}

} // namespace utils
