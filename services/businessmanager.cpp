/*
 * Sends usage events through a GAnalytics client created on first use and asks an update service
 * for the newest version, all through one process-wide BusinessManager. instance() builds it under
 * globalMutex, moves it to the application's thread and registers its release as a post routine.
 * sendGAEvent and checkLastedVersion re-post themselves to that thread when called from another. A
 * version check is capped in size and time by tagging its reply with a reason and aborting it, and
 * onNetworkFinished turns every outcome into one versionCheckFinished signal.
 */
#include "services/businessmanager.h"

#include "base/vlog.h"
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
#include <QSettings>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>

namespace {

// The key under which the outcome is put: failed, uptodate or available.
const QString kCheckResultKey = QStringLiteral("Check Reult");
const int kDefaultAnalyticsSendInterval = 2000;
const int kDefaultVersionCheckTimeout = 15000;
// The answer is a small JSON object; a server sending more is not listened to.
const qint64 kMaxVersionReplyBytes = 256 * 1024;
// A dynamic property recording why a reply was aborted; onNetworkFinished logs it instead of
// errorString, which after an abort only reports a cancelled operation.
const char kRefusedProperty[] = "sonnaryRefusedBecause";

// The numbers of a dotted version; empty when any part is not a number.
QList<qulonglong> versionNumbers(const QString &version)
{
    QList<qulonglong> numbers;
    const QStringList parts = version.split(QLatin1Char('.'));
    for (const QString &part : parts) {
        bool ok = false;
        const qulonglong n = part.trimmed().toULongLong(&ok);
        // The first character must be a digit, so a sign is refused. An empty part, as in "2..1"
        // or a trailing dot, empties the whole list: "1.10.0" gives 1, 10, 0, while "1.x" gives
        // nothing.
        if (!ok || part.trimmed().isEmpty() || !part.trimmed().at(0).isDigit())
            return {};
        numbers.append(n);
    }
    return numbers;
}

// Number by number, a missing one counting as 0: 2.1 is newer than 2.0.0 and 2.0.10 newer
// than 2.0.9. Sets ok to false when either side is no version.
int compareVersions(const QString &a, const QString &b, bool *ok)
{
    const QList<qulonglong> x = versionNumbers(a);
    const QList<qulonglong> y = versionNumbers(b);
    *ok = !x.isEmpty() && !y.isEmpty();
    // Comparing 2.1 with 2.0.0: 2 equals 2, then 1 against 0 gives 1. When ok is false the loop
    // never runs, and the 0 returned means nothing.
    for (int i = 0; *ok && i < qMax(x.size(), y.size()); ++i) {
        const qulonglong p = x.value(i, 0);
        const qulonglong q = y.value(i, 0);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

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

// The state behind d. Addresses, timings and the tracking ID start from services constants, while
// analytics and networkManager are created on first use.
class BusinessManager::BusinessManagerImpl
{
public:
    explicit BusinessManagerImpl(BusinessManager *owner)
        : q(owner)
    {
    }

    BusinessManager *q;
    // Reset to release the client whenever statistics go off; a new one is made at the next active
    // event.
    QSharedPointer<GAnalytics> analytics;
    std::unique_ptr<QNetworkAccessManager> networkManager;
    QUrl analyticsBaseUrl{QString::fromLatin1(services::kAnalyticsBaseUrl)};
    QUrl updateServiceBaseUrl{QString::fromLatin1(services::kUpdateServiceBaseUrl)};
    int analyticsSendInterval = kDefaultAnalyticsSendInterval;
    int versionCheckTimeout = kDefaultVersionCheckTimeout;
    QString trackingId{QString::fromLatin1(services::kAnalyticsTrackingId)};
    // The stored switch, read once.
    mutable int chosen = -1;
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
    // Made on whichever thread calls first. With no application object, it is neither moved nor
    // released by a post routine and lives until static destruction.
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

void BusinessManager::sendFunctionEvent(const QString &action, const QString &label)
{
    instance()->sendGAEvent(QStringLiteral("Function"), action, label, QVariant(), QMap<QString, QVariant>());
}

void BusinessManager::sendGAEvent(const QString &category, const QString &action, const QString &label,
                                  const QVariant &value, const QMap<QString, QVariant> &customValues)
{
    // The lambda copies the arguments and calls again on the object's thread; nothing is returned
    // either way.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=] { sendGAEvent(category, action, label, value, customValues); }, Qt::QueuedConnection);
        return;
    }
    if (!usageStatisticsActive()) {
        // Switched off meanwhile by DO_NOT_TRACK: what is queued goes too.
        d->analytics.reset();
        return;
    }
    // Each new client, including one made after statistics were off, gets sendSystemEvent and a
    // Product event with the version before the caller's event.
    if (!d->analytics) {
        d->analytics.reset(new GAnalytics(d->trackingId, nullptr));
        d->analytics->setBaseUrl(d->analyticsBaseUrl);
        d->analytics->setSendInterval(d->analyticsSendInterval);
        d->analytics->sendSystemEvent();
        d->analytics->sendEvent(QStringLiteral("Product"), QString::fromLatin1(services::kAppVersion), QString(),
                                QVariant(), QVariantMap());
    }
    d->analytics->sendEvent(category, action, label, value, customValues);
}

bool BusinessManager::usageStatisticsChosen() const
{
    // An absent key counts as on; because the value is cached, later changes by other processes
    // are not seen.
    if (d->chosen < 0)
        d->chosen = QSettings().value(QString::fromLatin1(services::kSendUsageStatisticsKey), true).toBool() ? 1 : 0;
    return d->chosen == 1;
}

void BusinessManager::setUsageStatisticsChosen(bool on)
{
    QSettings().setValue(QString::fromLatin1(services::kSendUsageStatisticsKey), on);
    d->chosen = on ? 1 : 0;
    if (!on)
        d->analytics.reset();
}

bool BusinessManager::usageStatisticsActive() const
{
    // Checked on every event, so any of the three conditions stops sending at the next call.
    return usageStatisticsChosen() && !services::doNotTrackRequested() && services::isRealTrackingId(d->trackingId);
}

QString BusinessManager::analyticsTrackingId() const
{
    return d->trackingId;
}

void BusinessManager::setAnalyticsTrackingId(const QString &trackingId)
{
    d->trackingId = trackingId;
    if (d->analytics)
        d->analytics->setTrackingID(trackingId);
}

bool BusinessManager::checkForUpdatesAtStart()
{
    return QSettings().value(QString::fromLatin1(services::kCheckForUpdatesAtStartKey), true).toBool();
}

void BusinessManager::setCheckForUpdatesAtStart(bool on)
{
    QSettings().setValue(QString::fromLatin1(services::kCheckForUpdatesAtStartKey), on);
}

void BusinessManager::checkLastedVersion()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &BusinessManager::checkLastedVersion, Qt::QueuedConnection);
        return;
    }
    // One manager serves all checks; its finished signal is the only path to onNetworkFinished.
    if (!d->networkManager) {
        d->networkManager = std::make_unique<QNetworkAccessManager>();
        connect(d->networkManager.get(), &QNetworkAccessManager::finished, this, &BusinessManager::onNetworkFinished);
    }
    QUrl url = services::serviceUrl(d->updateServiceBaseUrl, QString::fromLatin1(services::kUpdateInfoPath));
    url.setQuery(QStringLiteral("product=%1&platform=%2&version=%3")
                     .arg(QString::fromLatin1(services::kUpdateProduct), QString::fromLatin1(services::kUpdatePlatform),
                          QString::fromLatin1(services::kAppVersion)));
    QNetworkReply *reply = d->networkManager->get(QNetworkRequest(url));
    // Qt stops reading past the buffer's size, so a larger answer stalls there and is refused.
    reply->setReadBufferSize(kMaxVersionReplyBytes + 1);
    // Both the bytes received and the announced total are checked, so a reply that declares a
    // large size is refused early. The reason is stored before abort so it is in place when
    // finished is handled.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxVersionReplyBytes || total > kMaxVersionReplyBytes) {
            reply->setProperty(kRefusedProperty, QStringLiteral("the answer is larger than 256 KB"));
            reply->abort();
        }
    });
    // The reply is the timer's context object, so once deleteLater has removed it, the lambda does
    // not run.
    QTimer::singleShot(d->versionCheckTimeout, reply, [reply] {
        reply->setProperty(kRefusedProperty, QStringLiteral("no whole answer in time"));
        reply->abort();
    });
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

