#pragma once

#include <QString>

// What the editing-screen programs of this folder do before and right after the application
// object exists, so that they touch nothing of the user's and nothing leaves the machine.
namespace uibenchsetup {

// Points the data, settings and cache folders below workPath and picks the offscreen platform
// unless one is set. Call before the application object is built.
void isolate(const QString &workPath);

// Sets the identity that names the settings, and keeps Qt's debug lines (one per file read)
// off the terminal, so the terminal is not what is timed. Call after the application object
// is built.
void identify(const QString &applicationName);

// Aims usage events at a closed loopback port and keeps them queued for the whole run.
void silenceAnalytics();

} // namespace uibenchsetup
