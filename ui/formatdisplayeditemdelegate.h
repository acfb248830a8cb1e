#pragma once

#include <QStyledItemDelegate>

// Draws the items of the rename pattern: the text centred in black, with a hover and a
// selection background for elements only; separators never light up.
class FormatDisplayedItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The role whose value "_" marks a separator item.
    enum { SeparatorRole = Qt::UserRole + 100 };

    using QStyledItemDelegate::QStyledItemDelegate;
    ~FormatDisplayedItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
