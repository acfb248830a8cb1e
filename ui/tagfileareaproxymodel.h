#pragma once

#include "model/id3tagmodel.h"
#include "ui/filelistcolumns.h"

#include <QList>
#include <QString>

#include <memory>

class FileListTableModel;
class ID3TagItem;

// The model of the file list: one row per file with the status and the key in column 0, then
// file name, title, artist, album, year and genre. Column 0 carries the file's path in
// FilePathRole; every look-up between rows and files goes through it.
//
// Rows are found by path through an index kept beside the table, so refreshing, re-keying or
// removing the row of one file costs the same with 20 rows or 100,000. The table holds only
// what the list shows (FileListTableModel), a few dozen bytes a row.
class TagFileAreaProxyModel : public ID3TagModel, public FileListColumns
{
    Q_OBJECT

public:
    explicit TagFileAreaProxyModel(QObject *parent = nullptr);
    ~TagFileAreaProxyModel() override;

    // Fills the source row that shows item.filePath (the given row when it does, else the
    // first row that does, else the given row) from item.
    void setItem(int row, const ID3TagItem &item) override;

    // Appends one row per item, in order, announcing the whole batch at once instead of row by
    // row. Returns the source row of the first new row.
    int appendItems(const QList<ID3TagItem> &items);
    // The same for count items from position from of items (clipped to the list).
    int appendItems(const QList<ID3TagItem> &items, int from, int count);

    // The first source row showing filePath, hidden or not; -1 when none.
    int sourceRowOf(const QString &filePath) const;
    // The file shown in a row of this (sorted and filtered) model; empty for a row that does
    // not exist.
    QString filePathAt(int proxyRow) const;
    // Removes one source row (the index follows).
    void removeSourceRow(int sourceRow);
    // Removes the source rows (any order; repeats count once), one removal per run of
    // consecutive rows.
    void removeSourceRows(QVector<int> sourceRows);

    // Shows the rows whose text in column (-1: any column) matches regExp (as
    // setFilterKeyColumn and setFilterRegExp would, which are left alone), and tells views of
    // the result as one layout change: views handle every run of rows hidden or shown on its
    // own, which over thousands of scattered rows costs more than the search itself.
    // Persistent indexes follow as usual, and those of rows now hidden become invalid without
    // a word to the views; a caller that keeps a current index replaces a lost one itself.
    void setFilter(const QRegExp &regExp, int column);

    // Whether setFilter(regExp, column) can only hide rows that are shown now, never show one
    // that is hidden: the current filter shows every row, or both are plain text on the same
    // column (or the current one on any column) and the new text contains the current one.
    bool narrows(const QRegExp &regExp, int column) const;

protected:
    // A case-insensitive pattern without any character a regular expression treats
    // specially matches exactly the texts that contain it: such patterns (what users type)
    // are tested as plain text, several times faster than the regular expression.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    TagFileAreaProxyModel(FileListTableModel *table, QObject *parent);

    class TagFileAreaProxyModelImpl;
    std::unique_ptr<TagFileAreaProxyModelImpl> m_impl;
};
