#include "services/businessmanager.h"

#include "app/vlog.h"
#include "services/ganalytics.h"
#include "services/serviceconfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSharedPointer>
#include <QThread>

namespace {

const QString kCheckResultKey = QStringLiteral("Check Reult");
const int kDefaultAnalyticsSendInterval = 2000;

QMutex globalMutex;
std::unique_ptr<BusinessManager> globalInstance;

// Runs while the application object is still there, so the network objects are not torn
// down after the event loop's machinery is gone.
void releaseGlobalInstance()
{
    QMutexLocker locker(&globalMutex);
    globalInstance.reset();
}

} // namespace

class BusinessManager::BusinessManagerImpl
{
public:
    explicit BusinessManagerImpl(BusinessManager *owner)
        : q(owner)
    {
    }

    BusinessManager *q;
    QSharedPointer<GAnalytics> analytics;
    std::unique_ptr<QNetworkAccessManager> networkManager;
    QUrl analyticsBaseUrl{QString::fromLatin1(services::kAnalyticsBaseUrl)};
    QUrl updateServiceBaseUrl{QString::fromLatin1(services::kUpdateServiceBaseUrl)};
    int analyticsSendInterval = kDefaultAnalyticsSendInterval;
};

BusinessManager::BusinessManager()
    : QObject(nullptr)
    , d(std::make_unique<BusinessManagerImpl>(this))
{
}

BusinessManager::~BusinessManager() = default;

BusinessManager *BusinessManager::instance()
{
    QMutexLocker locker(&globalMutex);
    if (!globalInstance) {
        globalInstance.reset(new BusinessManager());
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Network replies must arrive on the GUI thread, whoever asked first.
            if (globalInstance->thread() != app->thread())
                globalInstance->moveToThread(app->thread());
            qAddPostRoutine(releaseGlobalInstance);
        }
    }
    return globalInstance.get();
}

void BusinessManager::sendGAEvent(const QString &category, const QString &action, const QString &label,
                                  const QVariant &value, const QMap<QString, QVariant> &customValues)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=] { sendGAEvent(category, action, label, value, customValues); }, Qt::QueuedConnection);
        return;
    }
    if (!d->analytics) {
        d->analytics.reset(new GAnalytics(QString::fromLatin1(services::kAnalyticsTrackingId), nullptr));
        d->analytics->setBaseUrl(d->analyticsBaseUrl);
        d->analytics->setSendInterval(d->analyticsSendInterval);
        d->analytics->sendSystemEvent();
        d->analytics->sendEvent(QStringLiteral("Product"), QString::fromLatin1(services::kAppVersion), QString(),
                                QVariant(), QVariantMap());
    }
    d->analytics->sendEvent(category, action, label, value, customValues);
}

void BusinessManager::checkLastedVersion()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &BusinessManager::checkLastedVersion, Qt::QueuedConnection);
        return;
    }
    if (!d->networkManager) {
        d->networkManager = std::make_unique<QNetworkAccessManager>();
        connect(d->networkManager.get(), &QNetworkAccessManager::finished, this, &BusinessManager::onNetworkFinished);
    }
    QUrl url = services::serviceUrl(d->updateServiceBaseUrl, QString::fromLatin1(services::kUpdateInfoPath));
    url.setQuery(QStringLiteral("product=%1&platform=%2&version=%3")
                     .arg(QString::fromLatin1(services::kUpdateProduct), QString::fromLatin1(services::kUpdatePlatform),
                          QString::fromLatin1(services::kAppVersion)));
    d->networkManager->get(QNetworkRequest(url));
}

QUrl BusinessManager::analyticsBaseUrl() const
{
    return d->analyticsBaseUrl;
}

bool BusinessManager::setAnalyticsBaseUrl(const QUrl &baseUrl)
{
    if (!services::isAllowedServiceUrl(baseUrl))
        return false;
    d->analyticsBaseUrl = baseUrl;
    if (d->analytics)
        d->analytics->setBaseUrl(baseUrl);
    return true;
}

QUrl BusinessManager::updateServiceBaseUrl() const
{
    return d->updateServiceBaseUrl;
}

bool BusinessManager::setUpdateServiceBaseUrl(const QUrl &baseUrl)
{
    if (!services::isAllowedServiceUrl(baseUrl))
        return false;
    d->updateServiceBaseUrl = baseUrl;
    return true;
}

int BusinessManager::analyticsSendInterval() const
{
    return d->analyticsSendInterval;
}

void BusinessManager::setAnalyticsSendInterval(int milliseconds)
{
    d->analyticsSendInterval = milliseconds;
    if (d->analytics)
        d->analytics->setSendInterval(milliseconds);
}

void BusinessManager::onNetworkFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    QVariantMap result{{kCheckResultKey, QStringLiteral("failed")}};

    if (reply->error() != QNetworkReply::NoError) {
        vlog::info(QStringLiteral("Check lasted version failed! describe: %1").arg(reply->errorString()));
        emit versionCheckFinished(result);
        return;
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isNull() || !document.isObject()) {
        emit versionCheckFinished(result);
        return;
    }
    result = document.object().toVariantMap();
    if (result.isEmpty()) {
        emit versionCheckFinished(result);
        return;
    }

    const QString latest = result.value(QStringLiteral("Version")).toString().trimmed();
    const QString current = QString::fromLatin1(services::kAppVersion).trimmed();
    vlog::info(QStringLiteral("lastedVersion: %1, currentVersion: %2").arg(latest, current));
    if (latest == current) {
        result.insert(kCheckResultKey, QStringLiteral("uptodate"));
    } else {
        // Dots dropped, digits read as one number: 2.0.1 is 201 against 200.
        const int latestNumber = QString(latest).remove(QLatin1Char('.')).trimmed().toInt();
        const int currentNumber = QString(current).remove(QLatin1Char('.')).trimmed().toInt();
        if (latestNumber > currentNumber)
            result.insert(kCheckResultKey, QStringLiteral("available"));
    }
    emit versionCheckFinished(result);
}
