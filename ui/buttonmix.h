#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QToolButton;
class TPushButton;

// The joined text buttons of the file list toolbar: "Save All", "Undo All", "Duplicate" and
// the "More" button with its menu, drawn inside one rounded frame. The toolbar connects the
// controls to its commands.
class ButtonMix : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonMix(QWidget *parent = nullptr);
    ~ButtonMix() override;

    TPushButton *saveAllButton() const;
    TPushButton *undoAllButton() const;
    TPushButton *duplicateButton() const;
    QToolButton *moreButton() const;
    QMenu *moreMenu() const;
    QAction *namedByTagsAction() const;
    QAction *clearAllTagsAction() const;
    QAction *manageByTagsAction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupUi();
    void retranslateUi();

    class ButtonMixImpl;
    std::unique_ptr<ButtonMixImpl> m_impl;
};
