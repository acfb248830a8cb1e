#pragma once

#include <QWidget>

#include <memory>

// Shows one picture, either unscaled and centred or stretched over the whole widget, with an
// optional border drawn on top.
class TImageLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TImageLabel(QWidget *parent = nullptr);
    ~TImageLabel() override;

    QPixmap pixmap() const;
    // A null image leaves the label empty.
    void setImage(const QImage &image);
    void setImage(const QString &path);
    void clear();
    // When on, the picture is stretched over the whole widget.
    void setAutoFill(bool autoFill);
    // A width of 0 draws no border.
    void setBorder(double width, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class TImageLabelImpl;
    std::unique_ptr<TImageLabelImpl> m_impl;
};
