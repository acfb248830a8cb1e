/*
 * Queues Measurement Protocol hits and posts them one at a time to the collect address. Each send
 * method builds a query from standardQuery(), adds its own fields and the caller's custom values
 * through addItem(), and appends the query with its creation time to messageQueue. postMessage(),
 * driven by the timer or by postNextMessage, drops hits that have waited too long, stops the timer
 * and posts the first hit with its queue time. postMessageFinished() removes that hit on a 2xx
 * answer and chains straight on to the next; on a failure it counts the failure and lets
 * waitForNextTick() restart the timer with a doubled interval. The reply pointer is the only
 * guard: while it is set, no second post starts.
 */
#include "services/ganalytics.h"

#include "base/vlog.h"
#include "services/serviceconfig.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QList>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace {

// QSettings keys. The client ID written under the first key is made once and then reused by every
// later run.
const QString kClientIdKey = QStringLiteral("GAnalytics-cid");
const QString kUserIdKey = QStringLiteral("GAnalytics-uid");
// Format of the queue times in the stream operators. Changing it makes streams written earlier
// unreadable, because operator>> parses with the same format and stops at the first time it cannot
// read.
const QString kQueueTimeFormat = QStringLiteral("yyyy,MM,dd-hh:mm::ss:zzz");
// Interval in ms between ticks until setSendInterval() changes it; the constructor also starts the
// timer with this value.
const int kDefaultSendInterval = 30000;
// After failed posts the next try waits twice as long each time, up to this.
const int kMaxRetryInterval = 5 * 60 * 1000;
// A hit this old or older is no longer worth sending (4 hours and 1 ms).
const qint64 kMaxQueueTime = 14400001;

// A queued hit: its query without the queue time, and the moment it was queued, from which
// postMessage() computes "qt" at each attempt.
struct PendingMessage
{
    QUrlQuery query;
    QDateTime enqueuedAt;
};

// QUrlQuery takes "%XX" in a value as already encoded and leaves "+" alone, which a form
// decoder reads as a space. Escaping both first makes every value arrive as it was given.
void addItem(QUrlQuery &query, const QString &key, const QString &value)
{
    QString text = value;
    // Percent signs must be escaped first; doing '+' first would turn its own "%2B" into "%252B".
    // For example, "50%+1" is added as "50%25%2B1", and the server decodes it back to "50%+1".
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char('+'), QLatin1String("%2B"));
    query.addQueryItem(key, text);
}

QString screenResolutionText()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, such as with no display, "sr" is sent as an empty value.
    if (!screen)
        return QString();
    const QSize size = screen->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

// Private state of GAnalytics; q points back to the owner for its signals and for userID().
class GAnalytics::Private
{
public:
    explicit Private(GAnalytics *owner);

    GAnalytics *q;
    // Null until the first post or setNetworkAccessManager(); postMessage() then makes one
    // parented to the client.
    QNetworkAccessManager *networkManager = nullptr;
    // Oldest hit first. The first entry stays queued while it is being posted and is removed only
    // after a 2xx answer.
    QList<PendingMessage> messageQueue;
    // Runs while waiting between ticks and is stopped for each post, so isActive() tells a waiting
    // client from a posting one.
    QTimer timer;
    // Built once with address, content type and user agent; each post only sets Connection and
    // Content-Length.
    QNetworkRequest request;
    GAnalytics::LogLevel logLevel = GAnalytics::Error;
    QString trackingID;
    QString clientID;
    // Set by setUserID(); hits take the user ID from the settings through q->userID() instead.
    QString userID;
    QString appName;
    QString appVersion;
    QString language;
    QString screenResolution;
    QString viewportSize;
    // True from the start of a post, through any chain of successful posts, until
    // waitForNextTick(); each change emits isSendingChanged.
    bool isSending = false;
    int sendInterval = kDefaultSendInterval;
    // Posts failed in a row: the retry interval grows with them, and only the first of an
    // outage is logged as an error.
    int failures = 0;
    QUrl baseUrl;
    // The post under way; one at a time.
    QPointer<QNetworkReply> reply;

    QUrlQuery standardQuery(const QString &type) const;
    void enqueue(QUrlQuery query, const QVariantMap &customValues);
    void log(GAnalytics::LogLevel level, const QString &message) const;
    void setIsSending(bool sending);
    void waitForNextTick();
};

