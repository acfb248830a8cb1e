#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace TagLib {
class File;
}

namespace kst {

// Makes a tag save all-or-nothing. Before TagLib writes, the guard walks the file's structure
// (a file whose sizes and offsets do not add up is not saved at all), notes what the audio is
// and keeps a copy of the file; after the write it opens the file afresh and checks that it is
// still the same kind of file with the same audio properties, the same audio bytes where the
// format lets them be found, and no more growth than the tag data written allows. A save that
// fails or does not pass the check puts the copy back, so the file is left as it was.
class SaveGuard
{
public:
    // file is the opened TagLib file that is about to be saved. A symbolic link is followed:
    // the guard works on the file it points to.
    SaveGuard(const QString &path, TagLib::File *file);
    ~SaveGuard(); // removes the copy; restores first when neither commit nor restore ran

    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    // False when the file must not be saved: its structure is inconsistent, or no copy could
    // be made (full disk, unreadable file).
    bool isReady() const;

    // How many bytes the save may add to the file: the tag data it writes plus padding.
    void setGrowthAllowance(qint64 bytes);
    // The longest the file may become.
    qint64 maximumSize() const;

    // Checks the saved file; on failure restores the copy. Returns whether the save stands.
    // check, when given, runs last on the saved file and returns why the save must not stand
    // (empty when it may).
    bool commit(const std::function<QString()> &check = std::function<QString()>());

    // Puts the copy back (after a save that reported failure).
    void restore();

    // Why the save was refused or undone, for the log; empty when it stood.
    QString problem() const;

private:
    class SaveGuardImpl;
    std::unique_ptr<SaveGuardImpl> d;
};

} // namespace kst
