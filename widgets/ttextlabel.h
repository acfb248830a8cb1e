#pragma once

#include <QLabel>

#include <memory>

// The application's text label: 12-point text in one colour ("#505050" unless set). Its text
// is plain: labels show file names, tag values and server answers, which must never be taken
// for markup (an image in it would make the label read a local file). A label of the
// program's own markup sets Qt::RichText itself.
class TTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TTextLabel(QWidget *parent = nullptr);
    TTextLabel(const QString &text, QWidget *parent = nullptr);
    ~TTextLabel() override;

    QColor textColor() const;
    void setTextColor(const QColor &color);
    void setBold(bool bold);
    void setFontPointSize(int pointSize);
    void updateStyleSheet();

private:
    class TTextLabelImpl;
    std::unique_ptr<TTextLabelImpl> m_impl;
};
