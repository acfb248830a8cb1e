#pragma once

#include <QMenu>

#include <memory>

class QAction;

// The application menu: "About", "Preferences", "Check for Updates..." and "Quit", with the
// help menu beside it. Choosing an entry sends the matching request over the UI event bus,
// where the main window answers it; "Quit" closes the window the menu belongs to, which asks
// first when edits are unsaved.
class FunctionMenu : public QMenu
{
    Q_OBJECT

public:
    explicit FunctionMenu(QWidget *parent = nullptr);
    ~FunctionMenu() override;

    // "Help" with "Guide", "FAQ" and "Open Log Folder". Built on the first call and returned
    // again afterwards; it has no Qt parent and lives as long as this menu.
    QMenu *helpMenu();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onTriggered(QAction *action);
    void onHelpTriggered(QAction *action);

private:
    void setupUi();
    void retranslateUi();
    void connectSlot();

    class FunctionMenuImpl;
    std::unique_ptr<FunctionMenuImpl> m_impl;
};
