#pragma once

#include "model/id3tagmodel.h"

// The rows of the duplicate finder: the path (role PathRole) and the keep/remove mark
// (decoration, 1 keep, 2 remove) in column 0, then file name, title, artist, album, time and
// size text.
class DuplicateProxyModel : public ID3TagModel
{
    Q_OBJECT

public:
    enum { PathRole = Qt::UserRole + 100 };
    enum Column { MarkColumn, FileNameColumn, TitleColumn, ArtistColumn, AlbumColumn, TimeColumn, SizeColumn };

    using ID3TagModel::ID3TagModel;
    ~DuplicateProxyModel() override;

    void setItem(int row, const ID3TagItem &item) override;

    // 512 -> "512b", 1048575 -> "1023kb", 1048576 -> "1.0M".
    static QString sizeText(qint64 size);
};
