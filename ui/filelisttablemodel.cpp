/*
 * Implements the list's table over a vector of Row structs: the standard model calls read and
 * write those rows, and writeRow fills a row from a tag item without signalling. A row answers
 * nothing until it has been written once, so freshly inserted rows show blank. A hash maps each
 * path to its first row; inserting rows in the middle, removing rows and changing a path mark it
 * stale, and firstRowOf rebuilds it on the next lookup. The column count starts at 0 and grows
 * only through insertColumns, up to ColumnCount.
 */
#include "ui/filelisttablemodel.h"

#include "model/id3tagitem.h"

namespace {
using Model = FileListColumns;
constexpr int FilePathRole = Model::FilePathRole;
}

FileListTableModel::FileListTableModel(QObject *parent) : QAbstractTableModel(parent) {}

FileListTableModel::~FileListTableModel() = default;

int FileListTableModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : rows.size();
}

int FileListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

// Reuses the const lookup; the pointer it returns points into row, which the caller holds
// non-const.
QString *FileListTableModel::text(Row &row, int column) const
{
    return const_cast<QString *>(text(static_cast<const Row &>(row), column));
}

// The status column and any column outside the enum give nullptr, which callers take as "no text".
const QString *FileListTableModel::text(const Row &row, int column) const
{
    switch (column) {
    case Model::FileNameColumn:
        return &row.fileName;
    case Model::TitleColumn:
        return &row.title;
    case Model::ArtistColumn:
        return &row.artist;
    case Model::AlbumColumn:
        return &row.album;
    case Model::YearColumn:
        return &row.year;
    case Model::GenreColumn:
        return &row.genre;
    default:
        return nullptr;
    }
}

QVariant FileListTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= columns)
        return QVariant();
    const Row &row = rows.at(index.row());
    // Rows inserted but never written answer an invalid variant for every role, so views draw them
    // blank.
    if (!row.written)
        return QVariant();
    // Column 0 answers only the path role and the decoration role.
    if (index.column() == Model::StatusColumn) {
        if (role == FilePathRole)
            return row.filePath;
        if (role == Qt::DecorationRole)
            return row.saveState;
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QString *cell = text(row, index.column());
    return cell ? QVariant(*cell) : QVariant();
}

bool FileListTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= columns)
        return false;
    Row &row = rows[index.row()];
    if (index.column() == Model::StatusColumn) {
        if (role == FilePathRole) {
            row.filePath = value.toString();
            // A changed path may move the first row of a path, so the index is rebuilt on the next
            // firstRowOf.
            indexValid = false;
        } else if (role == Qt::DecorationRole) {
            row.saveState = value.toInt();
        } else {
            return false;
        }
    } else {
        QString *cell = text(row, index.column());
        if (!cell || (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        *cell = value.toString();
    }
    // Any successful write marks the row written, so its other, still unset fields then answer
    // empty strings instead of invalid variants.
    row.written = true;
    emit dataChanged(index, index, {role});
    return true;
}

QVariant FileListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        // Sections without a stored header fall back to their 1-based number; section 2 shows "3".
        return section < headers.size() ? QVariant(headers.at(section)) : QVariant(QString::number(section + 1));
    }
    return role == Qt::DisplayRole ? QVariant(QString::number(section + 1)) : QVariant();
}

bool FileListTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Pads the list with empty strings up to section; setting section 4 on an empty list adds five
    // entries, and the padded sections then show empty text instead of their number.
    while (headers.size() <= section)
        headers.append(QString());
    headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags FileListTableModel::flags(const QModelIndex &index) const
{
    // The invalid index, the area outside the rows, still accepts drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // As a standard item's.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
        | Qt::ItemIsDropEnabled;
}

bool FileListTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row > rows.size() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    rows.insert(row, count, Row());
    // Only an insertion before the last old row shifts existing rows: with 10 rows, inserting 2 at
    // row 10 leaves the index valid, while inserting at row 4 marks it stale.
    if (row < rows.size() - count)
        indexValid = false;
    endInsertRows();
    return true;
}

bool FileListTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rows.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows.remove(row, count);
    // Removal shifts every later row, so the index always goes stale.
    indexValid = false;
    endRemoveRows();
    return true;
}

bool FileListTableModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    // The column count only bounds which fields data and setData reach; rows keep every field
    // whatever the count.
    if (parent.isValid() || column < 0 || column > columns || count <= 0 || columns + count > Model::ColumnCount)
        return false;
    beginInsertColumns(parent, column, column + count - 1);
    columns += count;
    endInsertColumns();
    return true;
}

bool FileListTableModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    if (parent.isValid() || column < 0 || count <= 0 || column + count > columns)
        return false;
    beginRemoveColumns(parent, column, column + count - 1);
    columns -= count;
    // Trims headers from the end to the new count, whichever range was removed.
    while (headers.size() > columns)
        headers.removeLast();
    endRemoveColumns();
    return true;
}

QString FileListTableModel::yearText(int year)
{
    // Year 0 gives an empty cell.
    if (year == 0)
        return QString();
    // Returns the cached string, so all rows of one year hold copies of one implicitly shared
    // QString.
    auto found = years.constFind(year);
    if (found == years.constEnd())
        found = years.insert(year, QString::number(year));
    return found.value();
}

void FileListTableModel::writeRow(int row, const ID3TagItem &item)
{
    if (row < 0 || row >= rows.size())
        return;
    Row &target = rows[row];
    if (!target.written || target.filePath != item.filePath) {
        // A fresh row at the end keeps the index: an earlier row of the same path stays first.
        // Fresh rows elsewhere were inserted in the middle, which dropped it already.
        if (!target.written && indexValid) {
            if (!firstRows.contains(item.filePath))
                firstRows.insert(item.filePath, row);
        } else {
            // A rewritten row with a new path may have been the first row of its old path, so the
            // index goes stale.
            indexValid = false;
        }
    }
    // Overwrites every field, including those set earlier through setData.
    target.filePath = item.filePath;
    target.saveState = item.saveState;
    target.fileName = item.fileName;
    target.title = item.title;
    target.artist = item.artist;
    target.album = item.album;
    target.year = yearText(item.year);
    target.genre = item.genre;
    target.written = true;
}

int FileListTableModel::firstRowOf(const QString &path) const
{
    // Rebuilt lazily inside a const method; firstRows and indexValid are mutable for this.
    if (!indexValid) {
        firstRows.clear();
        firstRows.reserve(rows.size());
        // From the back, so the first of two rows showing one path is the one kept.
        for (int i = rows.size() - 1; i >= 0; --i) {
            if (rows.at(i).written)
                firstRows.insert(rows.at(i).filePath, i);
        }
        indexValid = true;
    }
    const auto found = firstRows.constFind(path);
    // Paths that no written row holds give -1.
    return found == firstRows.constEnd() ? -1 : found.value();
}

QString FileListTableModel::pathAt(int row) const
{
    // Out-of-range rows give an empty path.
    return row >= 0 && row < rows.size() ? rows.at(row).filePath : QString();
}

const QString &FileListTableModel::cellText(int row, int column) const
{
    // A function-local static, so the returned reference stays valid for cells that have no text.
    static const QString none;
    // Negative columns pass this check, but text's switch gives nullptr for them, so they also
    // return none.
    if (row < 0 || row >= rows.size() || column >= columns)
        return none;
    const QString *cell = text(rows.at(row), column);
    return cell ? *cell : none;
}
