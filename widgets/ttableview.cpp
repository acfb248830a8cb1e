/*
 * Sets up the music file list and handles hover and file drops. Each mouse move finds the row
 * under the mouse and, on a change, sends it through hovered to the item delegate, which paints
 * that row in the hover look. A drag is judged once, at drag enter: its URLs are expanded (folders
 * through Uihelper::getAllFileList) and filtered by suffix into dropFileList. The drop then checks
 * the offered action again and emits dropChanged with that list. All state lives in
 * TTableViewImpl.
 */
#include "widgets/ttableview.h"

#include "base/pathtext.h"
#include "widgets/ttableviewitemdelegate.h"
#include "widgets/uihelper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

class TTableView::TTableViewImpl
{
public:
    void collectDropFiles(const QList<QUrl> &urls);
    static bool isSupported(const QString &path);
    static bool acceptAsCopy(QDropEvent *event);

    // -1 means no row. It is compared at each mouse move, so hovered is emitted only on a change.
    int hoveredRow = -1;
    int borderWidth = 1;
    QString borderColour = QStringLiteral("#D7D7D7");
    // Rebuilt at each drag enter and kept after the drop, so dropFileList() returns the last drop
    // until the next drag begins.
    QStringList dropFileList;
    // Parented to the view, which owns it; kept here so connectSlot can reach it.
    TTableViewItemDelegate *delegate = nullptr;
};

bool TTableView::TTableViewImpl::isSupported(const QString &path)
{
    // A name without a suffix gives an empty one, which the list refuses.
    return Uihelper::supportedId3FileFormats().contains(pathtext::upperSuffix(path));
}

void TTableView::TTableViewImpl::collectDropFiles(const QList<QUrl> &urls)
{
    // Files are appended in URL order with no duplicate check, so a file dropped both alone and
    // inside a dropped folder appears twice.
    for (const QUrl &url : urls) {
        // toLocalFile is empty for non-file URLs such as web links, and those are skipped.
        const QString localPath = url.toLocalFile();
        if (localPath.isEmpty())
            continue;
        const QFileInfo info(localPath);
        // A path that is neither a folder nor a file, such as one that no longer exists, adds
        // nothing.
        if (info.isDir()) {
            const QFileInfoList files = Uihelper::getAllFileList(localPath);
            for (const QFileInfo &file : files) {
                const QString path = file.absoluteFilePath();
                if (isSupported(path))
                    dropFileList.append(path);
            }
        } else if (info.isFile()) {
            if (isSupported(localPath))
                dropFileList.append(localPath);
        }
    }
}

bool TTableView::TTableViewImpl::acceptAsCopy(QDropEvent *event)
{
    // The files are only read, never taken away: the drop is a copy (or a link) whatever the
    // source proposes, so no source ever removes its files after a "move" into the list.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    // Returns true with the event accepted; on false the caller ignores the event.
    event->accept();
    return true;
}

TTableView::TTableView(QWidget *parent) : QTableView(parent), m_impl(std::make_unique<TTableViewImpl>())
{
    setupUi();
    // setupUi must come first: connectSlot connects to the delegate that setupUi creates.
    connectSlot();
}

TTableView::~TTableView() = default;

void TTableView::setupUi()
{
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setMouseTracking(true);
    setWordWrap(false);

    // These repeat the impl's defaults before the first updateStyle builds the sheet from them.
    m_impl->borderColour = QStringLiteral("#D7D7D7");
    m_impl->borderWidth = 1;
    updateStyle();

    horizontalHeader()->setHighlightSections(false);
    // Header and row heights follow the dpi rate. At rate 1.25 the header is 48 pixels (47.5
    // rounded away from zero), and rows are 43 (42.5).
    horizontalHeader()->setFixedHeight(Uihelper::scaledY(38));
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView {  border: none;  border-bottom: 1px solid rgb(215, 215, 215);}"));

    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(Uihelper::scaledY(34));

    m_impl->delegate = new TTableViewItemDelegate(this);
    setItemDelegate(m_impl->delegate);
}

void TTableView::connectSlot()
{
    // A direct emit, so the delegate holds the new row before the repaint that mouseMoveEvent
    // schedules.
    connect(this, &TTableView::hovered, m_impl->delegate, &TTableViewItemDelegate::onHoverChaned);
}

int TTableView::hoveredRow() const
{
    return m_impl->hoveredRow;
}

QStringList TTableView::dropFileList() const
{
    return m_impl->dropFileList;
}

void TTableView::setBorder(int width, const QString &colour)
{
    m_impl->borderWidth = width;
    m_impl->borderColour = colour;
    updateStyle();
}

void TTableView::updateStyle()
{
    // Each call replaces the view's whole sheet; the border values survive only because they are
    // kept in m_impl.
    setStyleSheet(QStringLiteral("QTableView { border: %1px solid %2; }QTableView::item {  border: 0px solid "
                                 "#F2F2F2;  border-bottom: 1px solid #F2F2F2;  color: #333333;}"
                                 "QTableView::item:hover {  background-color: #F9F9F9;}QTableView::item:selected {  "
                                 "background-color: #D4D4D4;  color: #333333;}")
                      .arg(m_impl->borderWidth)
                      .arg(m_impl->borderColour));
}

void TTableView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF local = event->localPos();
    // The fractional position is rounded to find the cell. Below the last row indexAt gives an
    // invalid index, which maps to -1.
    const QModelIndex index = indexAt(QPoint(Uihelper::roundHalfAway(local.x()), Uihelper::roundHalfAway(local.y())));
    const int row = index.isValid() ? index.row() : -1;
    if (row != m_impl->hoveredRow) {
        m_impl->hoveredRow = row;
        emit hovered(row);
        // The hover look spans the whole row, so both the old and the new row need repainting.
        viewport()->update();
    }
    QAbstractItemView::mouseMoveEvent(event);
}

void TTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Cleared first, so a drag without files never drops the files of an earlier one.
    m_impl->dropFileList.clear();
    const QMimeData *mime = event->mimeData();
    // A drag without URLs, such as plain text, goes to the base handler, and the empty list then
    // sends its drop to the base as well.
    if (!mime || mime->urls().isEmpty()) {
        QAbstractItemView::dragEnterEvent(event);
        return;
    }
    m_impl->collectDropFiles(mime->urls());
    // Ignored when no URL yielded a supported file, or when the source offers neither copy nor
    // link.
    if (m_impl->dropFileList.isEmpty() || !TTableViewImpl::acceptAsCopy(event))
        event->ignore();
}

void TTableView::dragMoveEvent(QDragMoveEvent *)
{
    // The decision taken at drag enter holds over the whole view.
}

void TTableView::dropEvent(QDropEvent *event)
{
    // An empty list means drag enter found no usable files, so the base class handles the drop.
    if (m_impl->dropFileList.isEmpty()) {
        QTableView::dropEvent(event);
        return;
    }
    // The drop event proposes its own action, so it is forced to copy or link again here.
    if (!TTableViewImpl::acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // The list is not cleared after emitting, so it stays readable through dropFileList().
    emit dropChanged(m_impl->dropFileList);
}