int BusinessManager::versionCheckTimeout() const
{
    return d->versionCheckTimeout;
}

void BusinessManager::setVersionCheckTimeout(int milliseconds)
{
    // Read when a check starts; checks already running keep their timer.
    d->versionCheckTimeout = milliseconds;
}

void BusinessManager::onNetworkFinished(QNetworkReply *reply)
{
    // deleteLater is used rather than delete, since the reply is still emitting finished.
    reply->deleteLater();
    QVariantMap result{{kCheckResultKey, QStringLiteral("failed")}};

    const QString refused = reply->property(kRefusedProperty).toString();
    if (!refused.isEmpty() || reply->error() != QNetworkReply::NoError) {
        vlog::info(QStringLiteral("Check lasted version failed! describe: %1")
                       .arg(refused.isEmpty() ? reply->errorString() : refused));
        emit versionCheckFinished(result);
        return;
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isNull() || !document.isObject()) {
        emit versionCheckFinished(result);
        return;
    }
    // From here the map is the server's object, so the outcome key holds whatever the server sent
    // under it until it is replaced below. An empty object is emitted as an empty map, with no
    // outcome key.
    result = document.object().toVariantMap();
    if (result.isEmpty()) {
        emit versionCheckFinished(result);
        return;
    }

    const QString latest = result.value(QStringLiteral("Version")).toString().trimmed();
    const QString current = QString::fromLatin1(services::kAppVersion).trimmed();
    vlog::info(QStringLiteral("lastedVersion: %1, currentVersion: %2").arg(latest, current));
    bool comparable = false;
    const int order = compareVersions(latest, current, &comparable);
    // Equal strings count as up to date even when they are not numeric. Latest 2.0.10 against
    // current 2.0.9 gives 1, which is available; 2.0 against 2.0.0 gives 0, which is uptodate; 1.9
    // gives −1, and no outcome is inserted.
    if (latest == current || (comparable && order == 0))
        result.insert(kCheckResultKey, QStringLiteral("uptodate"));
    else if (comparable && order > 0)
        result.insert(kCheckResultKey, QStringLiteral("available"));
    emit versionCheckFinished(result);
}
