#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kst {

// The record of one save in progress, kept in a folder of the program's data, so that the next
// start can clean up after a save that was killed. Two kinds:
// - a temporary file beside the music file that the save writes and then renames over it; a
//   killed save leaves the temporary behind, and recovery removes it (the music file was not
//   touched, or already replaced whole);
// - a backup of a music file that is written in place (where a rename would lose its hard
//   links, owner or extended attributes); the backup and the record reach the disk before the
//   file is touched, and recovery writes the backup back into the file.
// The process holds a lock on its records while it saves, so a recovery run by another process
// at the same time leaves them alone.
class SaveJournal
{
public:
    ~SaveJournal(); // as finish()

    SaveJournal(const SaveJournal &) = delete;
    SaveJournal &operator=(const SaveJournal &) = delete;

    // Records that a temporary file is about to be made at temporaryPath to replace path. Not
    // synced: a temporary that outlives a power cut without its record only takes room.
    static std::unique_ptr<SaveJournal> forTemporary(const QString &temporaryPath, const QString &path, QString *why);
    // Copies the file open as fd (at path) into the journal folder and records it; both are
    // synced before this returns.
    static std::unique_ptr<SaveJournal> forBackup(const QString &path, int fd, QString *why);

    // Where the backup is; empty for a temporary's record.
    QString backupPath() const;
    // The save is over (whichever way): removes the record and the backup.
    void finish();

    // The folder of the records; <generic data>/Sonnary/journal unless set.
    static void setFolder(const QString &folder);
    static QString folder();

    struct Report
    {
        QStringList restored; // music files put back as they were before a killed save
        QStringList removed;  // music files a killed save left as they were (its temporary removed)
        QStringList failed;   // music files that could not be put back
        QStringList failures; // the same, each with why and where its backup is kept
        bool isEmpty() const { return restored.isEmpty() && removed.isEmpty() && failed.isEmpty(); }
        // One line for the log per file.
        QStringList lines() const;
    };
    // Finishes what killed saves left: backups go back into their files, temporaries are
    // removed. Records another living process holds are left alone.
    static Report recover();

private:
    SaveJournal();
    class SaveJournalImpl;
    std::unique_ptr<SaveJournalImpl> d;
};

} // namespace kst
