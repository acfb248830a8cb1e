#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QDataStream;
class QNetworkAccessManager;

// Sends usage hits with the Measurement Protocol (version 1). Hits are queued with the time
// they were made and posted one at a time by a timer, so recording a hit never waits for the
// network. After a failed post the next try waits twice as long each time (up to 5 minutes),
// and only the first failure of such an outage is logged as an error. Lives on the thread
// that created it (the GUI thread); not thread-safe.
class GAnalytics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LogLevel logLevel READ logLevel WRITE setLogLevel NOTIFY logLevelChanged)
    Q_PROPERTY(QString viewportSize READ viewportSize WRITE setViewportSize NOTIFY viewportSizeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString trackingID READ trackingID WRITE setTrackingID NOTIFY trackingIDChanged)
    Q_PROPERTY(QString userID READ userID WRITE setUserID NOTIFY userIDChanged)
    Q_PROPERTY(int sendInterval READ sendInterval WRITE setSendInterval NOTIFY sendIntervalChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)

public:
    enum LogLevel { Debug = 0, Info = 1, Error = 2, None = 3 };
    Q_ENUM(LogLevel)

    explicit GAnalytics(QObject *parent = nullptr);
    explicit GAnalytics(const QString &trackingID, QObject *parent = nullptr);
    ~GAnalytics() override;

    LogLevel logLevel() const;
    void setLogLevel(LogLevel logLevel);

    QString viewportSize() const;
    void setViewportSize(const QString &viewportSize);

    QString language() const;
    void setLanguage(const QString &language);

    QString trackingID() const;
    void setTrackingID(const QString &trackingID);

    // Kept in the settings key "GAnalytics-uid"; read from there at every call.
    QString userID() const;
    void setUserID(const QString &userID);

    int sendInterval() const;
    void setSendInterval(int milliseconds);

    bool isSending() const;

    // Base address of the service; hits go to its "/collect". Only https, or plain http to a
    // loopback address, is taken; anything else is refused (false) and the address is kept.
    QUrl baseUrl() const;
    bool setBaseUrl(const QUrl &baseUrl);

    // The operating-system part of the user agent, such as "X11; Linux x86_64".
    static QString systemInformation();

    void setNetworkAccessManager(QNetworkAccessManager *networkAccessManager);
    QNetworkAccessManager *networkAccessManager() const;

    // Queues four "System" events describing this machine.
    void sendSystemEvent();

    // Works off the queue now instead of at the next timer tick.
    void startSending();

public slots:
    void sendEvent(const QString &category, const QString &action, const QString &label = QString(),
                   const QVariant &value = QVariant(), const QVariantMap &customValues = QVariantMap());
    void sendScreenView(const QString &screenName, const QVariantMap &customValues = QVariantMap());
    void sendAppView(const QString &screenName, const QVariantMap &customValues = QVariantMap());
    void sendException(const QString &exceptionDescription, bool exceptionFatal = true,
                       const QVariantMap &customValues = QVariantMap());
    void startSession();
    void endSession();

signals:
    void logLevelChanged();
    void viewportSizeChanged();
    void languageChanged();
    void trackingIDChanged();
    void userIDChanged();
    void sendIntervalChanged();
    void isSendingChanged(bool isSending);
    void postNextMessage();

private slots:
    void postMessage();
    void postMessageFinished();

private:
    class Private;
    std::unique_ptr<Private> d;

    friend QDataStream &operator<<(QDataStream &outStream, const GAnalytics &analytics);
    friend QDataStream &operator>>(QDataStream &inStream, GAnalytics &analytics);
};

// The queue as a QStringList of pairs: a hit's query text and the time it was made
// ("yyyy,MM,dd-hh:mm::ss:zzz"). Reading appends the pairs it finds to the queue.
QDataStream &operator<<(QDataStream &outStream, const GAnalytics &analytics);
QDataStream &operator>>(QDataStream &inStream, GAnalytics &analytics);
