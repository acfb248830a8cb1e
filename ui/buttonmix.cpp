/*
 * Builds a compact horizontal group of three push buttons and a More tool button whose menu holds
 * three actions, all with empty text until retranslateUi names them. The widget only lays out and
 * styles these controls; callers reach them through the accessors and connect their own handlers.
 * The buttons draw no frame of their own. Instead, paintEvent draws one rounded border around the
 * whole group, inside the one-pixel layout margin.
 */
#include "ui/buttonmix.h"

#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// Design width in unscaled pixels. It is scaled when applied and raised further when a button's
// text needs more room.
const int kButtonMinimumWidth = 75;

} // namespace

class ButtonMix::ButtonMixImpl
{
public:
    explicit ButtonMixImpl(ButtonMix *owner) : q(owner) {}

    TPushButton *makeButton();

    ButtonMix *q;
    TPushButton *saveAllButton = nullptr;
    TPushButton *undoAllButton = nullptr;
    TPushButton *duplicateButton = nullptr;
    QToolButton *moreButton = nullptr;
    QMenu *moreMenu = nullptr;
    QAction *namedByTagsAction = nullptr;
    QAction *clearAllTagsAction = nullptr;
    QAction *manageByTagsAction = nullptr;
};

TPushButton *ButtonMix::ButtonMixImpl::makeButton()
{
    // Parented to the group widget, which deletes it; q must already be set, as it is by the
    // constructor.
    auto *button = new TPushButton(TPushButton::Normal, q);
    button->setMinimumWidth(Uihelper::scaledX(kButtonMinimumWidth));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setBackgroundColor(QStringLiteral("#FFFFFF"), QStringLiteral("#F9F9F9"), QStringLiteral("#D4D4D4"));
    // The frame around the group is painted once by the group; the buttons draw none.
    button->setBorderColor(QStringLiteral("#00000000"), QStringLiteral("#00000000"), QStringLiteral("#00000000"));
    button->setRoundedCorner(3);
    return button;
}

ButtonMix::ButtonMix(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<ButtonMixImpl>(this))
{
    setupUi();
    retranslateUi();
}

ButtonMix::~ButtonMix() = default;

void ButtonMix::setupUi()
{
    ButtonMixImpl &d = *m_impl;
    d.saveAllButton = d.makeButton();
    d.undoAllButton = d.makeButton();
    d.duplicateButton = d.makeButton();

    // A tool button rather than a TPushButton, so it can carry a menu and an arrow icon beside its
    // text.
    d.moreButton = new QToolButton(this);
    d.moreButton->setMinimumWidth(Uihelper::scaledX(kButtonMinimumWidth));
    d.moreButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d.moreButton->setIcon(QIcon(QStringLiteral(":/resources/images/drop-down-32.png")));
    d.moreButton->setIconSize(QSize(Uihelper::scaledX(14), Uihelper::scaledY(14)));
    d.moreButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the arrow to the right of the text.
    d.moreButton->setLayoutDirection(Qt::RightToLeft);
    Uihelper::setFontPointSize(d.moreButton, 12);
    // The style sheet hides the built-in menu indicator, since the drop-down icon already shows an
    // arrow.
    d.moreButton->setStyleSheet(QStringLiteral(
        "QToolButton {   background: #FFFFFF;   border: 1px solid transparent;   border-radius: 3px;   "
        "padding-left: 20px;   color: #333333;}QToolButton::hover {   background: #F9F9F9;}QToolButton::pressed "
        "{   background: #D4D4D4;}QToolButton::menu-indicator {   image: none;}"));

    d.moreMenu = new QMenu(this);
    d.namedByTagsAction = d.moreMenu->addAction(QString());
    d.clearAllTagsAction = d.moreMenu->addAction(QString());
    d.manageByTagsAction = d.moreMenu->addAction(QString());
    d.moreButton->setMenu(d.moreMenu);
    // InstantPopup opens the menu on press; the button has no action of its own to trigger.
    d.moreButton->setPopupMode(QToolButton::InstantPopup);

    auto *layout = new QHBoxLayout(this);
    const int marginX = Uihelper::scaledX(1);
    const int marginY = Uihelper::scaledY(1);
    // The one-pixel margin keeps the buttons inside the border that paintEvent draws.
    layout->setContentsMargins(marginX, marginY, marginX, marginY);
    layout->setSpacing(0);
    layout->addWidget(d.saveAllButton);
    layout->addWidget(d.undoAllButton);
    layout->addWidget(d.duplicateButton);
    layout->addWidget(d.moreButton);
}

void ButtonMix::retranslateUi()
{
    ButtonMixImpl &d = *m_impl;
    d.saveAllButton->setText(tr("Save All"));
    d.undoAllButton->setText(tr("Undo All"));
    d.duplicateButton->setText(tr("Duplicate"));
    // At least the design width, wider where the font (or a translation) needs it: Linux
    // fallback fonts are wider than the one the sizes were drawn for.
    for (TPushButton *button : {d.saveAllButton, d.undoAllButton, d.duplicateButton}) {
        // The needed width is the text width plus a scaled padding of 16. At a scale of 1, a
        // caption 64 pixels wide needs 80, which beats the 75 minimum, while a 40-pixel caption
        // keeps 75.
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text()) + Uihelper::scaledX(16);
        button->setMinimumWidth(qMax(Uihelper::scaledX(kButtonMinimumWidth), textWidth));
    }
    d.moreButton->setText(tr("More"));
    d.namedByTagsAction->setText(tr("File Named by Tags"));
    d.clearAllTagsAction->setText(tr("Clear All Tags"));
    d.manageByTagsAction->setText(tr("Manage by Tags"));
}

TPushButton *ButtonMix::saveAllButton() const
{
    return m_impl->saveAllButton;
}

TPushButton *ButtonMix::undoAllButton() const
{
    return m_impl->undoAllButton;
}

TPushButton *ButtonMix::duplicateButton() const
{
    return m_impl->duplicateButton;
}

QToolButton *ButtonMix::moreButton() const
{
    return m_impl->moreButton;
}

QMenu *ButtonMix::moreMenu() const
{
    return m_impl->moreMenu;
}

QAction *ButtonMix::namedByTagsAction() const
{
    return m_impl->namedByTagsAction;
}

QAction *ButtonMix::clearAllTagsAction() const
{
    return m_impl->clearAllTagsAction;
}

QAction *ButtonMix::manageByTagsAction() const
{
    return m_impl->manageByTagsAction;
}

void ButtonMix::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(QStringLiteral("#D7D7D7")));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by one pixel on each side to match the layout margin. For a widget
    // 300 by 32, it runs from (1,1) to (299,31).
    painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 3, 3);
}
