/*
 * Builds the content of a fixed-size message dialog on TBaseDialog's central widget. The content
 * is a word-wrapped message label, plus either an icon or a progress counter and bar, chosen once
 * from the type in setupUi. setMessage sets the text, then fitMessage grows the label and the
 * dialog downward by as many pixels as the wrapped text needs, and moves the progress widgets down
 * by the same amount. ask creates a self-deleting box, fills it and returns the result of its
 * modal exec().
 */
#include "widgets/tmessagebox.h"

#include "widgets/timagelabel.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QProgressBar>

class TMessageBox::TMessageBoxImpl
{
public:
    TMessageBoxImpl(TMessageBox *owner, DialogType t) : q(owner), type(t) {}

    // Grows the message label, and the box with it, until the wrapped message fits; never
    // below the design size.
    void fitMessage();

    TMessageBox *q;
    DialogType type;
    // The label's design geometry from setupUi. fitMessage always grows from this rect, not from
    // the current size, so a shorter message lets a non-progress box shrink back.
    QRect messageGeometry;
    // The extra height applied last time. For Progress it acts as a floor that never decreases.
    int grownBy = 0;
    TImageLabel *iconLabel = nullptr;
    TTextLabel *messageLabel = nullptr;
    TTextLabel *progressTextLabel = nullptr;
    QProgressBar *progressBar = nullptr;
};

namespace {
// A geometry in design pixels, scaled by the dpi rates.
QRect scaledRect(int x, int y, int width, int height)
{
    return QRect(Uihelper::scaledX(x), Uihelper::scaledY(y), Uihelper::scaledX(width), Uihelper::scaledY(height));
}
} // namespace

void TMessageBox::TMessageBoxImpl::fitMessage()
{
    const int needed = messageLabel->heightForWidth(messageGeometry.width());
    // Example: a progress label of scaled height 30 whose text wraps to 48 pixels gives extra =
    // 18. The label becomes 48 high, the counter and bar move 18 down, and the box becomes
    // scaledY(180) + 18 high.
    int extra = qMax(0, needed - messageGeometry.height());
    // A progress box names file after file: once grown it keeps its height, rather than jump
    // with every name.
    if (type == Progress)
        extra = qMax(extra, grownBy);
    grownBy = extra;
    messageLabel->setGeometry(messageGeometry.adjusted(0, 0, 0, extra));
    if (progressBar) {
        // The counter was placed at the message's design top, so adding extra keeps it level with
        // the end of the grown area.
        progressTextLabel->move(progressTextLabel->x(), messageGeometry.y() + extra);
        progressBar->move(progressBar->x(), Uihelper::scaledY(60) + extra);
    }
    // The same base size as setupUi plus the growth. A fixed size also stops the user from
    // resizing the box.
    q->setFixedSize(Uihelper::scaledX(560), Uihelper::scaledY(180) + extra);
}

TMessageBox::TMessageBox(DialogType type, QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<TMessageBoxImpl>(this, type))
{
    setupUi();
}

TMessageBox::~TMessageBox() = default;

void TMessageBox::setupUi()
{
    TMessageBoxImpl &d = *m_impl;
    setFixedSize(Uihelper::scaledX(560), Uihelper::scaledY(180));
    QWidget *central = centralWidget();
    d.messageLabel = new TTextLabel(central);
    d.messageLabel->setWordWrap(true);

    // Progress returns early, so it never gets an icon and its message label is wider (400) than
    // in the other types.
    if (d.type == Progress) {
        // The counter's column is wide enough for "20000/20000".
        d.messageGeometry = scaledRect(30, 25, 400, 30);
        d.messageLabel->setGeometry(d.messageGeometry);
        d.progressTextLabel = new TTextLabel(central);
        d.progressTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        d.progressTextLabel->setGeometry(scaledRect(440, 25, 90, 30));
        d.progressBar = new QProgressBar(central);
        // The bar keeps its 8-pixel height on every screen.
        d.progressBar->setGeometry(Uihelper::scaledX(30), Uihelper::scaledY(60), Uihelper::scaledX(500), 8);
        d.progressBar->setTextVisible(false);
        d.progressBar->setStyleSheet(QStringLiteral("QProgressBar {   background-color: #D3D3D3;   border-radius: "
                                                    "4px;}QProgressBar::chunk {   background-color: #32A770;}"));
        return;
    }

    d.messageGeometry = scaledRect(140, 35, 350, 50);
    d.messageLabel->setGeometry(d.messageGeometry);
    // Plain gets no icon, so its message still starts at x 140 and the icon's space stays empty.
    if (d.type == Warning || d.type == Information) {
        d.iconLabel = new TImageLabel(central);
        d.iconLabel->setGeometry(scaledRect(70, 30, 60, 60));
        d.iconLabel->setImage(d.type == Warning ? QStringLiteral(":/resources/images/info.png")
                                                : QStringLiteral(":/resources/images/success-icon.png"));
    }
}

TMessageBox::DialogType TMessageBox::type() const
{
    return m_impl->type;
}

void TMessageBox::setMessage(const QString &message)
{
    m_impl->messageLabel->setText(message);
    m_impl->fitMessage();
}

void TMessageBox::setProgressRange(int minimum, int maximum)
{
    // progressBar and progressTextLabel stay null for every type except Progress, so these setters
    // do nothing there.
    if (m_impl->progressBar)
        m_impl->progressBar->setRange(minimum, maximum);
}

void TMessageBox::setProgressValue(int value)
{
    if (m_impl->progressBar)
        m_impl->progressBar->setValue(value);
}

void TMessageBox::setProgressText(const QString &text)
{
    if (m_impl->progressTextLabel)
        m_impl->progressTextLabel->setText(text);
}

int TMessageBox::warn(const QString &title, const QString &message, QStringList buttons)
{
    return ask(Warning, title, message, buttons);
}

int TMessageBox::information(const QString &title, const QString &message, QStringList buttons)
{
    return ask(Information, title, message, buttons);
}

int TMessageBox::ask(DialogType type, const QString &title, const QString &message, const QStringList &buttons)
{
    // Deletes itself when exec() returns.
    auto *box = new TMessageBox(type);
    box->setAutoDeleteOnClose(true);
    box->setTitle(title);
    box->setMessage(message);
    // The buttons are set after the message, so fitMessage has already fixed the box height by
    // this point.
    box->setButtons(buttons);
    // exec() blocks until a button or Escape ends the dialog. The box is auto-deleted after it
    // closes, so nothing touches it once exec returns.
    return box->exec();
}
