#include "ui/tagfileareaproxymodel.h"

#include "model/id3tagitem.h"

#include <QHash>
#include <QMultiHash>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

class TagFileAreaProxyModel::TagFileAreaProxyModelImpl
{
public:
    explicit TagFileAreaProxyModelImpl(TagFileAreaProxyModel *owner) : q(owner) {}

    QStandardItemModel *source() const { return static_cast<QStandardItemModel *>(q->sourceModel()); }
    QStandardItem *cell(int row, int column) const;
    void writeRow(int row, const ID3TagItem &item) const;
    void announceRows(int firstRow, int lastRow) const;
    void indexRow(int row);
    void unindexRow(int row);
    void clearIndex();

    TagFileAreaProxyModel *q;
    // The search pattern when it is plain text; null when the regular expression decides.
    QString plainFilter;
    // Column-0 items by the path they carry, and the reverse, so a row is re-keyed without a
    // search. The items belong to the source table; a row's entries go before the row does.
    QMultiHash<QString, QStandardItem *> rowsByPath;
    QHash<const QStandardItem *, QString> pathByItem;
};

QStandardItem *TagFileAreaProxyModel::TagFileAreaProxyModelImpl::cell(int row, int column) const
{
    QStandardItem *item = source()->item(row, column);
    if (!item) {
        item = new QStandardItem;
        source()->setItem(row, column, item);
    }
    return item;
}

// Callers block the source's signals around this and announce the rows afterwards: seven
// cells would otherwise make seven re-sorts and re-filters per row.
void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::writeRow(int row, const ID3TagItem &item) const
{
    QStandardItem *status = cell(row, StatusColumn);
    status->setData(item.filePath, FilePathRole);
    status->setData(item.saveState, Qt::DecorationRole);
    cell(row, FileNameColumn)->setText(item.fileName);
    cell(row, TitleColumn)->setText(item.title);
    cell(row, ArtistColumn)->setText(item.artist);
    cell(row, AlbumColumn)->setText(item.album);
    cell(row, YearColumn)->setText(item.year == 0 ? QString() : QString::number(item.year));
    cell(row, GenreColumn)->setText(item.genre);
}

void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::announceRows(int firstRow, int lastRow) const
{
    QStandardItemModel *model = source();
    emit model->dataChanged(model->index(firstRow, 0), model->index(lastRow, model->columnCount() - 1));
}

void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::indexRow(int row)
{
    QStandardItem *item = source()->item(row, StatusColumn);
    if (!item)
        return;
    const QString path = item->data(FilePathRole).toString();
    const auto known = pathByItem.constFind(item);
    if (known != pathByItem.constEnd()) {
        if (known.value() == path)
            return;
        rowsByPath.remove(known.value(), item);
    }
    rowsByPath.insert(path, item);
    pathByItem.insert(item, path);
}

void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::unindexRow(int row)
{
    QStandardItem *item = source()->item(row, StatusColumn);
    const auto known = pathByItem.find(item);
    if (!item || known == pathByItem.end())
        return;
    rowsByPath.remove(known.value(), item);
    pathByItem.erase(known);
}

void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::clearIndex()
{
    rowsByPath.clear();
    pathByItem.clear();
}

TagFileAreaProxyModel::TagFileAreaProxyModel(QObject *parent)
    : ID3TagModel(parent), m_impl(std::make_unique<TagFileAreaProxyModelImpl>(this))
{
    QStandardItemModel *model = m_impl->source();
    // The index follows every change of the source, also those made through the base class
    // (setIndexData re-keying a row after a rename).
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                if (topLeft.column() > StatusColumn || (!roles.isEmpty() && !roles.contains(FilePathRole)))
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    m_impl->indexRow(row);
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_impl->unindexRow(row);
    });
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this](const QModelIndex &, int first) {
        if (first == StatusColumn)
            m_impl->clearIndex();
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_impl->clearIndex(); });
}

TagFileAreaProxyModel::~TagFileAreaProxyModel() = default;

