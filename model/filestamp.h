#pragma once

#include <QDataStream>
#include <QString>

// What a music file looked like on disk when its tags were read or saved: its size, its
// modification time (nanoseconds), its inode and its status change time. Another program that
// writes the file changes at least one of them: a writer that replaces the file gives it a new
// inode, and one that writes in place and then sets the old modification time back still
// changes the status change time, which no program can set. A stamp that no longer matches
// means the tags in memory may no longer be the file's (a rename alone also changes it; the
// file is then only read once more).
class FileStamp
{
public:
    // The stamp of path now; an invalid stamp when the file cannot be examined.
    static FileStamp of(const QString &path);

    // False for a stamp never taken (an item restored from records that kept none) or taken
    // of a file that was not there: such a file's state cannot be confirmed.
    bool isValid() const { return m_size >= 0; }

    qint64 size() const { return m_size; }
    qint64 modifiedNs() const { return m_modifiedNs; }
    quint64 inode() const { return m_inode; }
    qint64 statusChangedNs() const { return m_statusChangedNs; }

    // Two invalid stamps are never equal: nothing is confirmed by comparing unknowns.
    bool operator==(const FileStamp &other) const
    {
        return isValid() && m_size == other.m_size && m_modifiedNs == other.m_modifiedNs && m_inode == other.m_inode
            && m_statusChangedNs == other.m_statusChangedNs;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }

    friend QDataStream &operator<<(QDataStream &out, const FileStamp &stamp);
    friend QDataStream &operator>>(QDataStream &in, FileStamp &stamp);

private:
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    quint64 m_inode = 0;
    qint64 m_statusChangedNs = 0;
};
