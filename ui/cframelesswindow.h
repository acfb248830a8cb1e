#pragma once

#include <QMainWindow>

#include <memory>

class QAbstractButton;

// A main window without the desktop's frame: the window draws its own title area and moves
// itself when the top strip is dragged. Where the platform can move windows itself (Wayland
// requires it, X11 window managers offer it) the drag is handed to the system; elsewhere the
// window follows the mouse. Its edges resize it the same way, since no frame does. The close,
// minimise and zoom buttons are ordinary widgets of the title area, registered with
// setWindowButtons.
class CFramelessWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit CFramelessWindow(QWidget *parent = nullptr);
    ~CFramelessWindow() override;

    // The title area's window buttons. Any of them may be null. Clicking close closes the
    // window (or minimises it after setCloseBtnQuit(false)), minimise minimises it and zoom
    // toggles between maximised and normal size.
    void setWindowButtons(QAbstractButton *closeButton, QAbstractButton *minButton, QAbstractButton *zoomButton);

    void setCloseBtnQuit(bool quit);
    void setCloseBtnEnabled(bool enabled);
    void setMinBtnEnabled(bool enabled);
    void setZoomBtnEnabled(bool enabled);
    // Height of the strip at the top in which a press starts a drag; 0 means the whole window.
    // Negative values become 0.
    void setDraggableAreaHeight(int height);
    int draggableAreaHeight() const;
    // There is no native title bar to show or hide on this platform: kept for the interface.
    void setTitlebarVisible(bool visible);

    // The action of the zoom button: maximised <-> normal.
    void toggleZoom();

signals:
    void restoreFromFullScreen();

protected:
    void initUI();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onRestoreFromFullScreen();

private:
    class CFramelessWindowImpl;
    std::unique_ptr<CFramelessWindowImpl> m_impl;
};
