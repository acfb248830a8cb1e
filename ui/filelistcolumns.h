#pragma once

#include <Qt>

// The columns and roles of the file list, shared by the table that holds the rows
// (FileListTableModel) and the model the views use (TagFileAreaProxyModel).
struct FileListColumns
{
    enum Column { StatusColumn = 0, FileNameColumn, TitleColumn, ArtistColumn, AlbumColumn, YearColumn, GenreColumn };
    static constexpr int FilePathRole = Qt::UserRole + 100;
    static constexpr int ColumnCount = 7;
};
