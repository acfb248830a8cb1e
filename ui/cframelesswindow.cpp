/*
 * Lets a frameless main window be moved by dragging its top strip and resized from its edges. A
 * left press on the widget itself starts a drag. On the first movement the platform is asked to
 * move the window, and if it declines, the window follows the mouse from the position recorded at
 * the press. Resizing works one level lower, in a filter on the native window installed at the
 * first show, so edge presses are taken before any child sees them. There too the platform is
 * asked first, and a manual resize from the recorded geometry is the fallback.
 */
#include "ui/cframelesswindow.h"

#include "widgets/uihelper.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {
// How far from the window's outline a press resizes instead of reaching the widget beneath.
const int kResizeMargin = 5;
} // namespace

class CFramelessWindow::CFramelessWindowImpl
{
public:
    explicit CFramelessWindowImpl(CFramelessWindow *owner) : q(owner) {}

    bool inDraggableArea(const QPoint &pos) const;
    static QPoint roundedGlobalPos(const QMouseEvent *event);
    Qt::Edges edgesAt(const QPoint &pos) const;
    void updateEdgeCursor(const QPoint &pos);
    bool handleEdgeMouse(QMouseEvent *event);

    CFramelessWindow *q;
    // 0 means the whole window height counts as draggable; see inDraggableArea.
    int draggableAreaHeight = 0;
    // Set by a left press inside the draggable area, and cleared by the left release or once the
    // system has taken over the move.
    bool dragPressed = false;
    // Becomes true when the platform declined the move, so later movements of the same press
    // follow the mouse without asking again.
    bool dragMoved = false;
    // Global mouse position and window position at the press; the manual move adds the mouse's
    // travel since then to the latter.
    QPoint pressPos;
    QPoint windowPosAtPress;
    // Always false here: no desktop offers a transparent native title bar to draw into.
    bool nativeTitleBar = false;
    bool closeBtnQuit = true;
    // Guarded pointers, so the enable setters skip a button that has since been destroyed.
    QPointer<QAbstractButton> closeButton;
    QPointer<QAbstractButton> minButton;
    QPointer<QAbstractButton> zoomButton;
    // Keeps showEvent from installing the filter on the native window a second time.
    bool filterInstalled = false;
    // Resizing by hand, where the system does not offer to.
    Qt::Edges resizeEdges;
    // Global mouse position and window geometry at an edge press, used only by the manual resize.
    QPoint resizePressPos;
    QRect geometryAtPress;
    // True while this code has put a resize cursor on the native window, so leaving the edge
    // restores the widget's cursor just once.
    bool edgeCursorShown = false;
};

