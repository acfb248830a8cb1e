#pragma once

#include "model/id3tagitem.h"

#include <QList>
#include <QString>

#include <memory>

// The records file that brings back the last run's file list: a QDataStream of the item count
// (32 bits) followed by the items, then the mark "SNST", the form's version (2) and one file
// stamp per item (what each file looked like when last read or saved); an empty file for no
// items. Files of the first form end after the items: their stamps read as unknown.
//
// Writing goes to a temporary file that replaces the records file only once it is complete
// and synced, so a crash, a kill or a full disk while writing leaves the previous list intact.
class MusicFileRecords
{
public:
    MusicFileRecords();
    ~MusicFileRecords(); // waits for a write in progress

    MusicFileRecords(const MusicFileRecords &) = delete;
    MusicFileRecords &operator=(const MusicFileRecords &) = delete;

    // Writes items to utils::getMusicFileRecordsPath() on a serial job queue of the thread pool.
    // Writes never overlap; a list handed over while an earlier one still waits replaces it,
    // so only the newest list is written. Callable from any thread.
    void schedule(const QList<ID3TagItem> &items);

    // Blocks until every list handed to schedule() so far is on disk (or failed and logged).
    void waitForWritten();

    // Writes items to path in one step. Logs and returns false when it cannot.
    static bool write(const QString &path, const QList<ID3TagItem> &items);

    // The items stored in path. Empty when the file is missing, empty, truncated or damaged:
    // a list is taken whole or not at all. Logs a file that exists but cannot be opened.
    static QList<ID3TagItem> read(const QString &path);

private:
    class MusicFileRecordsImpl;
    std::unique_ptr<MusicFileRecordsImpl> d;
};
