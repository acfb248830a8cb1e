#pragma once

#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"

#include <QLineEdit>
#include <QWidget>

// Finding the tag form's controls the way a user reads them: by the editor's name and the
// button's text.
namespace formtest {

// The editor named name ("Title", "Track No.", ...) below form, or null.
inline TMixEdit *editorNamed(const QWidget *form, const QString &name)
{
    const auto editors = form->findChildren<TMixEdit *>();
    for (TMixEdit *edit : editors) {
        if (edit->name() == name)
            return edit;
    }
    return nullptr;
}

// The line edit of that editor; part 1 is the total of a number-and-total editor.
inline QLineEdit *lineEditOf(const QWidget *form, const QString &name, int part = 0)
{
    TMixEdit *editor = editorNamed(form, name);
    const auto edits = editor ? editor->findChildren<QLineEdit *>() : QList<QLineEdit *>();
    return part < edits.size() ? edits.at(part) : nullptr;
}

// The button below parent that shows text, or null.
inline TPushButton *buttonWithText(const QWidget *parent, const QString &text)
{
    const auto buttons = parent->findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace formtest
