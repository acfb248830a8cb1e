#pragma once

#include <QString>

#include <memory>

namespace TagLib {
class File;
}

namespace kst {

// Makes a tag save all-or-nothing. Before TagLib writes, the guard keeps a copy of the file
// and notes what the audio is; after the write it opens the file afresh and checks that it is
// still the same kind of file with the same audio. A save that fails or does not pass the
// check puts the copy back, so the file is left exactly as it was.
class SaveGuard
{
public:
    // file is the opened TagLib file that is about to be saved.
    SaveGuard(const QString &path, TagLib::File *file);
    ~SaveGuard(); // removes the copy; restores first when neither commit nor restore ran

    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    // False when no copy could be made (full disk, unreadable file): do not save then.
    bool isReady() const;

    // Checks the saved file; on failure restores the copy. Returns whether the save stands.
    bool commit();

    // Puts the copy back (after a save that reported failure).
    void restore();

private:
    class SaveGuardImpl;
    std::unique_ptr<SaveGuardImpl> d;
};

} // namespace kst
