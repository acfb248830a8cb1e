#pragma once

#include <QStringList>
#include <QTableView>

#include <memory>

// The application's list of music files: no grid, whole-row selection and hover, a status icon
// in column 0, and files or folders dropped from a file manager. A drag is accepted when it
// holds at least one file with a supported suffix (folders are searched at any depth); the
// drop hands those files on through dropChanged. Drops must be switched on by the user of the
// view (setAcceptDrops).
class TTableView : public QTableView
{
    Q_OBJECT

public:
    explicit TTableView(QWidget *parent = nullptr);
    ~TTableView() override;

    int hoveredRow() const;
    // The acceptable files of the drag in progress or of the last drop.
    QStringList dropFileList() const;

    // The outer border; the width is in pixels and not scaled.
    void setBorder(int width, const QString &colour);
    void updateStyle();

signals:
    // The row under the mouse changed; -1 when the mouse is over no row.
    void hovered(int row);
    void dropChanged(const QStringList &fileNames);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setupUi();
    void connectSlot();

    class TTableViewImpl;
    std::unique_ptr<TTableViewImpl> m_impl;
};
