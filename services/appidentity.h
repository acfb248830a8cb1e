#pragma once

#include <QString>

class QSettings;

// The names under which the program stores its settings and shows itself to the desktop
// (window titles, the X window class, task bars). Earlier versions stored their settings
// under "Sonnary for Mac", the macOS product's name; those are taken over once.
class AppIdentity
{
public:
    static QString organisationName();   // "Kestrane Technology Limited." (with the full stop)
    static QString applicationName();    // "Sonnary"
    static QString formerApplicationName(); // "Sonnary for Mac"

    // Sets organisation, name and version on the application object and takes over the
    // former settings. Call right after the application object is built, before any window
    // or setting exists.
    static void apply();

    // Copies every key of from into to when to holds none yet and from holds some; true when
    // it copied. A store that already has settings is never changed, so this happens once.
    static bool takeOverSettings(const QSettings &from, QSettings &to);
};
