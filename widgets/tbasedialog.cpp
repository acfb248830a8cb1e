/*
 * A frameless dialog frame with a rounded style-sheet border, a centred title, a close button at
 * the top left, a central widget for subclasses to fill and a row of text buttons built from a
 * list of texts. Each button carries an integer id in a dynamic property: 0 for the close button
 * and 1, 2 and so on for the text buttons in order. A click emits clicked(id) and then ends the
 * dialog with done(id). Pressing the left button on the dialog and moving drags the window, and a
 * parentless dialog is centred on the main window each time it is shown.
 */
#include "widgets/tbasedialog.h"

#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {
// The dynamic property holding a button's id; onButtonClicked reads it back from the sender.
const char *const kIdProperty = "id";
}

class TBaseDialog::TBaseDialogImpl
{
public:
    explicit TBaseDialogImpl(TBaseDialog *owner) : q(owner) {}

    // The title label is in no layout and is placed by hand, so this must run again whenever the
    // title's size or the dialog's width changes.
    void placeTitle();
    // Rounds each axis half away from zero, so press and move positions are whole pixels rounded
    // the same way and drag steps add up exactly.
    static QPoint roundedGlobalPos(const QMouseEvent *event);

    TBaseDialog *q;
    QList<TPushButton *> buttons;
    bool dragging = false;
    QPoint lastMousePos;
    TTextLabel *titleLabel = nullptr;
    TPushButton *closeButton = nullptr;
    QWidget *centralWidget = nullptr;
    QHBoxLayout *buttonLayout = nullptr;
    QStringList buttonTexts;
    QVBoxLayout *mainLayout = nullptr;
};

void TBaseDialog::TBaseDialogImpl::placeTitle()
{
    // For example, a 400 px wide dialog and a 100 px title put the title at x 150.
    titleLabel->move((q->width() - titleLabel->width()) / 2, Uihelper::scaledY(3));
}

QPoint TBaseDialog::TBaseDialogImpl::roundedGlobalPos(const QMouseEvent *event)
{
    const QPointF global = event->screenPos();
    return QPoint(Uihelper::roundHalfAway(global.x()), Uihelper::roundHalfAway(global.y()));
}

TBaseDialog::TBaseDialog(QWidget *parent) : QDialog(parent), m_impl(std::make_unique<TBaseDialogImpl>(this))
{
    setupUi();
    connectSlot();
}

TBaseDialog::~TBaseDialog() = default;

void TBaseDialog::setupUi()
{
    TBaseDialogImpl &d = *m_impl;
    // The Dialog type stays: with the frameless hint alone a dialog given a parent would turn
    // into a child widget drawn inside that parent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The translucent background keeps square window corners from showing outside the rounded
    // border.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(
        QStringLiteral("QDialog {   background-color: #FFFFFF;   border: 1px solid #AAAAAA;   border-radius: 8px;}"));

    d.titleLabel = new TTextLabel(this);
    d.titleLabel->setAlignment(Qt::AlignCenter);

    d.closeButton = new TPushButton(this);
    // Both sides use the horizontal scale, so the button stays square.
    d.closeButton->setFixedSize(Uihelper::scaledX(20), Uihelper::scaledX(20));
    d.closeButton->setImages(QStringLiteral(":/resources/images/close_1.png"));
    // Id 0 makes a close click end the dialog with done(0), which no text button returns.
    d.closeButton->setProperty(kIdProperty, 0);
    // Return presses the default (last) text button, not whichever button happens to have focus.
    d.closeButton->setAutoDefault(false);

    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(Uihelper::scaledX(10), Uihelper::scaledY(10), Uihelper::scaledX(10),
                               Uihelper::scaledY(2));
    topRow->addWidget(d.closeButton);
    topRow->addStretch();

    d.centralWidget = new QWidget(this);
    // The layout is installed on the dialog; the button row added later goes below the central
    // widget.
    d.mainLayout = new QVBoxLayout(this);
    d.mainLayout->setContentsMargins(0, 0, 0, Uihelper::scaledY(25));
    d.mainLayout->setSpacing(0);
    d.mainLayout->addLayout(topRow);
    d.mainLayout->addWidget(d.centralWidget);
}

void TBaseDialog::connectSlot()
{
    connect(m_impl->closeButton, &QPushButton::clicked, this, &TBaseDialog::onButtonClicked);
}

QWidget *TBaseDialog::centralWidget() const
{
    return m_impl->centralWidget;
}

QStringList &TBaseDialog::buttonTexts()
{
    return m_impl->buttonTexts;
}

