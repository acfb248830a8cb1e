#include "ui/cframelesswindow.h"

#include "app/uihelper.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

class CFramelessWindow::CFramelessWindowImpl
{
public:
    explicit CFramelessWindowImpl(CFramelessWindow *owner) : q(owner) {}

    bool inDraggableArea(const QPoint &pos) const;
    static QPoint roundedGlobalPos(const QMouseEvent *event);

    CFramelessWindow *q;
    int draggableAreaHeight = 0;
    bool dragPressed = false;
    bool dragMoved = false;
    QPoint pressPos;
    QPoint windowPosAtPress;
    // Always false here: no desktop offers a transparent native title bar to draw into.
    bool nativeTitleBar = false;
    bool closeBtnQuit = true;
    QPointer<QAbstractButton> closeButton;
    QPointer<QAbstractButton> minButton;
    QPointer<QAbstractButton> zoomButton;
};

bool CFramelessWindow::CFramelessWindowImpl::inDraggableArea(const QPoint &pos) const
{
    const int height = draggableAreaHeight > 0 ? draggableAreaHeight : q->height();
    return QRect(0, 0, q->width(), height).contains(pos);
}

QPoint CFramelessWindow::CFramelessWindowImpl::roundedGlobalPos(const QMouseEvent *event)
{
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
    if (event->button() == Qt::LeftButton && !isMaximized() && d.inDraggableArea(event->pos())) {
        d.windowPosAtPress = pos();
        d.pressPos = CFramelessWindowImpl::roundedGlobalPos(event);
        d.dragPressed = true;
    }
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
            move(d.windowPosAtPress + CFramelessWindowImpl::roundedGlobalPos(event) - d.pressPos);
        }
    }
    QMainWindow::mouseMoveEvent(event);
}

void CFramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    CFramelessWindowImpl &d = *m_impl;
    d.dragMoved = false;
    if (event->button() == Qt::LeftButton)
        d.dragPressed = false;
    QMainWindow::mouseReleaseEvent(event);
}

void CFramelessWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}
