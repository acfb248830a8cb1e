/*
 * Both constructors end in the text constructor, which turns off the macOS focus rectangle and
 * sets a 12-point font through Uihelper.
 */
#include "widgets/tlineedit.h"

#include "widgets/uihelper.h"

TLineEdit::TLineEdit(QWidget *parent) : TLineEdit(QString(), parent)
{
}

TLineEdit::TLineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFontPointSize(12);
}

void TLineEdit::setFontPointSize(int pointSize)
{
    Uihelper::setFontPointSize(this, pointSize);
}