void TagFileAreaProxyModel::setItem(int row, const ID3TagItem &item)
{
    QStandardItemModel *model = m_impl->source();
    // Callers may pass a row of the sorted and filtered view; the row that shows the file wins.
    if (getIndexData(row, StatusColumn, FilePathRole).toString() != item.filePath) {
        const int shown = sourceRowOf(item.filePath);
        if (shown >= 0)
            row = shown;
    }
    if (row < 0 || row >= model->rowCount())
        return;
    const bool blocked = model->blockSignals(true);
    m_impl->writeRow(row, item);
    model->blockSignals(blocked);
    m_impl->announceRows(row, row);
}

int TagFileAreaProxyModel::appendItems(const QList<ID3TagItem> &items)
{
    QStandardItemModel *model = m_impl->source();
    const int first = model->rowCount();
    if (items.isEmpty() || !model->insertRows(first, items.size()))
        return first;
    const bool blocked = model->blockSignals(true);
    for (int i = 0; i < items.size(); ++i)
        m_impl->writeRow(first + i, items.at(i));
    model->blockSignals(blocked);
    m_impl->announceRows(first, first + items.size() - 1);
    return first;
}

int TagFileAreaProxyModel::sourceRowOf(const QString &filePath) const
{
    int first = -1;
    for (auto it = m_impl->rowsByPath.constFind(filePath); it != m_impl->rowsByPath.constEnd() && it.key() == filePath;
         ++it) {
        const int row = it.value()->row();
        if (first < 0 || row < first)
            first = row;
    }
    return first;
}

QString TagFileAreaProxyModel::filePathAt(int proxyRow) const
{
    if (proxyRow < 0 || proxyRow >= rowCount())
        return QString();
    return index(proxyRow, StatusColumn).data(FilePathRole).toString();
}

void TagFileAreaProxyModel::removeSourceRow(int sourceRow)
{
    m_impl->source()->removeRow(sourceRow);
}

void TagFileAreaProxyModel::removeSourceRows(QVector<int> sourceRows)
{
    std::sort(sourceRows.begin(), sourceRows.end(), std::greater<int>());
    sourceRows.erase(std::unique(sourceRows.begin(), sourceRows.end()), sourceRows.end());
    // From the highest run down, so the runs still to remove keep their numbers.
    QStandardItemModel *model = m_impl->source();
    for (int i = 0; i < sourceRows.size();) {
        int first = sourceRows.at(i);
        const int last = first;
        while (++i < sourceRows.size() && sourceRows.at(i) == first - 1)
            first = sourceRows.at(i);
        if (first >= 0 && last < model->rowCount())
            model->removeRows(first, last - first + 1);
    }
}

namespace {

bool isPlainText(const QRegExp &regExp)
{
    if (regExp.caseSensitivity() != Qt::CaseInsensitive || regExp.patternSyntax() != QRegExp::RegExp)
        return false;
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    for (const QChar c : regExp.pattern()) {
        if (special.contains(c))
            return false;
    }
    return true;
}

} // namespace

bool TagFileAreaProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QString &text = m_impl->plainFilter;
    if (text.isNull())
        return ID3TagModel::filterAcceptsRow(sourceRow, sourceParent);
    if (text.isEmpty())
        return true;
    const QStandardItemModel *model = m_impl->source();
    const int column = filterKeyColumn();
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? model->columnCount() - 1 : column;
    for (int c = first; c <= last; ++c) {
        const QStandardItem *item = model->item(sourceRow, c);
        if (item && item->data(filterRole()).toString().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void TagFileAreaProxyModel::setFilter(const QRegExp &regExp, int column)
{
    emit layoutAboutToBeChanged();
    const bool blocked = blockSignals(true);
    m_impl->plainFilter = isPlainText(regExp) ? regExp.pattern() : QString();
    if (m_impl->plainFilter.isNull() && isPlainText(regExp))
        m_impl->plainFilter = QLatin1String("");
    if (filterKeyColumn() != column)
        setFilterKeyColumn(column);
    setFilterRegExp(regExp);
    blockSignals(blocked);
    emit layoutChanged();
}
