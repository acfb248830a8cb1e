/*
 * Styles a push button entirely through a generated style sheet. The impl keeps three colour lists
 * (border, background and text), each indexed by the normal, hover and pressed state, plus a
 * corner radius, and applyColourStyle writes them all into one sheet. rebuild resets the radius
 * and the lists to the Normal or Primary palette, so a style change discards custom colours set
 * before it. Each colour setter fills one list and rewrites the sheet. setImages replaces the
 * whole sheet with image rules, which a later colour or radius call overwrites again.
 */
#include "widgets/tpushbutton.h"

#include "widgets/uihelper.h"

#include <QStringList>

namespace {
// Indexes into each three-entry colour list.
enum ColourState { NormalState = 0, HoverState = 1, PressedState = 2 };

QStringList colours(const char *normal, const char *hover, const char *pressed)
{
    return QStringList{QString::fromLatin1(normal), QString::fromLatin1(hover), QString::fromLatin1(pressed)};
}
} // namespace

class TPushButton::TPushButtonImpl
{
public:
    explicit TPushButtonImpl(TPushButton *owner) : q(owner) {}

    void rebuild();
    void applyColourStyle();
    static void assignColours(QStringList &colours, const QString &normal, const QString &hover,
                              const QString &pressed);

    TPushButton *q;
    ButtonStyle style = Normal;
    int radius = 5;
    QStringList borderColours;
    QStringList backgroundColours;
    QStringList textColours;
};

void TPushButton::TPushButtonImpl::rebuild()
{
    // A style change also resets a custom corner radius to 5.
    radius = 5;
    if (style == Primary) {
        borderColours = colours("#F59A23", "#F59A23", "#F59A23");
        backgroundColours = colours("#F59A23", "#FFA944", "#F59A23");
        textColours = colours("#FFFFFF", "#FFFFFF", "#FFFFFF");
    } else {
        borderColours = colours("#AAAAAA", "#32A770", "#32A770");
        backgroundColours = colours("#FFFFFF", "#FFFFFF", "#FFFFFF");
        textColours = colours("#333333", "#333333", "#333333");
    }
    applyColourStyle();
    // The font is reset to 12 points as well, so a point size set before setButtonStyle is lost.
    Uihelper::setFontPointSize(q, 12);
}

void TPushButton::TPushButtonImpl::applyColourStyle()
{
    // A checked button looks pressed, so the pressed colours fill both of the last two rules.
    QString sheet = QStringLiteral("QPushButton {  border-radius: %1px;  border: 1px solid %2;  background-color: %3;  "
                                   "color: %4;  outline: none;}QPushButton:hover {  border: 1px solid %5;  "
                                   "background-color: %6;  color: %7;}QPushButton:pressed {  border: 1px solid %8;  "
                                   "background-color: %9;  color: %10;}QPushButton:checked {  border: 1px solid %11;  "
                                   "background-color: %12;  color: %13;}")
                        .arg(radius);
    // Each pass fills the three lowest remaining placeholders, after the radius has taken %1.
    // Normal fills %2 to %4 and hover %5 to %7. Pressed fills %8 to %10 and then %11 to %13, so
    // checked looks pressed.
    for (int state : {NormalState, HoverState, PressedState, PressedState})
        sheet = sheet.arg(borderColours.at(state)).arg(backgroundColours.at(state)).arg(textColours.at(state));
    q->setStyleSheet(sheet);
}

void TPushButton::TPushButtonImpl::assignColours(QStringList &colours, const QString &normal, const QString &hover,
                                                 const QString &pressed)
{
    colours[NormalState] = normal;
    // An empty hover falls back to normal, and an empty pressed falls back to the resolved hover.
    // ("#111", "", "") gives #111 three times; ("#111", "#222", "") gives #111, #222, #222.
    colours[HoverState] = hover.isEmpty() ? normal : hover;
    colours[PressedState] = pressed.isEmpty() ? colours.at(HoverState) : pressed;
}

TPushButton::TPushButton(QWidget *parent) : TPushButton(QString(), Normal, parent)
{
}

TPushButton::TPushButton(const QString &text, QWidget *parent) : TPushButton(text, Normal, parent)
{
}

TPushButton::TPushButton(ButtonStyle style, QWidget *parent) : TPushButton(QString(), style, parent)
{
}

TPushButton::TPushButton(const QString &text, ButtonStyle style, QWidget *parent)
    : QPushButton(text, parent), m_impl(std::make_unique<TPushButtonImpl>(this))
{
    // Any value other than Primary is stored as Normal.
    m_impl->style = style == Primary ? Primary : Normal;
    m_impl->rebuild();
}

TPushButton::~TPushButton() = default;

TPushButton::ButtonStyle TPushButton::buttonStyle() const
{
    return m_impl->style;
}

void TPushButton::setButtonStyle(ButtonStyle style)
{
    // Unlike the constructor, this ignores an unknown value instead of mapping it to Normal.
    if (style == m_impl->style || (style != Normal && style != Primary))
        return;
    m_impl->style = style;
    m_impl->rebuild();
}

void TPushButton::setRoundedCorner(int radius)
{
    // An unchanged radius skips rebuilding the sheet.
    if (radius == m_impl->radius)
        return;
    m_impl->radius = radius;
    m_impl->applyColourStyle();
}

void TPushButton::setBorderColor(const QString &normal, const QString &hover, const QString &pressed)
{
    TPushButtonImpl::assignColours(m_impl->borderColours, normal, hover, pressed);
    m_impl->applyColourStyle();
}

void TPushButton::setBackgroundColor(const QString &normal, const QString &hover, const QString &pressed)
{
    TPushButtonImpl::assignColours(m_impl->backgroundColours, normal, hover, pressed);
    m_impl->applyColourStyle();
}

void TPushButton::setTextColor(const QString &normal, const QString &hover, const QString &pressed)
{
    TPushButtonImpl::assignColours(m_impl->textColours, normal, hover, pressed);
    m_impl->applyColourStyle();
}

void TPushButton::setImages(const QString &normal, const QString &hover, const QString &pressed,
                            const QString &disabled)
{
    // With only a normal image, hover and press show as grey background tints instead of images.
    // In both branches the menu indicator is hidden.
    if (hover.isEmpty() && pressed.isEmpty() && disabled.isEmpty()) {
        setStyleSheet(QStringLiteral("QPushButton {  outline: none;  border-image: url(%1);}QPushButton:hover {  "
                                     "background-color: rgb(220, 220, 220);}QPushButton:pressed {  "
                                     "background-color: rgb(210, 210, 210);}QPushButton::menu-indicator "
                                     "{image: none;}")
                          .arg(normal));
        return;
    }
    setStyleSheet(QStringLiteral("QPushButton {  outline: none;  border-image: url(%1);}QPushButton:hover {  "
                                 "border-image: url(%2);}QPushButton:pressed {  border-image: url(%3);}"
                                 "QPushButton:disabled {  border-image: url(%4);}QPushButton::menu-indicator "
                                 "{image: none;}")
                      .arg(normal, hover, pressed, disabled));
}

void TPushButton::setBold(bool bold)
{
    Uihelper::setFontBold(this, bold);
}

void TPushButton::setFontPointSize(int pointSize)
{
    Uihelper::setFontPointSize(this, pointSize);
}

void TPushButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // doubleClicked is emitted before the base QPushButton handler runs.
    emit doubleClicked();
    QPushButton::mouseDoubleClickEvent(event);
}
