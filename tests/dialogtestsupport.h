#pragma once

#include "widgets/tbasedialog.h"
#include "widgets/tpushbutton.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>

// Helpers for tests that drive the application's dialogs.
namespace dialogtestsupport {

// The dialog's button with this id (0 the close button, 1..n the text buttons), or null.
inline TPushButton *buttonWithId(TBaseDialog &dialog, int id)
{
    const auto buttons = dialog.findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        const QVariant buttonId = button->property("id");
        if (buttonId.isValid() && buttonId.toInt() == id)
            return button;
    }
    return nullptr;
}

// Runs the dialog modally and lets action act on it once it is open; returns what exec()
// returns. A dialog that the action failed to close is ended with -1, so that a broken test
// fails instead of hanging.
inline int execWith(TBaseDialog &dialog, const std::function<void()> &action)
{
    QTimer::singleShot(0, &dialog, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    guard.start(20000);
    return dialog.exec();
}

} // namespace dialogtestsupport
