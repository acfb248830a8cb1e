/*
 * Builds the toolbar above the file list: the add and remove buttons, the group of batch commands
 * and the search field with its scope menu. Every button and action becomes a named command sent
 * through requested(command), which the owner dispatches. The search field sends searchStarted
 * with its trimmed text and the column chosen in the scope menu. setupUi creates the widgets,
 * retranslateUi sets their texts and tooltips, and connectSlot wires them, in that order.
 */
#include "ui/tagfileareatoolbar.h"

#include "ui/buttonmix.h"
#include "ui/shortcutkeys.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

const QString kCheckMarkIcon = QStringLiteral(":/resources/images/gou_20.png");

// The scope entries in menu order and the table column each one searches.
constexpr std::array<int, 5> kScopeColumns = {-1, 1, 2, 3, 4};

} // namespace

class TagFileAreaToolbar::TagFileAreaToolbarImpl
{
public:
    TPushButton *addButton = nullptr;
    TPushButton *removeButton = nullptr;
    ButtonMix *buttonMix = nullptr;
    TMixEdit *searchEdit = nullptr;
    QMenu *scopeMenu = nullptr;
    // One action per scope entry, in the order of kScopeColumns; an action's position is how its
    // column is found.
    std::array<QAction *, kScopeColumns.size()> scopeActions{};
    // The entry that carries the check mark; its icon is cleared when another entry is chosen.
    QAction *currentScopeAction = nullptr;
    QShortcut *findShortcut = nullptr;
    // Starts at -1, matching the first entry ("All"), which setupUi checks.
    int filterColumn = -1;
};

TagFileAreaToolbar::TagFileAreaToolbar(QWidget *parent)
    : QWidget(parent), m_impl(std::make_unique<TagFileAreaToolbarImpl>())
{
    // retranslateUi and connectSlot both use the widgets made here, so this call must come first.
    setupUi();
    retranslateUi();
    connectSlot();
}

TagFileAreaToolbar::~TagFileAreaToolbar() = default;

void TagFileAreaToolbar::setupUi()
{
    TagFileAreaToolbarImpl &d = *m_impl;
    setFocusPolicy(Qt::ClickFocus);
    // The buttons are square at this size; the batch group and the search field are 2 pixels
    // taller.
    const int h = Uihelper::scaledY(28);

    d.addButton = new TPushButton(this);
    d.addButton->setFixedSize(h, h);
    d.addButton->setImages(QStringLiteral(":/resources/images/add.png"), QStringLiteral(":/resources/images/add_hover.png"),
                           QStringLiteral(":/resources/images/add.png"), QString());
    d.removeButton = new TPushButton(this);
    d.removeButton->setFixedSize(h, h);
    d.removeButton->setImages(QStringLiteral(":/resources/images/delete.png"),
                              QStringLiteral(":/resources/images/delete_hover.png"),
                              QStringLiteral(":/resources/images/delete.png"), QString());

    d.buttonMix = new ButtonMix(this);
    d.buttonMix->setFixedHeight(h + 2);

    d.searchEdit = new TMixEdit(TMixEdit::Search, this);
    d.searchEdit->setFixedHeight(h + 2);
    d.searchEdit->setMinimumWidth(Uihelper::scaledX(75));

    d.scopeMenu = new QMenu(d.searchEdit);
    d.scopeMenu->setMinimumWidth(Uihelper::scaledX(110));
    for (QAction *&action : d.scopeActions) {
        // Owned by the menu, which the search field owns.
        action = new QAction(d.scopeMenu);
        d.scopeMenu->addAction(action);
    }
    d.searchEdit->setMenu(d.scopeMenu);
    // Ctrl+F reaches the search field from anywhere in the window.
    d.findShortcut = new QShortcut(QKeySequence::Find, this);
    // The first entry is checked at start so the menu agrees with filterColumn's initial -1.
    d.currentScopeAction = d.scopeActions.front();
    d.currentScopeAction->setIcon(QIcon(kCheckMarkIcon));

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    const int gap = Uihelper::scaledX(8);
    layout->addWidget(d.addButton);
    layout->addSpacing(gap);
    layout->addWidget(d.removeButton);
    layout->addSpacing(gap);
    layout->addWidget(d.buttonMix);
    layout->addSpacing(gap);
    layout->addWidget(d.searchEdit);
}

