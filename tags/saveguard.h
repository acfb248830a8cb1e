#pragma once

#include "tags/savebatch.h"

#include <QString>

#include <functional>
#include <memory>

namespace TagLib {
class File;
}

namespace kst {

// Makes a tag save all-or-nothing, even when the process is killed or the power fails. Before
// TagLib writes, the guard walks the file's structure (a file whose sizes and offsets do not
// add up is not saved at all) and notes what the audio is. TagLib then writes into a copy of
// the file: a hidden temporary in the same folder, with the file's permissions, owner and
// extended attributes. After the write the guard opens the copy afresh and checks that it is
// still the same kind of file with the same audio properties, the same audio bytes where the
// format lets them be found, and no more growth than the tag data written allows; a copy that
// passes is synced and renamed over the file, and the folder synced. The file itself is never
// half-written.
//
// Where a rename would lose something (a file with several hard links, an owner or extended
// attribute the process cannot give the copy, a folder it cannot create files in) TagLib
// writes into the file itself, after a backup has been synced into the save journal; a save
// that fails the check is undone from the backup, and a killed one is undone by the next
// start's recovery (SaveJournal::recover).
class SaveGuard
{
public:
    // file is the opened TagLib file that is about to be saved. A symbolic link is followed:
    // the guard works on the file it points to. readAs, when given, is what the file was when
    // file parsed it: a file that is no longer so was written by someone else since, and
    // what TagLib holds in memory would undo their change; it is not saved.
    SaveGuard(const QString &path, TagLib::File *file, const SaveBatch::Identity *readAs = nullptr);
    ~SaveGuard(); // as restore() when neither commit nor restore ran

    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    // False when the file must not be saved: its structure is inconsistent, or no copy could
    // be made (full disk, unreadable file).
    bool isReady() const;
    // Where TagLib must write: the temporary copy, or the file itself when it is saved in
    // place.
    QString writePath() const;
    bool inPlace() const;

    // How many bytes the save may add to the file: the tag data it writes plus padding.
    void setGrowthAllowance(qint64 bytes);
    // The longest the file may become.
    qint64 maximumSize() const;

    // Checks what TagLib wrote. check, when given, runs last on the written file (its path is
    // passed) and returns why the save must not stand (empty when it may). When the save
    // stands the file is replaced and synced; with a batch the temporary is handed to it
    // instead, and the save is done only when the batch's commit says so. Otherwise the file
    // stays, or is put back, as it was. Returns whether the save stands.
    bool commit(const std::function<QString(const QString &)> &check = std::function<QString(const QString &)>(),
                SaveBatch *batch = nullptr);
    // The same with the written file already opened afresh by the caller (null when it did
    // not open), so that it is parsed once for every check.
    bool commit(TagLib::File *written, const std::function<QString(const QString &)> &check, SaveBatch *batch);

    // Drops what TagLib wrote (after a save that reported failure): the file stays, or is put
    // back, as it was.
    void restore();

    // Why the save was refused or undone, for the log; empty when it stood.
    QString problem() const;

private:
    class SaveGuardImpl;
    std::unique_ptr<SaveGuardImpl> d;
};

} // namespace kst
