#pragma once

#include "model/filestamp.h"

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QString>

// The in-memory record of one music file: where it is, every tag the program edits, its size
// and playing time, the cover to show and the editing state. A plain value type; items are
// identified by filePath (exact, case-sensitive).
class ID3TagItem
{
public:
    enum SaveState { NoState = -1, Unsaved = 0, Saved = 1 };

    QString filePath;
    QString fileName;
    QString folderName;
    bool modified = false;
    qint32 saveState = NoState;
    QString title;
    QString artist;
    QString album;
    qint32 year = 0;
    QString comment;
    QString track;
    QString genre;
    QString coverPath;
    bool coverChanged = false;
    QString lyrics;
    QString albumArtist;
    QString disc;
    QString copyright;
    QString composer;
    QString publisher;
    QString grouping;
    QString releaseDate;
    QString time;
    qint64 fileSize = 0;
    // The file on disk when these tags were read from or saved to it. Not part of the stream
    // form: the records file keeps the stamps beside the items.
    FileStamp stamp;

    // Registers "ID3TagItem" (and its list) with the meta-type system; safe to call repeatedly.
    static void registerMetaType();

    // The text after the last "/" (the whole path when it has none).
    static QString fileNameOf(const QString &path);
};

Q_DECLARE_METATYPE(ID3TagItem)

// The 24 fields in declaration order with QDataStream's standard encodings, no header.
QDataStream &operator<<(QDataStream &out, const ID3TagItem &item);
QDataStream &operator>>(QDataStream &in, ID3TagItem &item);
