/*
 * Paints each cell of TTableView. The whole row under the mouse is shown as hovered, focus frames
 * are removed, and column-0 cells get a centred status icon. The hovered row arrives from the
 * view's hovered signal through onHoverChaned; paint only reads it. The three icons are loaded and
 * scaled once, when the delegate is built, and are indexed by the integer in the cell's
 * DecorationRole.
 */
#include "widgets/ttableviewitemdelegate.h"

#include "widgets/uihelper.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <array>

class TTableViewItemDelegate::TTableViewItemDelegateImpl
{
public:
    TTableViewItemDelegateImpl();

    int hoveredRow = -1;
    // Scaled once here rather than at every paint.
    std::array<QPixmap, 3> statusPixmaps;
};

TTableViewItemDelegate::TTableViewItemDelegateImpl::TTableViewItemDelegateImpl()
{
    // Icons are 20 design pixels square, scaled by the dpi rate; at rate 1.5 each is 30 by 30.
    const QSize size(Uihelper::scaledX(20), Uihelper::scaledY(20));
    const char *const paths[] = {":/resources/images/question_32.png", ":/resources/images/yes_32.png",
                                 ":/resources/images/wrong_32.png"};
    // Array order fixes the meaning of a status: 0, 1 and 2 pick these pictures in this order.
    for (size_t i = 0; i < statusPixmaps.size(); ++i) {
        const QImage image(QString::fromLatin1(paths[i]));
        statusPixmaps[i] = QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

TTableViewItemDelegate::TTableViewItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_impl(std::make_unique<TTableViewItemDelegateImpl>())
{
}

TTableViewItemDelegate::~TTableViewItemDelegate() = default;

int TTableViewItemDelegate::hoveredRow() const
{
    return m_impl->hoveredRow;
}

void TTableViewItemDelegate::onHoverChaned(int row)
{
    m_impl->hoveredRow = row;
}

void TTableViewItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    // Clearing the focus state keeps a focus rectangle off the current cell.
    opt.state &= ~QStyle::State_HasFocus;
    // The whole row under the mouse takes the hover look, not only the cell under it.
    if (index.row() == m_impl->hoveredRow)
        opt.state |= QStyle::State_MouseOver;
    else
        opt.state &= ~QStyle::State_MouseOver;
    QStyledItemDelegate::paint(painter, opt, index);

    if (index.column() != 0)
        return;
    bool isNumber = false;
    const int status = index.data(Qt::DecorationRole).toInt(&isNumber);
    // A value that is not a number (toInt fails), or lies outside 0 to 2, leaves only the base
    // painting.
    if (!isNumber || status < 0 || status >= int(m_impl->statusPixmaps.size()))
        return;
    const QPixmap &pixmap = m_impl->statusPixmaps[size_t(status)];
    const QRect cell = option.rect;
    // Centred with integer halves: a 34-pixel-high cell and a 20-pixel icon give a top offset of
    // 7.
    painter->drawPixmap(cell.left() + (cell.width() - pixmap.width()) / 2,
                        cell.top() + (cell.height() - pixmap.height()) / 2, pixmap);
}
