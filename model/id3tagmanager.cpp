#include "model/id3tagmanager.h"

#include "app/utils.h"
#include "app/vlog.h"
#include "model/covercache.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagitemwriter.h"
#include "model/musicfilerecords.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Pause after a file that cannot be opened.
constexpr unsigned long kOpenFailedPauseMs = 2000;

// The pause after every file, which leaves the pool thread's core to others now and then
// during a long import. The system oversleeps (timer slack, wake-up latency: 0.1 ms and more
// on a busy machine), so each pause is shortened by what the previous ones overran, up to
// the whole pause: over a run the worker gives up about N x 1 ms, not N x 1.1 ms or more.
class Pacer
{
public:
    void pause()
    {
        using namespace std::chrono;
        const nanoseconds request = std::max(nanoseconds::zero(), kPause - overrun);
        const auto start = steady_clock::now();
        if (request > nanoseconds::zero())
            std::this_thread::sleep_for(request);
        overrun = std::min<nanoseconds>(kPause, overrun + (steady_clock::now() - start) - kPause);
    }

private:
    static constexpr std::chrono::nanoseconds kPause = std::chrono::milliseconds(1);
    std::chrono::nanoseconds overrun = std::chrono::nanoseconds::zero();
};

// One worker's queue with its mutex and its running and cancel flags.
template <typename T>
class WorkQueue
{
public:
    // Appends value; true when no run is active, so the caller must start one.
    bool push(const T &value)
    {
        QMutexLocker locker(&mutex);
        queue.append(value);
        if (running) {
            // A cancel already dropped what was queued before it; work queued after it is
            // kept and done by the same run, so its caller gets its answers.
            cancelled = false;
            abandon = false;
            return false;
        }
        running = true;
        cancelled = false;
        return true;
    }

    // Takes the next value; false when the run should end (nothing left, or cancelled).
    bool take(T &value)
    {
        QMutexLocker locker(&mutex);
        if (cancelled || queue.isEmpty())
            return false;
        value = queue.takeFirst();
        return true;
    }

    // Ends the run, unless something was queued after take() said it should end. The final
    // test, the clearing of the queue and of the flags are one step under the mutex, so a
    // value queued at the very end is either taken by this run or starts a new one.
    bool finish()
    {
        QMutexLocker locker(&mutex);
        if (!cancelled && !queue.isEmpty())
            return false;
        queue.clear();
        cancelled = false;
        abandon = false;
        running = false;
        idle.wakeAll();
        return true;
    }

    // Only a run in progress is cancelled; a cancel with no run must not stop the next one.
    // What is queued is dropped at once (without answers); the file in hand is finished, or
    // given up by a worker that watches abandonFlag().
    void cancel()
    {
        QMutexLocker locker(&mutex);
        if (running) {
            cancelled = true;
            abandon = true;
            queue.clear();
        }
    }

    // Set by a cancel until the run ends or new work arrives: a worker that can give up the
    // file in hand midway watches it.
    const std::atomic_bool *abandonFlag() const { return &abandon; }

    void waitForIdle()
    {
        QMutexLocker locker(&mutex);
        while (running)
            idle.wait(&mutex);
    }

private:
    QMutex mutex;
    QWaitCondition idle;
    QList<T> queue;
    bool running = false;
    bool cancelled = false;
    std::atomic_bool abandon{false};
};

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

// The read worker's cover step: the picture goes to the cache, the item points at it.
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

} // namespace

class ID3TagManager::ID3TagManagerImpl
{
public:
    explicit ID3TagManagerImpl(ID3TagManager *owner) : owner(owner) {}