// Reads the app name, version, system locale and screen size once. The language is lower-cased
// with '-', so "en_US" becomes "en-us".
GAnalytics::Private::Private(GAnalytics *owner)
    : q(owner)
    , timer(owner)
    , appName(QCoreApplication::applicationName())
    , appVersion(QCoreApplication::applicationVersion())
    , language(QLocale::system().name().toLower().replace(QLatin1Char('_'), QLatin1Char('-')))
    , screenResolution(screenResolutionText())
    , baseUrl(QString::fromLatin1(services::kAnalyticsBaseUrl))
{
    QSettings settings;
    clientID = settings.value(kClientIdKey).toString();
    // An empty value would make every hit invalid, so it counts as missing.
    if (clientID.isEmpty()) {
        // A new random UUID, stored so that later runs report the same client.
        clientID = QUuid::createUuid().toString();
        settings.setValue(kClientIdKey, clientID);
    }
    userID = settings.value(kUserIdKey).toString();

    request.setUrl(services::serviceUrl(baseUrl, QString::fromLatin1(services::kAnalyticsCollectPath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The system part comes from systemInformation(); the locale name here keeps its underscore,
    // unlike the "ul" value.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2 (%3; %4) GAnalytics/1.0 (Qt/%5)")
                          .arg(appName, appVersion, GAnalytics::systemInformation(), QLocale::system().name(),
                               QStringLiteral(QT_VERSION_STR)));
}

// Fields every hit carries: protocol version 1, tracking ID, client ID, the user ID only when one
// is stored, the hit type, language, viewport and screen size. An empty tracking ID or viewport is
// still sent, as an empty value.
QUrlQuery GAnalytics::Private::standardQuery(const QString &type) const
{
    QUrlQuery query;
    addItem(query, QStringLiteral("v"), QStringLiteral("1"));
    addItem(query, QStringLiteral("tid"), trackingID);
    addItem(query, QStringLiteral("cid"), clientID);
    const QString uid = q->userID();
    if (!uid.isEmpty())
        addItem(query, QStringLiteral("uid"), uid);
    addItem(query, QStringLiteral("t"), type);
    addItem(query, QStringLiteral("ul"), language);
    addItem(query, QStringLiteral("vp"), viewportSize);
    addItem(query, QStringLiteral("sr"), screenResolution);
    return query;
}

// Custom values come after the fixed fields, in the map's key order, each converted with
// QVariant::toString(). A key that is already present is added a second time, not replaced.
void GAnalytics::Private::enqueue(QUrlQuery query, const QVariantMap &customValues)
{
    for (auto it = customValues.cbegin(); it != customValues.cend(); ++it)
        addItem(query, it.key(), it.value().toString());
    // The timestamp taken here is what both the queue time and the age limit in postMessage() are
    // measured from.
    messageQueue.append(PendingMessage{query, QDateTime::currentDateTime()});
}

void GAnalytics::Private::log(GAnalytics::LogLevel level, const QString &message) const
{
    // Messages below the chosen level are dropped. With None (3) nothing is printed, since calls
    // pass at most Error (2).
    if (level < logLevel)
        return;
    qDebug().noquote() << "[Analytics]" << message;
}

void GAnalytics::Private::setIsSending(bool sending)
{
    if (isSending == sending)
        return;
    isSending = sending;
    emit q->isSendingChanged(sending);
}

// Restarts the timer and ends the sending state. With sendInterval 30000: 0 failures wait 30000, 3
// failures wait 240000, and 4 failures double to 480000, which is cut to 300000. A sendInterval
// above the cap, such as 600000, is never doubled and is kept as it is.
void GAnalytics::Private::waitForNextTick()
{
    qint64 interval = sendInterval;
    for (int i = 0; i < failures && interval < kMaxRetryInterval; ++i)
        interval *= 2;
    timer.start(int(qMin<qint64>(interval, qMax(sendInterval, kMaxRetryInterval))));
    setIsSending(false);
}

GAnalytics::GAnalytics(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // The sender and receiver share a thread, so the connection is direct and postNextMessage
    // starts the next post at once instead of at the next tick.
    connect(this, &GAnalytics::postNextMessage, this, &GAnalytics::postMessage);
    connect(&d->timer, &QTimer::timeout, this, &GAnalytics::postMessage);
    // A tick with an empty queue only restarts the timer, through waitForNextTick().
    d->timer.start(kDefaultSendInterval);
}

GAnalytics::GAnalytics(const QString &trackingID, QObject *parent)
    : GAnalytics(parent)
{
    setTrackingID(trackingID);
}

GAnalytics::~GAnalytics()
{
    // The reply belongs to the network manager; it must not call back into a half-destroyed client.
    if (d->reply)
        d->reply->disconnect(this);
}

GAnalytics::LogLevel GAnalytics::logLevel() const
{
    return d->logLevel;
}

void GAnalytics::setLogLevel(LogLevel logLevel)
{
    if (d->logLevel == logLevel)
        return;
    d->logLevel = logLevel;
    emit logLevelChanged();
}

QString GAnalytics::viewportSize() const
{
    return d->viewportSize;
}

void GAnalytics::setViewportSize(const QString &viewportSize)
{
    if (d->viewportSize == viewportSize)
        return;
    d->viewportSize = viewportSize;
    emit viewportSizeChanged();
}

QString GAnalytics::language() const
{
    return d->language;
}

void GAnalytics::setLanguage(const QString &language)
{
    if (d->language == language)
        return;
    d->language = language;
    emit languageChanged();
}

QString GAnalytics::trackingID() const
{
    return d->trackingID;
}

void GAnalytics::setTrackingID(const QString &trackingID)
{
    if (d->trackingID == trackingID)
        return;
    d->trackingID = trackingID;
    emit trackingIDChanged();
}

QString GAnalytics::userID() const
{
    // The settings are read on every call, so d->userID is never consulted here.
    return QSettings().value(kUserIdKey).toString();
}

void GAnalytics::setUserID(const QString &userID)
{
    // Compared with the stored value before writing. The value is stored even when unchanged, but
    // userIDChanged fires only on a change.
    const bool changed = this->userID() != userID;
    d->userID = userID;
    QSettings().setValue(kUserIdKey, userID);
    if (changed)
        emit userIDChanged();
}

int GAnalytics::sendInterval() const
{
    return d->sendInterval;
}

void GAnalytics::setSendInterval(int milliseconds)
{
    if (d->sendInterval == milliseconds)
        return;
    d->sendInterval = milliseconds;
    // A waiting timer starts over with the new interval (grown again while posts fail); a
    // post under way picks it up when it ends.
    if (d->timer.isActive())
        d->waitForNextTick();
    emit sendIntervalChanged();
}

bool GAnalytics::isSending() const
{
    return d->isSending;
}

QUrl GAnalytics::baseUrl() const
{
    return d->baseUrl;
}

bool GAnalytics::setBaseUrl(const QUrl &baseUrl)
{
    if (!services::isAllowedServiceUrl(baseUrl)) {
        d->log(Error, QStringLiteral("Refused service address %1").arg(baseUrl.toDisplayString()));
        return false;
    }
    d->baseUrl = baseUrl;
    d->request.setUrl(services::serviceUrl(baseUrl, QString::fromLatin1(services::kAnalyticsCollectPath)));
    return true;
}

QString GAnalytics::systemInformation()
{
    if (QSysInfo::kernelType() == QLatin1String("linux")) {
        // Named the way uname and browsers name the machine, not the way Qt does.
        QString arch = QSysInfo::currentCpuArchitecture();
        if (arch == QLatin1String("arm64"))
            arch = QStringLiteral("aarch64");
        else if (arch == QLatin1String("i386"))
            arch = QStringLiteral("i686");
        return QStringLiteral("X11; Linux %1").arg(arch);
    }
    return QSysInfo::prettyProductName();
}

void GAnalytics::setNetworkAccessManager(QNetworkAccessManager *networkAccessManager)
{
    if (d->networkManager == networkAccessManager)
        return;
    // A post under way on the old manager is given up; its hit stays first and goes out at
    // the next tick. Otherwise deleting the manager could take the reply with it unanswered
    // and leave the client sending forever.
    if (d->reply) {
        QNetworkReply *reply = d->reply;
        d->reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        d->waitForNextTick();
    }
    // Only a manager this client made itself, and so parented to it, is deleted here. A manager
    // passed in is left to its owner, and the new one is not reparented.
    if (d->networkManager && d->networkManager->parent() == this)
        d->networkManager->deleteLater();
    d->networkManager = networkAccessManager;
}

QNetworkAccessManager *GAnalytics::networkAccessManager() const
{
    return d->networkManager;
}

void GAnalytics::sendSystemEvent()
{
    const QLocale system = QLocale::system();
    const struct
    {
        QString action;
        QString label;
    } events[] = {
        {QStringLiteral("SysOS"), systemInformation()},
        {QStringLiteral("SysLanguage"), system.name()},
        {QStringLiteral("SysCountry"), QLocale::countryToString(system.country())},
        {QStringLiteral("SysScreenResolution"), d->screenResolution},
    };
    // Each event is also written to the program log with its action and label.
    for (const auto &event : events) {
        sendEvent(QStringLiteral("System"), event.action, event.label);
        vlog::info(QStringLiteral("%1: %2").arg(event.action, event.label));
    }
}

void GAnalytics::startSending()
{
    // Nothing is started while a post, or a chain of successful posts, is running; the chain
    // reaches newly queued hits by itself.
    if (!d->isSending)
        emit postNextMessage();
}

void GAnalytics::sendEvent(const QString &category, const QString &action, const QString &label,
                           const QVariant &value, const QVariantMap &customValues)
{
    QUrlQuery query = d->standardQuery(QStringLiteral("event"));
    addItem(query, QStringLiteral("an"), d->appName);
    addItem(query, QStringLiteral("av"), d->appVersion);
    addItem(query, QStringLiteral("ec"), category);
    addItem(query, QStringLiteral("ea"), action);
    // Label and value are optional: "el" is sent only for a non-empty label, and "ev" only for a
    // valid QVariant, in its toString() form.
    if (!label.isEmpty())
        addItem(query, QStringLiteral("el"), label);
    if (value.isValid())
        addItem(query, QStringLiteral("ev"), value.toString());
    d->enqueue(query, customValues);
}

void GAnalytics::sendScreenView(const QString &screenName, const QVariantMap &customValues)
{
    d->log(Info, QStringLiteral("ScreenView: %1").arg(screenName));
    QUrlQuery query = d->standardQuery(QStringLiteral("screenview"));
    addItem(query, QStringLiteral("cd"), screenName);
    addItem(query, QStringLiteral("an"), d->appName);
    addItem(query, QStringLiteral("av"), d->appVersion);
    d->enqueue(query, customValues);
}

void GAnalytics::sendAppView(const QString &screenName, const QVariantMap &customValues)
{
    // The same screenview hit as sendScreenView(); no separate hit type is sent.
    sendScreenView(screenName, customValues);
}

void GAnalytics::sendException(const QString &exceptionDescription, bool exceptionFatal,
                               const QVariantMap &customValues)
{
    QUrlQuery query = d->standardQuery(QStringLiteral("exception"));
    addItem(query, QStringLiteral("an"), d->appName);
    addItem(query, QStringLiteral("av"), d->appVersion);
    addItem(query, QStringLiteral("exd"), exceptionDescription);
    addItem(query, QStringLiteral("exf"), exceptionFatal ? QStringLiteral("1") : QStringLiteral("0"));
    d->enqueue(query, customValues);
}

void GAnalytics::startSession()
{
    // The session control value travels among the custom values, so "sc" comes after the fixed
    // fields of the hit.
    sendEvent(QStringLiteral("Session"), QStringLiteral("Start"), QString(), QVariant(),
              {{QStringLiteral("sc"), QStringLiteral("start")}});
}

void GAnalytics::endSession()
{
    sendEvent(QStringLiteral("Session"), QStringLiteral("End"), QString(), QVariant(),
              {{QStringLiteral("sc"), QStringLiteral("end")}});
}

void GAnalytics::postMessage()
{
    // Only one post may be under way; a stray call while it runs changes nothing.
    if (d->reply)
        return;

    // Hits too old to count are dropped here in one pass rather than one signal round trip
    // each, so a long backlog cannot nest calls deeply.
    const QDateTime now = QDateTime::currentDateTime();
    // A hit queued exactly 14400000 ms ago is still sent; one that is 1 ms older is dropped.
    while (!d->messageQueue.isEmpty() && d->messageQueue.first().enqueuedAt.msecsTo(now) >= kMaxQueueTime)
        d->messageQueue.removeFirst();

    if (d->messageQueue.isEmpty()) {
        d->waitForNextTick();
        return;
    }
    // The timer stays stopped for the whole post; postMessageFinished() decides what follows.
    d->timer.stop();
    d->setIsSending(true);

    // The connection is kept open only when more hits are waiting behind this one.
    const QByteArray connection = d->messageQueue.size() > 1 ? QByteArrayLiteral("keep-alive") : QByteArrayLiteral("close");
    // A copy: "qt" is added to the copy only, so a retry of the same hit computes a fresh, larger
    // queue time instead of adding a second "qt".
    PendingMessage message = d->messageQueue.first();
    const qint64 queueTime = message.enqueuedAt.msecsTo(now);
    message.query.addQueryItem(QStringLiteral("qt"), QString::number(queueTime));

    d->request.setRawHeader(QByteArrayLiteral("Connection"), connection);
    // Values escaped by addItem() stay escaped in the full encoding. Content-Length is the byte
    // count of this UTF-8 body.
    const QByteArray body = message.query.query(QUrl::FullyEncoded).toUtf8();
    d->request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Made on the first post and owned by this client.
    if (!d->networkManager)
        d->networkManager = new QNetworkAccessManager(this);
    d->reply = d->networkManager->post(d->request, body);
    // No further post can start until postMessageFinished() or setNetworkAccessManager() clears
    // reply.
    connect(d->reply, &QNetworkReply::finished, this, &GAnalytics::postMessageFinished);
}

void GAnalytics::postMessageFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Ignores finished signals from a reply that is no longer the current one, such as one given
    // up by setNetworkAccessManager().
    if (!reply || reply != d->reply)
        return;
    // Cleared first, so that the chained postMessage() below is not stopped by its one-post guard.
    d->reply = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Success needs both no network error and a 2xx status. A 304, or a missing status read as 0,
    // counts as a failure, and the hit stays queued.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
        d->log(Debug, QStringLiteral("Message sent"));
        if (d->failures > 0)
            d->log(Info, QStringLiteral("Posting works again after %1 failed posts").arg(d->failures));
        d->failures = 0;
        if (!d->messageQueue.isEmpty())
            d->messageQueue.removeFirst();
        // Chains on to the next hit. An empty queue then ends in waitForNextTick() with the plain
        // interval, because failures is back to 0.
        emit postNextMessage();
        return;
    }
    // One line for an outage, not one for every retry.
    d->log(d->failures == 0 ? Error : Debug, QStringLiteral("Error posting message: %1").arg(reply->errorString()));
    // Counted after logging, so only the first failure of an outage is logged as an error. The hit
    // stays first in the queue for the retry.
    ++d->failures;
    d->waitForNextTick();
}

