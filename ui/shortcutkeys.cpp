#include "ui/shortcutkeys.h"

#include "widgets/uihelper.h"

#include <QKeyEvent>

bool ShortcutKeys::handle(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        Uihelper::getSingleton()->requestEvent(Uihelper::TogglePlayPause, QVariant());
        return true;
    }
    // Ctrl alone: Ctrl+Shift+O and the like are left to whoever wants them.
    if (event->key() == Qt::Key_O && event->modifiers() == Qt::ControlModifier) {
        Uihelper::getSingleton()->requestEvent(Uihelper::AddMusicFiles, QVariant());
        return true;
    }
    return false;
}