// Returns the edges within the scaled margin of pos, at most one horizontal and one vertical, and
// none when the window is maximised, full screen or of fixed size. In those states no cursor or
// resize is offered. Example at scale 1 and width 800: x = 797 is not below 5 but is at least 795,
// giving the right edge; with y = 2 as well, the result is right and top.
Qt::Edges CFramelessWindow::CFramelessWindowImpl::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (q->isMaximized() || q->isFullScreen() || q->minimumSize() == q->maximumSize())
        return edges;
    const int margin = Uihelper::scaledX(kResizeMargin);
    if (pos.x() < margin)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= q->width() - margin)
        edges |= Qt::RightEdge;
    if (pos.y() < margin)
        edges |= Qt::TopEdge;
    else if (pos.y() >= q->height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

// The cursor is set on the native window, above every child's own cursor, for as long as the mouse
// stays over an edge.
void CFramelessWindow::CFramelessWindowImpl::updateEdgeCursor(const QPoint &pos)
{
    QWindow *window = q->windowHandle();
    const Qt::Edges edges = edgesAt(pos);
    if (!edges) {
        if (edgeCursorShown) {
            // Back to the cursor of the widget under the mouse.
            const QWidget *under = q->childAt(pos);
            window->setCursor(under ? under->cursor() : q->cursor());
            edgeCursorShown = false;
        }
        return;
    }
    // A single edge picks horizontal or vertical arrows, and each diagonal pair picks its matching
    // diagonal arrow.
    Qt::CursorShape shape = Qt::SizeHorCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    window->setCursor(shape);
    edgeCursorShown = true;
}

// Returns true for the events it consumes; eventFilter then keeps those from the window and its
// children.
bool CFramelessWindow::CFramelessWindowImpl::handleEdgeMouse(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    switch (event->type()) {
    case QEvent::MouseMove:
        // A manual resize is under way. Each chosen edge moves by the mouse's travel since the
        // press, clamped so the size never falls below the minimum. Example with minimum width 200
        // and geometry from x 100 to 499: dragging the left edge 300 to the right gives min(400,
        // 300) = 300, leaving width 200. The +1 and -1 come from QRect's right and bottom being
        // the last pixel inside.
        if (resizeEdges) {
            const QPoint delta = roundedGlobalPos(event) - resizePressPos;
            const QSize minimum = q->minimumSize();
            int left = geometryAtPress.left(), top = geometryAtPress.top();
            int right = geometryAtPress.right(), bottom = geometryAtPress.bottom();
            if (resizeEdges & Qt::LeftEdge)
                left = qMin(left + delta.x(), right - minimum.width() + 1);
            if (resizeEdges & Qt::RightEdge)
                right = qMax(right + delta.x(), left + minimum.width() - 1);
            if (resizeEdges & Qt::TopEdge)
                top = qMin(top + delta.y(), bottom - minimum.height() + 1);
            if (resizeEdges & Qt::BottomEdge)
                bottom = qMax(bottom + delta.y(), top + minimum.height() - 1);
            q->setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
            return true;
        }
        // Only a move with no button held updates the cursor, so a drag passing over an edge
        // leaves the cursor alone.
        if (event->buttons() == Qt::NoButton)
            updateEdgeCursor(pos);
        return false;
    case QEvent::MouseButtonPress: {
        const Qt::Edges edges = edgesAt(pos);
        if (event->button() != Qt::LeftButton || !edges)
            return false;
        // The press is consumed whether the platform resizes or this code does, so it never also
        // starts a drag or reaches a child.
        if (!q->windowHandle()->startSystemResize(edges)) {
            resizeEdges = edges;
            resizePressPos = roundedGlobalPos(event);
            geometryAtPress = q->geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only the left release ends a manual resize; a system resize never set resizeEdges, so
        // its release passes on.
        if (resizeEdges && event->button() == Qt::LeftButton) {
            resizeEdges = Qt::Edges();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CFramelessWindow::CFramelessWindowImpl::inDraggableArea(const QPoint &pos) const
{
    // With no strip height set, any point inside the window counts.
    const int height = draggableAreaHeight > 0 ? draggableAreaHeight : q->height();
    return QRect(0, 0, q->width(), height).contains(pos);
}

QPoint CFramelessWindow::CFramelessWindowImpl::roundedGlobalPos(const QMouseEvent *event)
{
    // Press and later positions go through the same rounding, so the differences used for moving
    // and resizing are taken between whole-pixel points.
    const QPointF global = event->screenPos();
    return QPoint(Uihelper::roundHalfAway(global.x()), Uihelper::roundHalfAway(global.y()));
}

CFramelessWindow::CFramelessWindow(QWidget *parent)
    : QMainWindow(parent), m_impl(std::make_unique<CFramelessWindowImpl>(this))
{
    initUI();
}

CFramelessWindow::~CFramelessWindow() = default;

void CFramelessWindow::initUI()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_impl->nativeTitleBar = false;
    connect(this, &CFramelessWindow::restoreFromFullScreen, this, &CFramelessWindow::onRestoreFromFullScreen);
}

void CFramelessWindow::setWindowButtons(QAbstractButton *closeButton, QAbstractButton *minButton,
                                        QAbstractButton *zoomButton)
{
    CFramelessWindowImpl &d = *m_impl;
    d.closeButton = closeButton;
    d.minButton = minButton;
    d.zoomButton = zoomButton;
    if (closeButton) {
        connect(closeButton, &QAbstractButton::clicked, this, [this] {
            // Without quitting, the close button only puts the window away, as hiding the
            // application does on other desktops.
            if (m_impl->closeBtnQuit)
                close();
            else
                showMinimized();
        });
    }
    if (minButton)
        connect(minButton, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    if (zoomButton)
        connect(zoomButton, &QAbstractButton::clicked, this, &CFramelessWindow::toggleZoom);
}

void CFramelessWindow::setCloseBtnQuit(bool quit)
{
    m_impl->closeBtnQuit = quit;
}

void CFramelessWindow::setCloseBtnEnabled(bool enabled)
{
    if (m_impl->closeButton)
        m_impl->closeButton->setEnabled(enabled);
}

void CFramelessWindow::setMinBtnEnabled(bool enabled)
{
    if (m_impl->minButton)
        m_impl->minButton->setEnabled(enabled);
}

void CFramelessWindow::setZoomBtnEnabled(bool enabled)
{
    if (m_impl->zoomButton)
        m_impl->zoomButton->setEnabled(enabled);
}

void CFramelessWindow::setDraggableAreaHeight(int height)
{
    m_impl->draggableAreaHeight = qMax(0, height);
}

int CFramelessWindow::draggableAreaHeight() const
{
    return m_impl->draggableAreaHeight;
}

void CFramelessWindow::setTitlebarVisible(bool)
{
}

void CFramelessWindow::toggleZoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CFramelessWindow::onRestoreFromFullScreen()
{
}

void CFramelessWindow::mousePressEvent(QMouseEvent *event)
{
    CFramelessWindowImpl &d = *m_impl;
    // No drag starts while the window is maximised, so it stays in place.
    if (event->button() == Qt::LeftButton && !isMaximized() && d.inDraggableArea(event->pos())) {
        d.windowPosAtPress = pos();
        d.pressPos = CFramelessWindowImpl::roundedGlobalPos(event);
        d.dragPressed = true;
    }
    // The base handler still runs, so the press also reaches the widget as usual.
    QMainWindow::mousePressEvent(event);
}

void CFramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    CFramelessWindowImpl &d = *m_impl;
    if (d.dragPressed) {
        // The system move is asked for on the first movement rather than at the press, so a
        // plain click or double click still reaches the window. Wayland only moves windows
        // this way; where it is not offered the window follows the mouse itself.
        if (!d.dragMoved && windowHandle() && windowHandle()->startSystemMove()) {
            d.dragPressed = false;
        } else {
            d.dragMoved = true;
            // Example: with the window at (100, 100), a press at (150, 110) and the mouse now at
            // (170, 130), the window moves to (120, 120).
            move(d.windowPosAtPress + CFramelessWindowImpl::roundedGlobalPos(event) - d.pressPos);
        }
    }
    QMainWindow::mouseMoveEvent(event);
}

void CFramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    CFramelessWindowImpl &d = *m_impl;
    // Any release ends the manual following, so the next press asks the platform again; only the
    // left release ends the press itself.
    d.dragMoved = false;
    if (event->button() == Qt::LeftButton)
        d.dragPressed = false;
    QMainWindow::mouseReleaseEvent(event);
}

void CFramelessWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void CFramelessWindow::showEvent(QShowEvent *event)
{
    // The window handle sees every mouse event before any child widget does, which is what
    // lets the edges resize even where children cover them.
    if (!m_impl->filterInstalled && windowHandle()) {
        // windowHandle() can be null before the native window exists, hence the check here at show
        // time.
        windowHandle()->installEventFilter(this);
        m_impl->filterInstalled = true;
    }
    QMainWindow::showEvent(event);
}

bool CFramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse events of any other watched object go straight to the base filter.
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (m_impl->handleEdgeMouse(static_cast<QMouseEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
