#pragma once

#include <QHash>
#include <QList>
#include <QString>

class ID3TagItem;

// What the duplicate finder compares: a grouping key (path empty) or one file of a group
// (path, time and size set). Equal when all six fields are equal, texts case-sensitively.
class DuplicateItem
{
public:
    // The properties a scan compares.
    enum Field {
        Title = 0x1,
        Artist = 0x2,
        Album = 0x4,
        Time = 0x8,
        Size = 0x10,
    };
    Q_DECLARE_FLAGS(Fields, Field)

    QString path;
    QString title;
    QString artist;
    QString album;
    QString time;
    qint64 size = 0;

    bool operator==(const DuplicateItem &other) const;
    bool operator!=(const DuplicateItem &other) const { return !(*this == other); }

    // The key item is grouped under. An empty title, artist or album is replaced by the
    // file's path, so files missing a compared tag never match each other on it.
    static DuplicateItem keyOf(const ID3TagItem &item, Fields fields);
    // The group member for item: its path, time and size.
    static DuplicateItem valueOf(const ID3TagItem &item);

    // Group order: by duration text, then by size, ascending. The file to keep is the last.
    static bool lessThan(const DuplicateItem &a, const DuplicateItem &b);

    // The groups of two or more files with equal keys among items, each sorted by lessThan
    // (files that tie keep their list order). Groups come in the order of their first file in
    // items.
    static QList<QList<DuplicateItem>> findGroups(const QList<ID3TagItem> &items, Fields fields);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DuplicateItem::Fields)

// The low 32 bits of the size; the seed is not used. Keys without a size all hash to 0.
uint qHash(const DuplicateItem &item, uint seed = 0);
