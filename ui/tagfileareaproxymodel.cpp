#include "ui/tagfileareaproxymodel.h"

#include "model/id3tagitem.h"
#include "ui/filelisttablemodel.h"

#include <algorithm>
#include <functional>

class TagFileAreaProxyModel::TagFileAreaProxyModelImpl
{
public:
    explicit TagFileAreaProxyModelImpl(FileListTableModel *tableModel) : table(tableModel) {}

    void announceRows(int firstRow, int lastRow) const;

    FileListTableModel *table;
    // The search: its pattern, the same as plain text when it is plain text (null when the
    // regular expression decides), and its column (-1: any).
    QRegExp filter;
    QString plainFilter;
    int filterColumn = -1;
};

void TagFileAreaProxyModel::TagFileAreaProxyModelImpl::announceRows(int firstRow, int lastRow) const
{
    emit table->dataChanged(table->index(firstRow, 0), table->index(lastRow, table->columnCount() - 1));
}

TagFileAreaProxyModel::TagFileAreaProxyModel(QObject *parent) : TagFileAreaProxyModel(new FileListTableModel, parent) {}

TagFileAreaProxyModel::TagFileAreaProxyModel(FileListTableModel *table, QObject *parent)
    : ID3TagModel(table, parent), m_impl(std::make_unique<TagFileAreaProxyModelImpl>(table))
{
}

TagFileAreaProxyModel::~TagFileAreaProxyModel() = default;

void TagFileAreaProxyModel::setItem(int row, const ID3TagItem &item)
{
    FileListTableModel *table = m_impl->table;
    // Callers may pass a row of the sorted and filtered view; the row that shows the file wins.
    if (table->pathAt(row) != item.filePath) {
        const int shown = sourceRowOf(item.filePath);
        if (shown >= 0)
            row = shown;
    }
    if (row < 0 || row >= table->rowCount())
        return;
    table->writeRow(row, item);
    m_impl->announceRows(row, row);
}

int TagFileAreaProxyModel::appendItems(const QList<ID3TagItem> &items)
{
    return appendItems(items, 0, items.size());
}

int TagFileAreaProxyModel::appendItems(const QList<ID3TagItem> &items, int from, int count)
{
    FileListTableModel *table = m_impl->table;
    const int first = table->rowCount();
    from = qMax(0, from);
    count = qMin(count, items.size() - from);
    if (count <= 0 || !table->insertRows(first, count))
        return first;
    for (int i = 0; i < count; ++i)
        table->writeRow(first + i, items.at(from + i));
    m_impl->announceRows(first, first + count - 1);
    return first;
}

int TagFileAreaProxyModel::sourceRowOf(const QString &filePath) const
{
    return m_impl->table->firstRowOf(filePath);
}

QString TagFileAreaProxyModel::filePathAt(int proxyRow) const
{
    if (proxyRow < 0 || proxyRow >= rowCount())
        return QString();
    return index(proxyRow, StatusColumn).data(FilePathRole).toString();
}

void TagFileAreaProxyModel::removeSourceRow(int sourceRow)
{
    m_impl->table->removeRow(sourceRow);
}

void TagFileAreaProxyModel::removeSourceRows(QVector<int> sourceRows)
{
    std::sort(sourceRows.begin(), sourceRows.end(), std::greater<int>());
    sourceRows.erase(std::unique(sourceRows.begin(), sourceRows.end()), sourceRows.end());
    // From the highest run down, so the runs still to remove keep their numbers.
    FileListTableModel *table = m_impl->table;
    for (int i = 0; i < sourceRows.size();) {
        int first = sourceRows.at(i);
        const int last = first;
        while (++i < sourceRows.size() && sourceRows.at(i) == first - 1)
            first = sourceRows.at(i);
        if (first >= 0 && last < table->rowCount())
            table->removeRows(first, last - first + 1);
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
    const TagFileAreaProxyModelImpl &d = *m_impl;
    const QString &text = d.plainFilter;
    if (d.filter.isEmpty() || (!text.isNull() && text.isEmpty()))
        return true;
    const FileListTableModel *table = d.table;
    const int first = d.filterColumn < 0 ? 0 : d.filterColumn;
    const int last = d.filterColumn < 0 ? table->columnCount() - 1 : d.filterColumn;
    const bool displayed = filterRole() == Qt::DisplayRole;
    for (int c = first; c <= last; ++c) {
        const QString cell = displayed ? table->cellText(sourceRow, c)
                                       : table->index(sourceRow, c, sourceParent).data(filterRole()).toString();
        if (text.isNull() ? cell.contains(d.filter) : cell.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TagFileAreaProxyModel::narrows(const QRegExp &regExp, int column) const
{
    const TagFileAreaProxyModelImpl &d = *m_impl;
    if (d.filter.isEmpty() || (!d.plainFilter.isNull() && d.plainFilter.isEmpty()))
        return true;
    return !d.plainFilter.isNull() && isPlainText(regExp) && (d.filterColumn == column || d.filterColumn < 0)
        && regExp.pattern().contains(d.plainFilter, Qt::CaseInsensitive);
}

void TagFileAreaProxyModel::setFilter(const QRegExp &regExp, int column)
{
    TagFileAreaProxyModelImpl &d = *m_impl;
    d.filter = regExp;
    d.plainFilter = isPlainText(regExp) ? regExp.pattern() : QString();
    if (d.plainFilter.isNull() && isPlainText(regExp))
        d.plainFilter = QLatin1String("");
    d.filterColumn = column;
    // The mapping is dropped and rebuilt on demand in one pass, and views hear of it as one
    // layout change. Changing the proxy's own filter instead takes out or puts back every run
    // of rows on its own, each a pass over the mapping: seconds for 100,000 rows.
    invalidate();
}
