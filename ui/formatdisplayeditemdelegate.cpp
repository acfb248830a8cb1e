/*
 * Paints each rename-pattern item in place of the style: a light fill on hover, a darker one when
 * selected, then the display text centred in black in the option's font.
 */
#include "ui/formatdisplayeditemdelegate.h"

#include <QPainter>

FormatDisplayedItemDelegate::~FormatDisplayedItemDelegate() = default;

void FormatDisplayedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool separator = index.data(SeparatorRole).toString() == QLatin1String("_");

    painter->save();
    painter->setPen(Qt::NoPen);
    if (!separator && option.state.testFlag(QStyle::State_MouseOver))
        painter->fillRect(option.rect, QColor(QStringLiteral("#F9F9F9")));
    // Drawn after the hover fill, so a hovered selected item shows the selection colour.
    if (!separator && option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(option.rect, QColor(QStringLiteral("#D4D4D4")));
    painter->setPen(QColor(QStringLiteral("#000000")));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
}
