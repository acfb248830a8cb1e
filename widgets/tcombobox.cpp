/*
 * Gives the combo box its look through one style sheet. The font size and the popup item height in
 * that sheet are scaled with Uihelper::scaledY. The point size is kept in the impl so updateStyle
 * can rebuild the sheet whenever it changes. The constructor builds the sheet before it installs
 * the QListView popup.
 */
#include "widgets/tcombobox.h"

#include "widgets/uihelper.h"

#include <QListView>

class TComboBox::TComboBoxImpl
{
public:
    // Starts at 12. updateStyle passes it through Uihelper::scaledY and writes the result as the
    // pixel font size.
    int fontPointSize = 12;
};

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent), m_impl(std::make_unique<TComboBoxImpl>())
{
    updateStyle();
    // The style sheet's item height only applies to a QListView popup.
    setView(new QListView(this));
}

TComboBox::~TComboBox() = default;

int TComboBox::fontPointSize() const
{
    return m_impl->fontPointSize;
}

void TComboBox::setFontPointSize(int pointSize)
{
    // An unchanged size returns early, so the style sheet is not rebuilt and re-applied.
    if (pointSize == m_impl->fontPointSize)
        return;
    m_impl->fontPointSize = pointSize;
    updateStyle();
}

void TComboBox::updateStyle()
{
    // arg() fills the lowest-numbered placeholder first, so %1 gets the scaled font size and %2
    // the scaled item height of 25. The font-size rule sits under the :editable selector, so only
    // editable boxes use it.
    setStyleSheet(QStringLiteral("QComboBox{border:1px solid #D7D7D7;}QComboBox:editable {    background: white;    "
                                 "font-size: %1px;}QComboBox::down-arrow{image:url(:/resources/images/"
                                 "drop-down-16.png);}QComboBox::drop-down{    width: 18px;    subcontrol-origin: "
                                 "padding;    subcontrol-position: top right;    border-left-width: 1px;    "
                                 "border-left-color: transparent;}QComboBox QAbstractItemView {outline: 0px;}"
                                 "QComboBox QAbstractItemView::item{height:%2px;}QComboBox "
                                 "QAbstractItemView::item:!selected{color: #000000;}QComboBox "
                                 "QAbstractItemView::item:selected:active{background-color: #F9F9F9;}QComboBox "
                                 "QAbstractItemView::item:selected{color: #000000;}")
                      .arg(Uihelper::scaledY(m_impl->fontPointSize))
                      .arg(Uihelper::scaledY(25)));
}
