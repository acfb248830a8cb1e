#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QNetworkReply;

// The program's one way to its online services: usage events go to the analytics client,
// version checks to the maker's update service. One object per process, living on the GUI
// thread; calls made on another thread are handed over to it.
class BusinessManager : public QObject
{
    Q_OBJECT

public:
    ~BusinessManager() override;

    // The process-wide object, created on the first call.
    static BusinessManager *instance();

    // Reports one usage event, when usage statistics are on (usageStatisticsActive). The first
    // event sent in a run is preceded by the system events and "Product" / the application
    // version. Never reports failure to the caller.
    void sendGAEvent(const QString &category, const QString &action, const QString &label, const QVariant &value,
                     const QMap<QString, QVariant> &customValues);
    // One use of a function of the program: category "Function" with this action and label,
    // no value. Callable from any thread, like sendGAEvent.
    static void sendFunctionEvent(const QString &action, const QString &label);

    // The user's switch for usage statistics, stored under "SendUsageStatistics" (on unless
    // turned off). Turning it off drops the events not sent yet.
    bool usageStatisticsChosen() const;
    void setUsageStatisticsChosen(bool on);
    // Whether events go out: the user's switch is on, DO_NOT_TRACK does not ask otherwise and
    // a real tracking ID is configured (not the placeholder).
    bool usageStatisticsActive() const;
    QString analyticsTrackingId() const;
    void setAnalyticsTrackingId(const QString &trackingId);

    // The user's switch for the version check one minute after start, stored under
    // "CheckForUpdatesAtStart" (on unless turned off).
    static bool checkForUpdatesAtStart();
    static void setCheckForUpdatesAtStart(bool on);

    // Asks the update service for the latest version; the answer comes through
    // versionCheckFinished. Several checks may run at once.
    void checkLastedVersion();

    // Base addresses of the two services (https; plain http only to a loopback address).
    // A refused address returns false and leaves the current one in place.
    QUrl analyticsBaseUrl() const;
    bool setAnalyticsBaseUrl(const QUrl &baseUrl);
    QUrl updateServiceBaseUrl() const;
    bool setUpdateServiceBaseUrl(const QUrl &baseUrl);

    // How often the analytics client works off its queue; 2000 ms unless changed.
    int analyticsSendInterval() const;
    void setAnalyticsSendInterval(int milliseconds);

    // A version check without its whole answer after this long is given up as failed;
    // 15000 ms unless changed. An answer larger than 256 KB is refused as failed.
    int versionCheckTimeout() const;
    void setVersionCheckTimeout(int milliseconds);

signals:
    // The map holds every key of the service's answer; "Check Reult" is "failed",
    // "uptodate" or "available", or missing when the answer names an older version.
    void versionCheckFinished(const QMap<QString, QVariant> &result);

private slots:
    void onNetworkFinished(QNetworkReply *reply);

private:
    BusinessManager();

    class BusinessManagerImpl;
    std::unique_ptr<BusinessManagerImpl> d;
};
