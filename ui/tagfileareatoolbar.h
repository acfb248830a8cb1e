#pragma once

#include <QWidget>

#include <memory>

// The strip above the file list: add and remove buttons, the joined command buttons with the
// "More" menu, and the search field with its scope menu. It does no work itself; every control
// sends a command word through requested(), and the search field a request through
// searchStarted().
//
// Commands: "Add", "Remove", "SaveAll", "UndoAll", "Duplicate", "NamedByTags",
// "ClearAllTags", "ManageTags".
class TagFileAreaToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit TagFileAreaToolbar(QWidget *parent = nullptr);
    ~TagFileAreaToolbar() override;

    // The table column the search applies to: -1 all columns, 1 file name, 2 title,
    // 3 artist, 4 album.
    int filterColumn() const;

signals:
    void requested(const QString &command);
    // At every change of the search text: the text trimmed at both ends, and the scope.
    void searchStarted(const QString &text, int filterColumn);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onScopeTriggered(QAction *action);

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class TagFileAreaToolbarImpl;
    std::unique_ptr<TagFileAreaToolbarImpl> m_impl;
};
