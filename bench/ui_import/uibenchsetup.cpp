/*
 * Keeps a bench program away from the user's folders and the network. isolate redirects the XDG
 * data, config and cache folders into the work folder and must run before the application object
 * exists; identify sets the settings identity and a log filter afterwards; silenceAnalytics aims
 * usage events at a closed local port.
 */
#include "uibenchsetup.h"

#include "services/businessmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace uibenchsetup {

void isolate(const QString &workPath)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(workPath + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workPath + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(workPath + QStringLiteral("/cache")));
    // A platform the caller already set, such as a real display, is kept; only an unset one
    // becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void identify(const QString &applicationName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrane Technology Limited. Bench"));
    QCoreApplication::setApplicationName(applicationName);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
}

void silenceAnalytics()
{
    BusinessManager::instance()->setAnalyticsBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // 24 hours in milliseconds, longer than any bench run.
    BusinessManager::instance()->setAnalyticsSendInterval(24 * 3600 * 1000);
}

} // namespace uibenchsetup
