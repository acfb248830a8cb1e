/*
 * Draws one line of text that, when wider than the widget, moves one pixel to the left on every
 * tick of a 33 ms timer. setText and resizeEvent compare the measured text width with the widget
 * width and either start the timer from offset zero or delete it. paintEvent draws at the current
 * offset while the timer runs and centred otherwise. clear only stops the timer and keeps it for
 * the next start.
 */
#include "widgets/marqueelabel.h"

#include <QPainter>
#include <QTimer>

#include <cstdlib>

class MarqueeLabel::MarqueeLabelImpl
{
public:
    explicit MarqueeLabelImpl(MarqueeLabel *owner) : q(owner) {}

    // Equal widths count as fitting, so a text exactly as wide as the label stays centred.
    bool textFits() const { return q->width() >= textWidth; }
    void startScrolling();
    void stopScrollingForGood();
    void onTimeout();

    MarqueeLabel *q;
    QString text;
    QTimer *timer = nullptr;
    int offset = 0;
    int textWidth = 0;
};

void MarqueeLabel::MarqueeLabelImpl::startScrolling()
{
    // Every start, including one from resizeEvent, begins again with the text at the label's left
    // edge.
    offset = 0;
    if (!timer) {
        timer = new QTimer(q);
        timer->setInterval(33);
        QObject::connect(timer, &QTimer::timeout, q, [this] { onTimeout(); });
    }
    timer->start();
}

void MarqueeLabel::MarqueeLabelImpl::stopScrollingForGood()
{
    delete timer;
    timer = nullptr;
    q->update();
}

void MarqueeLabel::MarqueeLabelImpl::onTimeout()
{
    --offset;
    // Once the text has scrolled a whole label width it comes in again from the right edge.
    if (std::abs(offset) > q->width())
        offset = q->width();
    // A hidden label keeps moving its offset but is not repainted.
    if (q->isVisible())
        q->update();
}

MarqueeLabel::MarqueeLabel(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<MarqueeLabelImpl>(this))
{
}

MarqueeLabel::~MarqueeLabel() = default;

QString MarqueeLabel::text() const
{
    return m_impl->text;
}

void MarqueeLabel::setText(const QString &text)
{
    m_impl->text = text;
    m_impl->textWidth = fontMetrics().horizontalAdvance(text);
    if (!m_impl->textFits())
        m_impl->startScrolling();
    else
        m_impl->stopScrollingForGood();
}

void MarqueeLabel::clear()
{
    m_impl->text.clear();
    m_impl->textWidth = 0;
    // The timer is stopped, not deleted, so isScrolling turns false and startScrolling can reuse
    // the same timer later.
    if (m_impl->timer && m_impl->timer->isActive())
        m_impl->timer->stop();
    update();
}

bool MarqueeLabel::isScrolling() const
{
    return m_impl->timer && m_impl->timer->isActive();
}

void MarqueeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isScrolling()) {
        // The rectangle starts at the offset, which is negative once scrolling has begun, and is
        // as wide as the text, so the text is not squeezed to the label's width.
        painter.drawText(QRect(m_impl->offset, 0, m_impl->textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_impl->text);
    } else {
        painter.drawText(rect(), Qt::AlignCenter, m_impl->text);
    }
}

void MarqueeLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A text set before the label got its final width is measured again against it, so the
    // timer still runs only while the text does not fit.
    if (m_impl->text.isEmpty())
        return;
    if (!m_impl->textFits() && !isScrolling())
        m_impl->startScrolling();
    else if (m_impl->textFits() && m_impl->timer)
        m_impl->stopScrollingForGood();
}