QVBoxLayout *TBaseDialog::mainLayout()
{
    return m_impl->mainLayout;
}

void TBaseDialog::setTitle(const QString &title)
{
    m_impl->titleLabel->setText(title);
    m_impl->titleLabel->adjustSize();
    m_impl->placeTitle();
}

void TBaseDialog::setButtons(const QStringList &texts)
{
    m_impl->buttonTexts = texts;
    reLayoutButtons();
}

void TBaseDialog::setAutoDeleteOnClose(bool autoDelete)
{
    setAttribute(Qt::WA_DeleteOnClose, autoDelete);
}

void TBaseDialog::setDefaultButtonId(int id)
{
    const QList<TPushButton *> &buttons = m_impl->buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        // Ids count from 1, so button i has id i + 1; an id of 0 or above the button count leaves
        // every button Normal and none of them default.
        const bool primary = i == id - 1;
        buttons.at(i)->setButtonStyle(primary ? TPushButton::Primary : TPushButton::Normal);
        buttons.at(i)->setDefault(primary);
    }
}

void TBaseDialog::handleButtonClicked(int id)
{
    // clicked is emitted before done, so its receivers run while the dialog is still open.
    emit clicked(id);
    done(id);
}

void TBaseDialog::reLayoutButtons()
{
    TBaseDialogImpl &d = *m_impl;
    // The row may be rebuilt from inside a button's own clicked handler, so the old buttons
    // are retired now and deleted once that handler has returned.
    for (TPushButton *button : qAsConst(d.buttons)) {
        button->disconnect(this);
        button->hide();
        button->deleteLater();
    }
    d.buttons.clear();
    // Deleting the layout takes it out of mainLayout; the buttons are children of the dialog, not
    // of the layout, so it does not delete them.
    delete d.buttonLayout;

    d.buttonLayout = new QHBoxLayout;
    d.buttonLayout->setContentsMargins(0, 0, Uihelper::scaledX(25), 0);
    d.buttonLayout->setSpacing(Uihelper::scaledX(25));
    d.buttonLayout->addStretch();
    // Added last, the new row sits at the bottom of the dialog below the central widget.
    d.mainLayout->addLayout(d.buttonLayout);

    int id = 1;
    for (const QString &text : qAsConst(d.buttonTexts)) {
        auto *button = new TPushButton(text, TPushButton::Normal, this);
        button->setProperty(kIdProperty, id++);
        button->setAutoDefault(false);
        button->setFixedHeight(Uihelper::scaledY(26));
        button->setMinimumWidth(Uihelper::scaledX(110));
        d.buttonLayout->addWidget(button);
        d.buttons.append(button);
        connect(button, &QPushButton::clicked, this, &TBaseDialog::onButtonClicked);
    }
    // The last button becomes the default; with no texts the count is 0 and no button is default.
    setDefaultButtonId(d.buttons.size());
}

void TBaseDialog::onButtonClicked()
{
    // Called directly rather than from a signal, sender is null and nothing happens.
    if (const QObject *button = sender())
        handleButtonClicked(button->property(kIdProperty).toInt());
}

void TBaseDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_impl->dragging = true;
    m_impl->lastMousePos = TBaseDialogImpl::roundedGlobalPos(event);
}

void TBaseDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_impl->dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = TBaseDialogImpl::roundedGlobalPos(event);
    // For example, a press at (100, 100) and a move to (105, 98) shift the window by (5, -2).
    move(pos() + global - m_impl->lastMousePos);
    m_impl->lastMousePos = global;
}

void TBaseDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any mouse button ends the drag.
    m_impl->dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TBaseDialog::paintEvent(QPaintEvent *)
{
    // A QDialog subclass draws its style-sheet background and border only through PE_Widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void TBaseDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the title centred for the new width.
    m_impl->placeTitle();
}

void TBaseDialog::showEvent(QShowEvent *)
{
    // QDialog's own placement is skipped on purpose: a parentless dialog is centred on the
    // main window, any other keeps its position.
    if (parentWidget())
        return;
    // If the main window is not a widget, the dialog stays where it is.
    auto *window = qobject_cast<QWidget *>(Uihelper::getSingleton()->mainWindow());
    if (!window)
        return;
    // For example, an 800 by 600 window and a 400 by 200 dialog give (200, 200) in window
    // coordinates, which mapToGlobal turns into a screen position.
    const QPoint centred((window->width() - width()) / 2, (window->height() - height()) / 2);
    move(window->mapToGlobal(centred));
}
