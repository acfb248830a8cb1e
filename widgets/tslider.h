#pragma once

#include <QSlider>

// A horizontal slider that reports the value under the mouse while hovering and jumps straight
// to a position clicked in the groove (the player's seek bar).
class TSlider : public QSlider
{
    Q_OBJECT

public:
    explicit TSlider(QWidget *parent = nullptr);

    // The slider value at a pixel position along the groove.
    int pixelPosToRangeValue(int pos) const;

signals:
    void mouseEntered();
    void MouseLeaved();
    // Every mouse move over the slider: pos is the mouse x, value the slider value there.
    void mouseHover(int pos, int value);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
