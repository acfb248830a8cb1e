#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariant>

#include <memory>

class ID3TagItem;

// Sort-and-filter proxy over a table of standard items that it owns: the model behind the
// program's item tables. The base class makes rows and sets header texts and single cells;
// how an item fills a row is up to each subclass through setItem. All row and column numbers
// taken here are those of the source table (map view indexes with mapToSource first).
class ID3TagModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ID3TagModel(QObject *parent = nullptr);
    ~ID3TagModel() override;

    QStringList horizontalHeaderData() const;
    // Sets the column count to the number of texts and the header of column i to text i.
    void setHorizontalHeaderData(const QStringList &texts);

    // Inserts an empty source row at row, or after the last one, and fills it through setItem.
    void insertItem(int row, const ID3TagItem &item);
    void appendItem(const ID3TagItem &item);

    // Fills the source row from item; the base class writes nothing. Called on a freshly
    // inserted empty row, or on an existing row to refresh it. Must not add or remove rows.
    virtual void setItem(int row, const ID3TagItem &item);

    void setIndexData(int row, int column, const QVariant &value, int role = Qt::DisplayRole);
    QVariant getIndexData(int row, int column, int role = Qt::DisplayRole) const;

protected:
    // Over a source table of the subclass's own instead of standard items (the model takes
    // ownership). It must insert and remove rows and columns and set horizontal headers.
    ID3TagModel(QAbstractItemModel *source, QObject *parent);

private:
    class ID3TagModelImpl;
    std::unique_ptr<ID3TagModelImpl> m_impl;
};