void TagFileAreaToolbar::retranslateUi()
{
    TagFileAreaToolbarImpl &d = *m_impl;
    const std::array<QString, kScopeColumns.size()> scopeTexts = {tr("All"), tr("File Name"), tr("Title"),
                                                                  tr("Artist"), tr("Album")};
    for (size_t i = 0; i < scopeTexts.size(); ++i)
        d.scopeActions.at(i)->setText(scopeTexts.at(i));
    // Native text gives the shortcut in the platform's own spelling of the modifier keys.
    const auto keys = [](const QKeySequence &sequence) { return sequence.toString(QKeySequence::NativeText); };
    d.addButton->setToolTip(tr("Add files (%1)").arg(keys(QKeySequence(Qt::CTRL | Qt::Key_O))));
    d.removeButton->setToolTip(tr("Remove the selected files from the list (%1)").arg(keys(QKeySequence::Delete)));
    TPushButton *saveAll = d.buttonMix->saveAllButton();
    // Set again with every text: a button's text replaces its shortcut with the text's mnemonic.
    saveAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // The tooltip reads the shortcut back, so it shows the one just set.
    saveAll->setToolTip(tr("Save the changes to all files (%1)").arg(keys(saveAll->shortcut())));
    d.searchEdit->setToolTip(tr("Search (%1)").arg(keys(d.findShortcut->key())));
}

void TagFileAreaToolbar::connectSlot()
{
    TagFileAreaToolbarImpl &d = *m_impl;
    // Each connection captures its own copy of command and emits it unchanged, so the receiver
    // only compares strings.
    const auto sends = [this](auto *sender, auto signal, const QString &command) {
        connect(sender, signal, this, [this, command] { emit requested(command); });
    };
    sends(d.addButton, &QPushButton::clicked, QStringLiteral("Add"));
    sends(d.removeButton, &QPushButton::clicked, QStringLiteral("Remove"));
    sends(d.buttonMix->saveAllButton(), &QPushButton::clicked, QStringLiteral("SaveAll"));
    sends(d.buttonMix->undoAllButton(), &QPushButton::clicked, QStringLiteral("UndoAll"));
    sends(d.buttonMix->duplicateButton(), &QPushButton::clicked, QStringLiteral("Duplicate"));
    sends(d.buttonMix->namedByTagsAction(), &QAction::triggered, QStringLiteral("NamedByTags"));
    sends(d.buttonMix->clearAllTagsAction(), &QAction::triggered, QStringLiteral("ClearAllTags"));
    sends(d.buttonMix->manageByTagsAction(), &QAction::triggered, QStringLiteral("ManageTags"));

    connect(d.findShortcut, &QShortcut::activated, this, [this] {
        // The shortcut acts on the line edit inside the search field; if none is found, it does
        // nothing.
        if (auto *line = m_impl->searchEdit->findChild<QLineEdit *>()) {
            line->setFocus(Qt::ShortcutFocusReason);
            line->selectAll();
        }
    });
    connect(d.scopeMenu, &QMenu::triggered, this, &TagFileAreaToolbar::onScopeTriggered);
    connect(d.searchEdit, &TMixEdit::searchStarted, this,
            [this] { emit searchStarted(m_impl->searchEdit->text().trimmed(), m_impl->filterColumn); });
}

int TagFileAreaToolbar::filterColumn() const
{
    return m_impl->filterColumn;
}

void TagFileAreaToolbar::onScopeTriggered(QAction *action)
{
    TagFileAreaToolbarImpl &d = *m_impl;
    // Any action that is not a scope entry leaves the scope and the check mark as they are.
    const auto found = std::find(d.scopeActions.cbegin(), d.scopeActions.cend(), action);
    if (found == d.scopeActions.cend())
        return;
    d.currentScopeAction->setIcon(QIcon());
    action->setIcon(QIcon(kCheckMarkIcon));
    d.currentScopeAction = action;
    // Takes effect with the next change of the search text.
    d.filterColumn = kScopeColumns.at(static_cast<size_t>(found - d.scopeActions.cbegin()));
}

void TagFileAreaToolbar::keyPressEvent(QKeyEvent *event)
{
    // Keys that ShortcutKeys does not take go to the default handling, which passes them on to the
    // parent.
    if (!ShortcutKeys::handle(event))
        QWidget::keyPressEvent(event);
}

void TagFileAreaToolbar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The light fill with a darker one-pixel line on the bottom row sets the toolbar apart from
    // the table below.
    painter.fillRect(rect(), QColor(243, 243, 243));
    painter.setPen(QColor(215, 215, 215));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
