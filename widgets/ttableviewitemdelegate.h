#pragma once

#include <QStyledItemDelegate>

#include <memory>

// Paints the rows of TTableView: the whole hovered row in the hover look, no focus frame, and
// in column 0 the status icon chosen by the cell's decoration value (0 question mark, 1 tick,
// 2 cross; anything else draws no icon).
class TTableViewItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TTableViewItemDelegate(QObject *parent = nullptr);
    ~TTableViewItemDelegate() override;

    int hoveredRow() const;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

public slots:
    void onHoverChaned(int row);

private:
    class TTableViewItemDelegateImpl;
    std::unique_ptr<TTableViewItemDelegateImpl> m_impl;
};
