#pragma once

#include <QWidget>

#include <memory>

// A one-line label whose text scrolls from right to left when it is wider than the label;
// a text that fits is shown centred and costs no timer.
class MarqueeLabel : public QWidget
{
    Q_OBJECT

public:
    explicit MarqueeLabel(QWidget *parent = nullptr);
    ~MarqueeLabel() override;

    QString text() const;
    void setText(const QString &text);
    void clear();
    // True while the text scrolls.
    bool isScrolling() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class MarqueeLabelImpl;
    std::unique_ptr<MarqueeLabelImpl> m_impl;
};
