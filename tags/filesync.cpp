/*
 * Performs the descriptor-level steps of a crash-safe save: copying a file's bytes, its owner and
 * mode, and its extended attributes into another open file, then flushing a file or folder to
 * disk. Each step reports failure by returning false and filling *why, mostly through lastError,
 * which pairs a label with errno's text. lastError must therefore run right after the failing
 * call, before anything else can change errno. copyContents tries a reflink, then copy_file_range,
 * then a pread/write loop, and it falls back only before the first byte has moved.
 */
#include "tags/filesync.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kst {

QString FileSync::lastError(const char *what)
{
    // Reads errno at the moment of the call; a write failing with EIO gives "write: " followed by
    // the system's text for EIO.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool FileSync::writeAll(int fd, const char *data, qint64 size, QString *why)
{
    // Loops because write may store fewer bytes than asked: a 100-byte write that stores 60
    // advances data by 60 and tries again with 40. EINTR retries with nothing moved. Any other
    // error fails, and so does a write of zero bytes, which would otherwise loop forever.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = lastError("write");
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool FileSync::copyContents(int from, int to, QString *why)
{
    struct stat st;
    // The source size taken here fixes how many bytes the loop below moves.
    if (::fstat(from, &st) != 0) {
        *why = lastError("stat");
        return false;
    }
    // Only a file that has bytes is emptied first: ext4 takes a truncation to zero for a
    // rewrite in place and then starts the file's write-back at every close.
    struct stat target;
    if (::fstat(to, &target) != 0 || (target.st_size != 0 && ::ftruncate(to, 0) != 0)) {
        *why = lastError("truncate");
        return false;
    }
    // A reflink shares the blocks until one side writes: no bytes move at all.
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    // The offsets in the source and the target. copy_file_range advances both by what it moved,
    // and the fallback advances them itself.
    loff_t in = 0;
    loff_t out = 0;
    bool kernelCopy = true;
    while (in < st.st_size) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(st.st_size - in), 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            // The fallback is taken only while in is still 0. Once the kernel has copied part of
            // the file, these errors fail the copy like any other.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
                && in == 0) {
                kernelCopy = false;
                continue;
            }
            // A zero return before in reaches the recorded size means the source ended early.
            if (n == 0) {
                *why = QStringLiteral("the file became shorter while it was copied");
                return false;
            }
            *why = lastError("copy");
            return false;
        }
        // A 64 KiB stack buffer. pread reads at offset in, so the source's file position is left
        // untouched.
        char buffer[1 << 16];
        const ssize_t n = ::pread(from, buffer, sizeof buffer, in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = n < 0 ? lastError("read") : QStringLiteral("the file became shorter while it was copied");
            return false;
        }
        // The target is positioned at out explicitly because writeAll writes at the current
        // position.
        if (::lseek(to, out, SEEK_SET) < 0 || !writeAll(to, buffer, n, why))
            return false;
        in += n;
        out += n;
    }
    // When the source grew during the fallback copy, pread can read past the recorded size and out
    // overshoots it; this truncate cuts the target back to st_size. An empty source skips the
    // loop, with out equal to st_size at 0.
    if (out != st.st_size && ::ftruncate(to, st.st_size) != 0) {
        *why = lastError("truncate");
        return false;
    }
    return true;
}

bool FileSync::copyOwnership(int from, int to, QString *why)
{
    struct stat a;
    struct stat b;
    if (::fstat(from, &a) != 0 || ::fstat(to, &b) != 0) {
        *why = lastError("stat");
        return false;
    }
    // chown is called only when the owner or the group differs. A failure names chown inside the
    // message.
    if ((a.st_uid != b.st_uid || a.st_gid != b.st_gid) && ::fchown(to, a.st_uid, a.st_gid) != 0) {
        *why = QStringLiteral("cannot keep the owner (%1)").arg(lastError("chown"));
        return false;
    }
    // After chown, which clears the set-user-ID and set-group-ID bits.
    if (::fchmod(to, a.st_mode & 07777) != 0) {
        *why = lastError("chmod");
        return false;
    }
    return true;
}

namespace {

// The names of fd's extended attributes; false when they cannot be listed.
bool attributeNames(int fd, QList<QByteArray> &names)
{
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // ENOTSUP, a file system without extended attributes, counts as success with an empty
        // list; any other error fails.
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        QByteArray list(int(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), size_t(list.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        list.truncate(int(got));
        // The names come back to back, each ending in NUL, so splitting leaves an empty piece
        // after the last name, which is skipped.
        for (const QByteArray &name : list.split('\0')) {
            if (!name.isEmpty())
                names.append(name);
        }
        return true;
    }
}

} // namespace

bool FileSync::copyAttributes(int from, int to, QString *why)
{
    QList<QByteArray> names;
    QList<QByteArray> inherited;
    // Both lists are taken before anything changes, so the loop below can tell attributes the
    // target gained on creation from those the source carries.
    if (!attributeNames(from, names) || !attributeNames(to, inherited)) {
        *why = lastError("list extended attributes");
        return false;
    }
    // What the new file got from its folder (a default ACL) and the file has not. Security
    // labels are the system's to give.
    for (const QByteArray &name : qAsConst(inherited)) {
        if (!names.contains(name) && !name.startsWith("security.") && ::fremovexattr(to, name.constData()) != 0) {
            *why = QStringLiteral("cannot drop the extended attribute %1 (%2)")
                       .arg(QString::fromLocal8Bit(name), lastError("xattr"));
            return false;
        }
    }
    for (const QByteArray &entry : qAsConst(names)) {
        const char *name = entry.constData();
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        // A failed length query gives an empty buffer and copied false. A value whose length
        // changed between the two reads also counts as not copied.
        QByteArray value(int(qMax<ssize_t>(length, 0)), '\0');
        const bool copied = length >= 0 && ::fgetxattr(from, name, value.data(), size_t(value.size())) == length
            && ::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) == 0;
        // A security label the process may not set is the one the system gives files there.
        if (!copied && !entry.startsWith("security.")) {
            *why = QStringLiteral("cannot keep the extended attribute %1 (%2)")
                       .arg(QString::fromLocal8Bit(name), lastError("xattr"));
            return false;
        }
    }
    return true;
}

bool FileSync::syncFile(int fd, QString *why)
{
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        *why = lastError("sync");
        return false;
    }
    return true;
}

bool FileSync::syncFolder(const QString &folder, QString *why)
{
    // O_DIRECTORY makes the open fail when folder is not a directory. The descriptor is closed
    // whatever the sync's outcome, and *why keeps the sync's error.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = lastError("open folder");
        return false;
    }
    const bool ok = syncFile(fd, why);
    ::close(fd);
    return ok;
}

} // namespace kst
