/*
 * Takes a file's stamp from the system's file status and streams its four values in a fixed order.
 * On Unix all four are filled; elsewhere only size and modification time are, in milliseconds
 * scaled to nanoseconds, and inode and status change time stay 0. A stream that fails to read, or
 * holds a negative size, leaves an invalid stamp.
 */
#include "model/filestamp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.m_size = static_cast<qint64>(info.st_size);
    // Seconds and nanoseconds join into one count: 2 s and 500 ns give 2000000500.
    stamp.m_modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.m_inode = static_cast<quint64>(info.st_ino);
    stamp.m_statusChangedNs = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
#else
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return stamp;
    stamp.m_size = info.size();
    stamp.m_modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000LL;
#endif
    return stamp;
}

QDataStream &operator<<(QDataStream &out, const FileStamp &stamp)
{
    out << stamp.m_size << stamp.m_modifiedNs << stamp.m_inode << stamp.m_statusChangedNs;
    return out;
}

QDataStream &operator>>(QDataStream &in, FileStamp &stamp)
{
    in >> stamp.m_size >> stamp.m_modifiedNs >> stamp.m_inode >> stamp.m_statusChangedNs;
    if (in.status() != QDataStream::Ok || stamp.m_size < 0)
        stamp = FileStamp();
    return in;
}
