#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kst {

class SaveJournal;

// Saves that are written and checked but not yet in place. A save replaces its file by
// renaming a synced temporary over it; a batch lets many saves share that step: the
// temporaries are synced together (their write-back runs at once instead of one round-trip to
// the disk per file), then renamed, then their folders synced. No save of the batch counts as
// done before commit() says so. A batch destroyed before commit() removes its temporaries and
// leaves every file as it was.
class SaveBatch
{
public:
    // What a file was when its save began; a file that is no longer so is not replaced.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        // A writer that puts the old modification time back cannot set this one.
        qint64 statusChangedNs = 0;
    };

    SaveBatch();
    ~SaveBatch();

    SaveBatch(const SaveBatch &) = delete;
    SaveBatch &operator=(const SaveBatch &) = delete;

    int size() const;
    // Bytes of the files waiting (their copies take that room until the commit).
    qint64 bytes() const;
    // Whether a save of the file at path waits in the batch (a second save of it must wait
    // for the commit, since it starts from the file as it is now).
    bool contains(const QString &path) const;

    // Takes over one checked temporary: fd is open on it, target is the file it replaces.
    void stage(const QString &temporary, int fd, const QString &target, const Identity &identity,
               std::unique_ptr<SaveJournal> journal);

    // Puts every staged save in place, durably. Returns, in staging order, why each failed
    // (empty for a file that was replaced). The batch is empty afterwards.
    QStringList commit();

    // The identity of the file open as fd; false when it cannot be read.
    static bool identify(int fd, Identity &identity);
    // The identity of the file at path (a symbolic link followed); false when there is none.
    static bool identify(const QString &path, Identity &identity);
    static bool sameFile(const Identity &a, const Identity &b);

private:
    class SaveBatchImpl;
    std::unique_ptr<SaveBatchImpl> d;
};

} // namespace kst
