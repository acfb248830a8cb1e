#pragma once

#include "ui/cframelesswindow.h"
#include "widgets/uihelper.h"

#include <QVariant>

#include <memory>

class HomeView;
class TagEditView;

// The program's only top-level window: the title bar on top and, below it, either the home
// view (no files listed) or the tag edit view. It brings back the last run's file list at
// start, answers the requests of the UI event bus (dialogs, web pages, the log folder), shows
// the update dialog when the automatic version check finds a newer version, and asks before
// closing while edits are unsaved.
class MainWindow : public CFramelessWindow
{
    Q_OBJECT

public:
    enum ViewType { ViewHome = 0, ViewTagEdit = 1 };
    Q_ENUM(ViewType)

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Restores the file list of the last run, shows the matching view and shows the window,
    // sized 988 x 598 (scaled) and centred on the primary screen.
    void start();
    // ViewHome or ViewTagEdit; other values do nothing.
    void startView(int view);

public slots:
    // Adds the music files among paths, and those below the folders among them, as a drop
    // does; files already listed are left out, paths that do not exist are logged and skipped.
    void openPaths(const QStringList &paths);
    // A later launch's arguments (without the program name, paths made absolute by it): its
    // files are added and the window comes to the front. Options are ignored.
    void openArguments(const QStringList &arguments);

signals:
    void windowStateChanged(Qt::WindowStates state);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The program's keys (Ctrl+O, Space) where no control takes them, as on the start screen,
    // which has none that takes the focus.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onEventChanged(Uihelper::EventType type, const QVariant &data);

private:
    class MainWindowImpl;
    std::unique_ptr<MainWindowImpl> m_impl;
};
