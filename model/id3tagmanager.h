#pragma once

#include "model/id3tagitem.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The process-wide owner of the file list. It keeps two index-aligned lists of items: the
// original list (each file as last read or saved) and the displayed list (the working copies
// the user edits). It reads and saves tags on background workers of the global thread pool,
// one file at a time, reporting each file through a signal, and rewrites the records file at
// the end of every run. Reading notes a file's cover (its item points at the cache picture at
// once); the cache pictures are made afterwards by a background pass or by the form showing
// the file (CoverCache).
//
// Threads: both lists belong to the thread the manager lives in (the GUI thread) and are only
// ever touched there. The read worker does not append to them itself: for each file it posts
// one call to the GUI thread that appends the item and then emits readFinished, so every
// receiver finds the item already in both lists (readStarted is emitted there too). The save
// worker emits its signals on its own thread; receivers on the GUI thread get them queued.
// The records file is written from a copy of the original list taken on the GUI thread.
class ID3TagManager : public QObject
{
    Q_OBJECT

public:
    static ID3TagManager *instance();
    ~ID3TagManager() override;

    // The lists, for the GUI thread. The displayed list's items are edited in place, by the
    // edit session; views, plans and dialogs read them through the const forms.
    QList<ID3TagItem> *originalDataModel();
    QList<ID3TagItem> *displayedDataModel();
    const QList<ID3TagItem> &originalItems() const;
    const QList<ID3TagItem> &displayedItems() const;

    void appendItem(const ID3TagItem &item);
    void insertItem(int index, const ID3TagItem &item); // index is clamped to the list
    void setItem(const ID3TagItem &item, bool updateOriginal);
    int findItem(const QString &filePath) const;
    bool contains(const QString &filePath) const;
    void removeItem(const QString &filePath);
    // Removes many files at once, as removeItem for each path in turn would (each path takes
    // the first item still listed with it; unknown paths are passed over), in one pass over
    // the lists, and announces them with one itemsRemoved (no itemRemoved).
    void removeItems(const QStringList &filePaths);
    void renameItem(const QString &oldName, const QString &newName);
    void resetDataModel();

    // Queue paths to read (empty ones are skipped); starts a read run when none is active.
    void open(const QString &filePath);
    void open(const QStringList &filePaths);
    // Queues a copy of item to save; starts a save run when none is active.
    void save(const ID3TagItem &item);
    // Ends the active run after the file in hand; the paths or items still queued are dropped.
    // A read gives up the file in hand midway and answers it as not read; a save finishes it.
    // Paths or items queued after the cancel are still done and answered, by the same run
    // (no second readStarted or saveStarted); the rules are JobQueue's.
    void cancelRead();
    void cancelSave();

    // Deletes the cover cache pictures of files taken off the list, in the background, after
    // any picture of theirs that is being made.
    void removeCoverCache(const QStringList &filePaths);

    // The screen's dpi rates, by which the 150 x 150 cover cache pictures are scaled. Start-up
    // hands them down from the UI; runs started afterwards use them.
    void setCoverScale(qreal xRate, qreal yRate);

    // Rewrites the records file from the original list (utils::updateMusicFileRecords).
    // Callable from any thread: the copy is taken on the GUI thread, the file is written on
    // the records thread, and writes never overlap.
    void updateMusicFileRecords();

    // Start-up: brings back the list of the records file. Items whose file is gone are
    // dropped; the others start again as read (saveState -1), take their cached cover when
    // there is one and are appended to both lists. The records file is then rewritten when it
    // held any item. Returns the items appended, in order. GUI thread.
    // The check of the restored files against the disk then runs in the background (see
    // refreshItem).
    QList<ID3TagItem> restoreMusicFileRecords();

    // A file read again because it changed on disk: fresh is what it holds now, basedOn the
    // stamp the list had for it when the re-read was asked for. Unless the file was saved or
    // read since, the original list takes fresh, and the displayed item takes fresh's values
    // for every field the user has not changed (the user's values win; the log names the
    // fields changed on both sides). Emits itemChanged and itemRefreshed. GUI thread.
    void refreshItem(const ID3TagItem &fresh, const FileStamp &basedOn);

    // Blocks until no read or save run is active, applies the list changes and signals the
    // runs posted and writes the records file. GUI thread. Runs when the application quits,
    // after both runs were cancelled: the read gives up its file, the save finishes its own, no
    // file is left half saved, and the records file is current before the application object goes.
    void waitForIdle();

signals:
    void readStarted();
    void readFinished(const ID3TagItem &item, bool result);
    void itemChanged(const ID3TagItem &item);
    void saveStarted();
    void saveFinished(const ID3TagItem &item, bool result);
    void itemFileNameChanged(const QString &oldName, const QString &newName);
    void itemRemoved(const QString &fileName);
    // The paths removeItems took off the list, in the order given.
    void itemsRemoved(const QStringList &filePaths);
    // The displayed item of a file took values read again from the disk (refreshItem); an
    // editor showing the file shows them.
    void itemRefreshed(const ID3TagItem &item);

private:
    ID3TagManager();

    static ID3TagManager *globalInstance;
    static QMutex globalMutex;

    class ID3TagManagerImpl;
    std::unique_ptr<ID3TagManagerImpl> d;
};

namespace utils {
// Rewrites the records file from the tag manager's original list. Callable from any thread.
void updateMusicFileRecords();
} // namespace utils
