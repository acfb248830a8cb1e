/*
 * Paints a stored pixmap, either stretched over the widget rect or centred at its own size. A
 * border rectangle, inset by the border width, is then stroked on top. Each setter stores its
 * value in the impl and calls update(), so all drawing happens in paintEvent.
 */
#include "widgets/timagelabel.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

class TImageLabel::TImageLabelImpl
{
public:
    QPixmap pixmap;
    bool autoFill = false;
    double borderWidth = 0;
    QColor borderColor;
};

TImageLabel::TImageLabel(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TImageLabelImpl>())
{
}

TImageLabel::~TImageLabel() = default;

QPixmap TImageLabel::pixmap() const
{
    return m_impl->pixmap;
}

void TImageLabel::setImage(const QImage &image)
{
    // The pixmap is reset first, so a null image empties the label instead of keeping the previous
    // picture.
    m_impl->pixmap = QPixmap();
    if (!image.isNull())
        m_impl->pixmap = QPixmap::fromImage(image);
    update();
}

void TImageLabel::setImage(const QString &path)
{
    setImage(QImage(path));
}

void TImageLabel::clear()
{
    m_impl->pixmap = QPixmap();
    update();
}

void TImageLabel::setAutoFill(bool autoFill)
{
    m_impl->autoFill = autoFill;
    update();
}

void TImageLabel::setBorder(double width, const QColor &color)
{
    m_impl->borderWidth = width;
    m_impl->borderColor = color;
    update();
}

void TImageLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPixmap &pixmap = m_impl->pixmap;
    if (!pixmap.isNull()) {
        if (m_impl->autoFill) {
            painter.drawPixmap(rect(), pixmap);
        } else {
            // Halves rounded down, also for a picture larger than the widget.
            const auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
            // Example: a 100-wide widget with a 105-wide picture gives half(-5) = -((1 + 5) / 2) =
            // -3. The picture starts 3 pixels left of the edge; plain -5 / 2 would give -2.
            painter.drawPixmap(half(width() - pixmap.width()), half(height() - pixmap.height()), pixmap);
        }
    }
    const double w = m_impl->borderWidth;
    if (w > 0) {
        painter.setPen(QPen(m_impl->borderColor, w, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is inset by w on every side, so a 100x50 widget with w = 2 gives (2, 2,
        // 96, 46). A fractional width is truncated by int() for the geometry but keeps its full
        // value in the pen.
        painter.drawRect(QRect(int(w), int(w), int(width() - 2 * w), int(height() - 2 * w)));
    }
}
