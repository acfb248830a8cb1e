/*
 * Sets the names and version under which settings are stored and the application shows itself,
 * then copies settings kept under the former application name into the current store. apply must
 * run once the application object exists and before settings are read, since a default QSettings
 * takes its location from these names.
 */
#include "services/appidentity.h"

#include "base/vlog.h"
#include "services/serviceconfig.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>

QString AppIdentity::organisationName()
{
    return QStringLiteral("Kestrane Technology Limited.");
}

QString AppIdentity::applicationName()
{
    return QStringLiteral("Sonnary");
}

QString AppIdentity::formerApplicationName()
{
    return QStringLiteral("Sonnary for Mac");
}

void AppIdentity::apply()
{
    QCoreApplication::setOrganizationName(organisationName());
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(services::kAppVersion));
    // Lets Wayland compositors and task bars match the window to the installed sonnary.desktop.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setDesktopFileName(QStringLiteral("sonnary"));

    const QSettings former(organisationName(), formerApplicationName());
    QSettings current;
    if (takeOverSettings(former, current))
        vlog::info(QStringLiteral("Settings taken over from %1").arg(former.fileName()));
}

bool AppIdentity::takeOverSettings(const QSettings &from, QSettings &to)
{
    // A store holding any key is never written, so the copy happens at most once; the result is
    // also false when sync reports an error.
    if (!to.allKeys().isEmpty())
        return false;
    const QStringList keys = from.allKeys();
    if (keys.isEmpty())
        return false;
    for (const QString &key : keys)
        to.setValue(key, from.value(key));
    to.sync();
    return to.status() == QSettings::NoError;
}
