/*
 * Fills one row of the duplicate list from a tag item, putting the path and save state in the mark
 * column, and formats file sizes as bytes, whole kilobytes or megabytes.
 */
#include "model/duplicateproxymodel.h"

#include "model/id3tagitem.h"

DuplicateProxyModel::~DuplicateProxyModel() = default;

void DuplicateProxyModel::setItem(int row, const ID3TagItem &item)
{
    setIndexData(row, MarkColumn, item.filePath, PathRole);
    setIndexData(row, MarkColumn, item.saveState, Qt::DecorationRole);
    setIndexData(row, FileNameColumn, item.fileName);
    setIndexData(row, TitleColumn, item.title);
    setIndexData(row, ArtistColumn, item.artist);
    setIndexData(row, AlbumColumn, item.album);
    setIndexData(row, TimeColumn, item.time);
    setIndexData(row, SizeColumn, sizeText(item.fileSize));
}

QString DuplicateProxyModel::sizeText(qint64 size)
{
    if (size < 1024)
        return QStringLiteral("%1b").arg(size);
    // Sizes from 1048576 bytes up show megabytes with one decimal, e.g. 1572864 -> "1.5M".
    if (size > 0xFFFFF)
        return QStringLiteral("%1M").arg(static_cast<double>(size) / 1024 / 1024, 0, 'f', 1);
    // Integer division truncates, so 1536 -> "1kb".
    return QStringLiteral("%1kb").arg(size / 1024);
}
