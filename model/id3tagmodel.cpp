/*
 * Wraps a source table in a sorting and filtering proxy. Rows are inserted into the source and
 * then filled by the virtual setItem, and header texts decide the source's column count. Single
 * cells are read and written by source row and column, and the implementation keeps the source and
 * the last header texts.
 */
#include "model/id3tagmodel.h"

#include "model/id3tagitem.h"

#include <QStandardItemModel>

class ID3TagModel::ID3TagModelImpl
{
public:
    ID3TagModelImpl(ID3TagModel *owner, QAbstractItemModel *sourceModel) : source(sourceModel)
    {
        // Parenting the source to the proxy lets Qt delete it together with the model.
        source->setParent(owner);
    }

    QAbstractItemModel *source;
    QStringList headerData;
};

ID3TagModel::ID3TagModel(QObject *parent) : ID3TagModel(new QStandardItemModel, parent) {}

ID3TagModel::ID3TagModel(QAbstractItemModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_impl(std::make_unique<ID3TagModelImpl>(this, source))
{
    setSourceModel(m_impl->source);
    setDynamicSortFilter(true);
}

ID3TagModel::~ID3TagModel() = default;

QStringList ID3TagModel::horizontalHeaderData() const
{
    return m_impl->headerData;
}

void ID3TagModel::setHorizontalHeaderData(const QStringList &texts)
{
    m_impl->headerData = texts;
    QAbstractItemModel *source = m_impl->source;
    const int columns = source->columnCount();
    // With 5 source columns and 3 texts, columns 3 and 4 are removed; with 7 texts, two columns
    // are added after the last one.
    if (texts.size() > columns)
        source->insertColumns(columns, texts.size() - columns);
    else if (texts.size() < columns)
        source->removeColumns(texts.size(), columns - texts.size());
    for (int i = 0; i < texts.size(); ++i)
        m_impl->source->setHeaderData(i, Qt::Horizontal, texts.at(i), Qt::EditRole);
}

void ID3TagModel::insertItem(int row, const ID3TagItem &item)
{
    // A row the source refuses, such as one past its end, is never filled.
    if (!m_impl->source->insertRow(row))
        return;
    setItem(row, item);
}

void ID3TagModel::appendItem(const ID3TagItem &item)
{
    insertItem(m_impl->source->rowCount(), item);
}

void ID3TagModel::setItem(int, const ID3TagItem &)
{
}

void ID3TagModel::setIndexData(int row, int column, const QVariant &value, int role)
{
    m_impl->source->setData(m_impl->source->index(row, column), value, role);
}

QVariant ID3TagModel::getIndexData(int row, int column, int role) const
{
    return m_impl->source->index(row, column).data(role);
}
