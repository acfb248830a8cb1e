/*
 * Builds the application menu and its lazily made help menu, and turns a chosen entry into a
 * request on the UI helper's event bus. Each entry except Quit stores its event type as an int
 * property on its QAction; each menu's triggered handler reads it back and sends it, so a new
 * entry needs only addEventAction with a type. Quit closes the window of the menu's parent widget
 * instead. Texts come from retranslateUi, which runs at construction, on each language change and
 * when the help menu is first built.
 */
#include "ui/functionmenu.h"

#include "widgets/uihelper.h"

#include <QAction>
#include <QEvent>

namespace {
// The event each entry sends, kept on the action.
const char *const kEventProperty = "eventType";
} // namespace

class FunctionMenu::FunctionMenuImpl
{
public:
    static QAction *addEventAction(QMenu *menu, Uihelper::EventType type, QAction::MenuRole role);
    static void sendEventOf(const QAction *action);

    QAction *aboutAction = nullptr;
    QAction *preferencesAction = nullptr;
    QAction *updateAction = nullptr;
    QAction *quitAction = nullptr;
    std::unique_ptr<QMenu> helpMenu;
    QAction *guideAction = nullptr;
    QAction *faqAction = nullptr;
    QAction *logFolderAction = nullptr;
};

QAction *FunctionMenu::FunctionMenuImpl::addEventAction(QMenu *menu, Uihelper::EventType type,
                                                        QAction::MenuRole role)
{
    // Created with empty text; retranslateUi supplies it.
    QAction *action = menu->addAction(QString());
    // The menu role lets the platform move the entry into its own application menu, as Qt does on
    // macOS.
    action->setMenuRole(role);
    action->setProperty(kEventProperty, static_cast<int>(type));
    return action;
}

void FunctionMenu::FunctionMenuImpl::sendEventOf(const QAction *action)
{
    const QVariant type = action->property(kEventProperty);
    // Actions without the property, such as Quit, send nothing.
    if (type.isValid())
        Uihelper::getSingleton()->requestEvent(static_cast<Uihelper::EventType>(type.toInt()), QVariant());
}

FunctionMenu::FunctionMenu(QWidget *parent) : QMenu(parent), m_impl(std::make_unique<FunctionMenuImpl>())
{
    // The order matters: retranslateUi dereferences the actions that setupUi creates.
    setupUi();
    retranslateUi();
    connectSlot();
}

FunctionMenu::~FunctionMenu() = default;

void FunctionMenu::setupUi()
{
    FunctionMenuImpl &d = *m_impl;
    d.aboutAction = FunctionMenuImpl::addEventAction(this, Uihelper::ShowAboutDialog, QAction::AboutRole);
    d.preferencesAction =
        FunctionMenuImpl::addEventAction(this, Uihelper::ShowPreferencesDialog, QAction::PreferencesRole);
    d.updateAction =
        FunctionMenuImpl::addEventAction(this, Uihelper::CheckForUpdates, QAction::ApplicationSpecificRole);
    // Other desktops have no application menu that brings its own Quit entry.
    addSeparator();
    d.quitAction = addAction(QString());
    d.quitAction->setMenuRole(QAction::QuitRole);
    d.quitAction->setShortcut(QKeySequence::Quit);
}

void FunctionMenu::retranslateUi()
{
    FunctionMenuImpl &d = *m_impl;
    d.aboutAction->setText(tr("About"));
    d.preferencesAction->setText(tr("Preferences"));
    d.updateAction->setText(tr("Check for Updates..."));
    d.quitAction->setText(tr("Quit"));
    // The help entries exist only after helpMenu() has first run, so they are skipped until then.
    if (d.helpMenu) {
        d.helpMenu->setTitle(tr("Help"));
        d.guideAction->setText(tr("Guide"));
        d.faqAction->setText(tr("FAQ"));
        d.logFolderAction->setText(tr("Open Log Folder"));
    }
}

void FunctionMenu::connectSlot()
{
    connect(this, &QMenu::triggered, this, &FunctionMenu::onTriggered);
}

QMenu *FunctionMenu::helpMenu()
{
    FunctionMenuImpl &d = *m_impl;
    if (!d.helpMenu) {
        // Owned by the impl's unique_ptr, not by a Qt parent.
        d.helpMenu = std::make_unique<QMenu>();
        d.guideAction = FunctionMenuImpl::addEventAction(d.helpMenu.get(), Uihelper::OpenGuidePage, QAction::NoRole);
        d.faqAction = FunctionMenuImpl::addEventAction(d.helpMenu.get(), Uihelper::OpenFaqPage, QAction::NoRole);
        d.logFolderAction =
            FunctionMenuImpl::addEventAction(d.helpMenu.get(), Uihelper::OpenLogFolder, QAction::NoRole);
        // Its actions trigger on the help menu itself, so it needs its own connection.
        connect(d.helpMenu.get(), &QMenu::triggered, this, &FunctionMenu::onHelpTriggered);
        // Gives the new help entries their texts at once.
        retranslateUi();
    }
    return d.helpMenu.get();
}

void FunctionMenu::onTriggered(QAction *action)
{
    if (action == m_impl->quitAction) {
        // Closes the top-level window rather than quitting the application; without a parent
        // widget, Quit does nothing.
        if (QWidget *owner = parentWidget())
            owner->window()->close();
        return;
    }
    FunctionMenuImpl::sendEventOf(action);
}

void FunctionMenu::onHelpTriggered(QAction *action)
{
    FunctionMenuImpl::sendEventOf(action);
}

void FunctionMenu::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    // Passed on after the texts are updated, so the base class still sees every change event.
    QMenu::changeEvent(event);
}
