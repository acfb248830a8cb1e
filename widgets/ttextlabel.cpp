/*
 * Keeps the label's text colour in TTextLabelImpl and writes it into the label's style sheet on
 * every change. Font size and weight go through Uihelper and do not use the sheet.
 */
#include "widgets/ttextlabel.h"

#include "widgets/uihelper.h"

class TTextLabel::TTextLabelImpl
{
public:
    QColor textColor{QStringLiteral("#505050")};
};

TTextLabel::TTextLabel(QWidget *parent) : TTextLabel(QString(), parent)
{
}

TTextLabel::TTextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent), m_impl(std::make_unique<TTextLabelImpl>())
{
    setTextFormat(Qt::PlainText);
    // 12 design pixels, scaled by the dpi rate.
    setFontPointSize(12);
    updateStyleSheet();
}

TTextLabel::~TTextLabel() = default;

QColor TTextLabel::textColor() const
{
    return m_impl->textColor;
}

void TTextLabel::setTextColor(const QColor &color)
{
    m_impl->textColor = color;
    updateStyleSheet();
}

void TTextLabel::setBold(bool bold)
{
    Uihelper::setFontBold(this, bold);
}

void TTextLabel::setFontPointSize(int pointSize)
{
    Uihelper::setFontPointSize(this, pointSize);
}

void TTextLabel::updateStyleSheet()
{
    const QColor &c = m_impl->textColor;
    // Only red, green and blue reach the sheet, so any alpha is dropped. The call also replaces
    // any sheet set on the label from outside.
    setStyleSheet(QStringLiteral("QLabel {  color: rgb(%1,%2,%3);}").arg(c.red()).arg(c.green()).arg(c.blue()));
}
