#include "services/serviceconfig.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace services {

bool isAllowedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // A host name such as "localhost" is resolved by whatever the machine is configured with,
    // so only an address that is loopback by itself counts.
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

QUrl serviceUrl(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool isRealTrackingId(const QString &trackingId)
{
    static const QRegularExpression form(QStringLiteral("^UA-([0-9]+)-[0-9]+$"));
    const QRegularExpressionMatch match = form.match(trackingId);
    return match.hasMatch() && match.captured(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
}

bool doNotTrackRequested()
{
    const QByteArray value = qgetenv("DO_NOT_TRACK").trimmed().toLower();
    return value == "1" || value == "true" || value == "yes";
}

} // namespace services
