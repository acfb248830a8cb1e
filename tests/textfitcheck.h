#pragma once
// Finds texts that the user cannot read in full: a label, button, check box or radio button
// whose text is wider or taller than the widget that shows it, a widget cut off by one of its
// parents, and text widgets laid over one another. List cells and the marquee elide on
// purpose and are left out; so are edits, whose text is the user's.
#include "widgets/marqueelabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

namespace textfit {

// What a button's frame and a little air take on each side of its text.
constexpr int kButtonFrame = 2;

inline QString plainText(QString text)
{
    // "&&" shows one ampersand, a single "&" marks the mnemonic and is not drawn.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

inline bool isInside(const QWidget *widget, const QWidget *top, const char *className)
{
    for (const QWidget *w = widget; w && w != top; w = w->parentWidget()) {
        if (w->inherits(className))
            return true;
    }
    return false;
}

inline bool showsText(const QWidget *widget, const QWidget *top)
{
    if (!widget->isVisibleTo(top) || widget->width() <= 0)
        return false;
    if (isInside(widget, top, "QAbstractItemView") || qobject_cast<const MarqueeLabel *>(widget))
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() && !label->movie() && label->pixmap(Qt::ReturnByValue).isNull();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return !button->text().isEmpty();
    return false;
}

// The size the widget needs to show its whole text.
inline QSize neededSize(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->wordWrap()) {
            // The longest word must fit on a line, and all lines in the height.
            return QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
        }
        return label->sizeHint();
    }
    if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget))
        return widget->sizeHint();
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    const QFontMetrics metrics = button->fontMetrics();
    return QSize(metrics.horizontalAdvance(plainText(button->text())) + 2 * kButtonFrame, metrics.height());
}

inline QString describe(const QWidget *widget, const QWidget *top)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    QStringList path;
    for (const QWidget *w = widget; w && w != top; w = w->parentWidget()) {
        path.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                               : w->objectName());
    }
    return QStringLiteral("%1 \"%2\"").arg(path.join(QLatin1Char('/')), text.left(60));
}

// Every text in top (a window or dialog, shown or laid out) that cannot be read in full.
inline QStringList cutTexts(QWidget *top)
{
    QStringList found;
    QList<QWidget *> texts;
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!showsText(widget, top))
            continue;
        texts << widget;
        const QSize need = neededSize(widget);
        const QSize have = widget->size();
        if (need.width() > have.width() || need.height() > have.height()) {
            found << QStringLiteral("%1 needs %2x%3 and has %4x%5")
                         .arg(describe(widget, top))
                         .arg(need.width())
                         .arg(need.height())
                         .arg(have.width())
                         .arg(have.height());
        }
        // Cut off by a parent: each step up must hold the widget's whole rectangle, up to the
        // window or the content of a scroll area (which scrolls rather than cuts).
        QRect rect = widget->rect();
        const QWidget *child = widget;
        for (const QWidget *parent = widget->parentWidget(); parent && child != top;
             child = parent, parent = parent->parentWidget()) {
            rect.translate(child->pos());
            if (!parent->rect().contains(rect)) {
                found << QStringLiteral("%1 is cut off by %2").arg(describe(widget, top), describe(parent, top));
                break;
            }
            if (qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()))
                break;
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            const QWidget *a = texts.at(i);
            const QWidget *b = texts.at(j);
            if (a->parentWidget() == b->parentWidget() && a->geometry().intersects(b->geometry()))
                found << QStringLiteral("%1 overlaps %2").arg(describe(a, top), describe(b, top));
        }
    }
    return found;
}

} // namespace textfit