    void readRun();
    void readOne(kst::ID3TagFileRef &ref, const QString &path, const QSize &coverSize, SharedTexts &texts);
    void saveRun();
    void saveOne(kst::ID3TagFileRef &ref, ID3TagItem item, const QSize &coverSize);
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
    WorkQueue<QString> readQueue;
    WorkQueue<ID3TagItem> saveQueue;
    std::atomic<double> coverXRate{1.0};
    std::atomic<double> coverYRate{1.0};
    MusicFileRecords records;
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

void ID3TagManager::ID3TagManagerImpl::readRun()
{
    QMetaObject::invokeMethod(owner, [this] { emit owner->readStarted(); }, Qt::QueuedConnection);
    kst::ID3TagFileRef ref;
    // A cancel (and the quit) gives up the file in hand too; it is answered as not read.
    ref.setAbandonFlag(readQueue.abandonFlag());
    copySetting(ref.settings()->flacTag, QSettings(), QStringLiteral("FlacTag"), 0);
    const QSize size = coverSize();
    SharedTexts texts;
    Pacer pacer;
    do {
        QString path;
        while (readQueue.take(path)) {
            readOne(ref, path, size, texts);
            pacer.pause();
        }
        utils::updateMusicFileRecords();
    } while (!readQueue.finish());
}

void ID3TagManager::ID3TagManagerImpl::readOne(kst::ID3TagFileRef &ref, const QString &path, const QSize &size,
                                               SharedTexts &texts)
{
    ID3TagItem item;
    const bool opened = ID3TagItemReader::read(
        ref, path, item, [&size](ID3TagItem &target, const QByteArray &cover) { cacheCover(target, cover, size); });
    if (opened) {
        texts.share(item);
        // One posted call appends and then announces the item on the GUI thread: no receiver
        // can see the signal before the lists hold the item.
        QMetaObject::invokeMethod(
            owner,
            [this, item] {
                owner->appendItem(item);
                emit owner->readFinished(item, true);
            },
            Qt::QueuedConnection);
    } else {
        logOpenFailed(path);
        QMetaObject::invokeMethod(owner, [this, item] { emit owner->readFinished(item, false); }, Qt::QueuedConnection);
        // The pause gives way to a cancel, so that quitting is not held up by it.
        const auto *abandon = readQueue.abandonFlag();
        for (unsigned long waited = 0; waited < kOpenFailedPauseMs && !abandon->load(); waited += 20)
            QThread::msleep(20);
    }
    ref.close();
}

void ID3TagManager::ID3TagManagerImpl::saveRun()
{
    emit owner->saveStarted();
    kst::ID3TagFileRef ref;
    const QSettings settings;
    copySetting(ref.settings()->id3v2Version, settings, QStringLiteral("ID3v2Version"), 4);
    copySetting(ref.settings()->flacTag, settings, QStringLiteral("FlacTag"), 0);
    const QSize size = coverSize();
    Pacer pacer;
    do {
        ID3TagItem item;
        while (saveQueue.take(item)) {
            saveOne(ref, item, size);
            pacer.pause();
        }
        utils::updateMusicFileRecords();
    } while (!saveQueue.finish());
}

void ID3TagManager::ID3TagManagerImpl::saveOne(kst::ID3TagFileRef &ref, ID3TagItem item, const QSize &size)
{
    ref.open(item.filePath);
    if (!ref.isOpen()) {
        logOpenFailed(item.filePath);
        emit owner->saveFinished(item, false);
        QThread::msleep(kOpenFailedPauseMs);
        ref.close();
        return;
    }

    const bool result = ID3TagItemWriter::write(ref, item);
    if (result) {
        item.saveState = ID3TagItem::Saved;
        item.modified = false;
        // Only after the file took the new cover: a failed save must not leave the cache
        // showing a picture the file does not have.
        if (item.coverChanged)
            refreshCoverCache(item, size);
    }
    emit owner->saveFinished(item, result);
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
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The lists belong to the GUI thread whoever asks for the manager first.
        if (thread() != app->thread())
            moveToThread(app->thread());
        // A worker left running past the event loop would outlive the application object.
        // The file in hand is finished, the rest dropped, and the records file brought up
        // to date while the application still exists.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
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

void ID3TagManager::removeItem(const QString &filePath)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int index = d->indexOf(filePath);
    if (index < 0)
        return;
    d->original.removeAt(index);
    if (index < d->displayed.size())
        d->displayed.removeAt(index);
    d->dropIndex();
    emit itemRemoved(filePath);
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
    for (const QString &path : filePaths) {
        if (path.isEmpty())
            continue;
        if (d->readQueue.push(path))
            QtConcurrent::run(QThreadPool::globalInstance(), [this] { d->readRun(); });
    }
}

void ID3TagManager::save(const ID3TagItem &item)
{
    if (item.filePath.isEmpty())
        return;
    if (d->saveQueue.push(item))
        QtConcurrent::run(QThreadPool::globalInstance(), [this] { d->saveRun(); });
}

void ID3TagManager::cancelRead()
{
    d->readQueue.cancel();
}

void ID3TagManager::cancelSave()
{
    d->saveQueue.cancel();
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
    SharedTexts texts;
    for (ID3TagItem item : stored) {
        if (!QFileInfo::exists(item.filePath))
            continue;
        item.saveState = ID3TagItem::NoState;
        const QString cachePath = utils::getLocalCoverFileName(item.filePath);
        if (QFileInfo::exists(cachePath)) {
            item.coverPath = cachePath;
            item.coverChanged = false;
        }
        texts.share(item);
        appendItem(item);
        restored.append(item);
    }
    if (!stored.isEmpty())
        utils::updateMusicFileRecords();
    return restored;
}

void ID3TagManager::waitForIdle()
{
    Q_ASSERT(QThread::currentThread() == thread());
    d->readQueue.waitForIdle();
    d->saveQueue.waitForIdle();
    // The appends and records requests the runs posted to this thread.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    d->records.waitForWritten();
}
