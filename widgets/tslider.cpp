/*
 * Turns mouse positions on the slider into slider values. Hovering emits the mouse x together with
 * the value under it. A left press in the groove, away from the handle, jumps straight to that
 * point. pixelPosToRangeValue maps a pixel along the groove through the style's groove and handle
 * rectangles, while mouseMoveEvent uses the widget width and the style's slider length. Each
 * handler passes the event on to QSlider, except the groove press, which is handled here entirely.
 */
#include "widgets/tslider.h"

#include "widgets/uihelper.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

TSlider::TSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Mouse tracking delivers mouseMoveEvent without a button held, so mouseHover reports plain
    // hovering.
    setMouseTracking(true);
}

int TSlider::pixelPosToRangeValue(int pos) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    int sliderMin;
    int sliderMax;
    if (orientation() == Qt::Horizontal) {
        sliderMin = groove.x();
        // The handle's leading edge stops one handle length before the groove's end, and +1
        // accounts for QRect's inclusive right(). Example: a groove over x 0..199 with a 20-pixel
        // handle gives positions 0 to 180.
        sliderMax = groove.right() - handle.width() + 1;
    } else {
        sliderMin = groove.y();
        sliderMax = groove.bottom() - handle.height() + 1;
    }
    // opt.upsideDown carries the slider's inverted appearance, so a reversed slider maps positions
    // the other way.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - sliderMin, sliderMax - sliderMin,
                                           opt.upsideDown);
}

void TSlider::enterEvent(QEvent *event)
{
    emit mouseEntered();
    QSlider::enterEvent(event);
}

void TSlider::leaveEvent(QEvent *event)
{
    emit MouseLeaved();
    QSlider::leaveEvent(event);
}

void TSlider::mouseMoveEvent(QMouseEvent *event)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const int length = style()->pixelMetric(QStyle::PM_SliderLength, &opt, this);
    const int x = Uihelper::roundHalfAway(event->localPos().x());
    // Shifting x back by (length - 1) / 2 treats the mouse as the handle's centre over a span of
    // width() - length + 1. Example: width 200 and length 21 give offset 10 and span 180, so x 10
    // is the minimum and x 190 the maximum.
    const int value =
        QStyle::sliderValueFromPosition(minimum(), maximum(), x - (length - 1) / 2, width() - length + 1, false);
    emit mouseHover(x, value);
    QSlider::mouseMoveEvent(event);
}

void TSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (handle.contains(event->pos())) {
        // On the handle the ordinary dragging applies.
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int mouse = Uihelper::roundHalfAway(horizontal ? event->localPos().x() : event->localPos().y());
    const int centreFromEdge = horizontal ? handle.center().x() - handle.x() : handle.center().y() - handle.y();
    // centreFromEdge is subtracted so that the click point becomes the handle's centre rather than
    // its leading edge.
    const int position = pixelPosToRangeValue(mouse - centreFromEdge);
    setSliderPosition(position);
    triggerAction(SliderMove);
    // No repeat action, so holding the press does not keep stepping toward the mouse.
    setRepeatAction(SliderNoAction, 500, 50);
    // Both signals are emitted here, in this order, because the base press handler is not called
    // for a groove press.
    emit sliderMoved(position);
    emit sliderPressed();
}
