#pragma once

#include <QString>

namespace kst {

// The low-level file steps of a crash-safe save, on open file descriptors: copying a file's
// bytes, its permissions, owner and extended attributes, and syncing files and folders. Each
// step returns false and says why in *why when it fails.
class FileSync
{
public:
    // Copies every byte of from into to, which is made exactly as long. Reflinks where the
    // file system shares blocks, copies in the kernel otherwise.
    static bool copyContents(int from, int to, QString *why);
    // Gives to the permission bits of from; then its owner and group when they differ from
    // to's and the process may set them. False when one of them cannot be kept.
    static bool copyOwnership(int from, int to, QString *why);
    // Copies every extended attribute (ACLs included) and drops those the new file got from
    // its folder (a default ACL) that from lacks. Security labels the process may not set are
    // left to the system. False when an attribute cannot be kept.
    static bool copyAttributes(int from, int to, QString *why);
    // fsync, retried on EINTR.
    static bool syncFile(int fd, QString *why);
    // Syncs the folder itself, so that a rename or a new entry in it survives a power cut.
    static bool syncFolder(const QString &folder, QString *why);
    // Writes the whole of data at the current position.
    static bool writeAll(int fd, const char *data, qint64 size, QString *why);
    // The text of errno, for *why.
    static QString lastError(const char *what);
};

} // namespace kst