// Each hit becomes two strings, its query text and its queue time; the queue itself is left
// unchanged.
QDataStream &operator<<(QDataStream &outStream, const GAnalytics &analytics)
{
    QStringList list;
    for (const PendingMessage &message : analytics.d->messageQueue) {
        list << message.query.query();
        list << message.enqueuedAt.toString(kQueueTimeFormat);
    }
    outStream << list;
    return outStream;
}

QDataStream &operator>>(QDataStream &inStream, GAnalytics &analytics)
{
    QStringList list;
    inStream >> list;
    // Pairs are read until the first empty query or unreadable time. A trailing odd string is
    // ignored, so five strings give at most two hits.
    for (int i = 0; i + 1 < list.size(); i += 2) {
        const QString &queryText = list.at(i);
        const QDateTime enqueuedAt = QDateTime::fromString(list.at(i + 1), kQueueTimeFormat);
        // An unreadable time would give the hit a queue time of 0 and keep it forever.
        if (queryText.isEmpty() || !enqueuedAt.isValid())
            break;
        // Appended with their original times, so postMessage() drops those that have since grown
        // too old and reports the rest with their whole queue time.
        analytics.d->messageQueue.append(PendingMessage{QUrlQuery(queryText), enqueuedAt});
    }
    return inStream;
}
