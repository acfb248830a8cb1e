/*
 * Registers the item type with Qt's meta-type system, takes the file name out of a path, and
 * streams an item field by field.
 */
#include "model/id3tagitem.h"

#include "base/pathtext.h"

void ID3TagItem::registerMetaType()
{
    // The list type is registered too, so both can be named in queued signal and slot connections.
    qRegisterMetaType<ID3TagItem>("ID3TagItem");
    qRegisterMetaType<QList<ID3TagItem>>("QList<ID3TagItem>");
}

QString ID3TagItem::fileNameOf(const QString &path)
{
    return pathtext::fileName(path);
}

QDataStream &operator<<(QDataStream &out, const ID3TagItem &item)
{
    // The order here and in operator>> must match field for field; the stamp is not written, so an
    // item read back keeps the stamp it already had.
    out << item.filePath << item.fileName << item.folderName << item.modified << item.saveState
        << item.title << item.artist << item.album << item.year << item.comment << item.track
        << item.genre << item.coverPath << item.coverChanged << item.lyrics << item.albumArtist
        << item.disc << item.copyright << item.composer << item.publisher << item.grouping
        << item.releaseDate << item.time << item.fileSize;
    return out;
}

QDataStream &operator>>(QDataStream &in, ID3TagItem &item)
{
    in >> item.filePath >> item.fileName >> item.folderName >> item.modified >> item.saveState
       >> item.title >> item.artist >> item.album >> item.year >> item.comment >> item.track
       >> item.genre >> item.coverPath >> item.coverChanged >> item.lyrics >> item.albumArtist
       >> item.disc >> item.copyright >> item.composer >> item.publisher >> item.grouping
       >> item.releaseDate >> item.time >> item.fileSize;
    return in;
}
