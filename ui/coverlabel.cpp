/*
 * Shows a cover picture with a small add-cover button laid over it. The button is created in the
 * constructor and handed out through addCoverButton for others to connect. Every resize moves the
 * button back to the bottom-right corner.
 */
#include "ui/coverlabel.h"

#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

#include <QResizeEvent>

class CoverLabel::CoverLabelImpl
{
public:
    TPushButton *addCoverButton = nullptr;
};

CoverLabel::CoverLabel(QWidget *parent) : TImageLabel(parent), m_impl(std::make_unique<CoverLabelImpl>())
{
    auto *button = new TPushButton(this);
    button->setFixedSize(Uihelper::scaledX(20), Uihelper::scaledX(20));
    button->setImages(QStringLiteral(":/resources/images/add-cover.png"),
                      QStringLiteral(":/resources/images/add-cover-hover.png"),
                      QStringLiteral(":/resources/images/add-cover.png"), QStringLiteral(":/resources/images/add_grey.png"));
    m_impl->addCoverButton = button;
}

CoverLabel::~CoverLabel() = default;

TPushButton *CoverLabel::addCoverButton() const
{
    return m_impl->addCoverButton;
}

void CoverLabel::resizeEvent(QResizeEvent *event)
{
    TImageLabel::resizeEvent(event);
    TPushButton *button = m_impl->addCoverButton;
    // Keeps a scaled 5-pixel gap from the right and bottom. Example at scale 1: a 200×200 label
    // and a 20×20 button put the button at (175, 175).
    button->move(width() - button->width() - Uihelper::scaledX(5), height() - button->height() - Uihelper::scaledY(5));
}
