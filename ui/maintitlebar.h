#pragma once

#include <QWidget>

#include <memory>

class FunctionMenu;
class QAbstractButton;
class QMenuBar;

// The strip along the top of the main window: the window buttons (close, minimise, zoom) and
// the menu bar on the left, the logo and the program's name centred, the preferences button
// on the right. Space toggles playback and Ctrl+O opens the add-files dialog; a double click
// zooms the window.
class MainTitlebar : public QWidget
{
    Q_OBJECT

public:
    explicit MainTitlebar(QWidget *parent = nullptr);
    ~MainTitlebar() override;

    FunctionMenu *functionMenu() const;
    QMenuBar *menuBar() const;
    QAbstractButton *closeButton() const;
    QAbstractButton *minimizeButton() const;
    QAbstractButton *zoomButton() const;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class MainTitlebarImpl;
    std::unique_ptr<MainTitlebarImpl> m_impl;
};
