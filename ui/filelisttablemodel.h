#pragma once

#include "ui/filelistcolumns.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class ID3TagItem;

// The table behind the file list: per row the few texts the list shows, held in one array
// (about 60 bytes a row, the texts shared with the tag manager's items) instead of seven
// standard items with their role vectors (about 2.5 KB a row). Column 0 has no text; it
// carries the status (Qt::DecorationRole) and the file's path (FilePathRole). Columns and
// roles are FileListColumns'.
class FileListTableModel : public QAbstractTableModel, public FileListColumns
{
    Q_OBJECT

public:
    explicit FileListTableModel(QObject *parent = nullptr);
    ~FileListTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;

    // Fills row from item without a signal; the caller announces the rows (dataChanged).
    void writeRow(int row, const ID3TagItem &item);
    // The first row showing path; -1 when none.
    int firstRowOf(const QString &path) const;
    QString pathAt(int row) const;
    // The text a cell shows (empty for the status column), without a model index or a
    // variant: the search reads every cell of every row.
    const QString &cellText(int row, int column) const;

private:
    struct Row
    {
        QString filePath;
        QString fileName;
        QString title;
        QString artist;
        QString album;
        QString year;
        QString genre;
        int saveState = 0;
        bool written = false;
    };
    QString *text(Row &row, int column) const;
    const QString *text(const Row &row, int column) const;
    // Each distinct year text is held once.
    QString yearText(int year);

    QVector<Row> rows;
    QStringList headers;
    int columns = 0;
    QHash<int, QString> years;
    // First row of each path; rebuilt after a change that moves rows.
    mutable QHash<QString, int> firstRows;
    mutable bool indexValid = true;
};
