/*
 * Drives the GAnalytics client end to end against a local HTTP test server. Each test builds a
 * client aimed at that server, queues hits through the public send methods, triggers sending, and
 * inspects the captured form-encoded POSTs in arrival order. A message handler installed in
 * initTestCase gathers the client's "[Analytics]" log lines into a shared list that init clears,
 * so tests can count errors and check log levels. The queue is observed and seeded by streaming
 * the client through QDataStream as a QStringList of alternating query and queue-time entries.
 * init resets the server's status, delay and recorded requests before every test row.
 */
#include "httptestserver.h"
#include "services/ganalytics.h"
#include "services/serviceconfig.h"
#include "testsupport.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The client's diagnostic lines, caught on their way to Qt's debug output.
QStringList analyticsMessages;
// Holds whatever handler was active before initTestCase, so caught messages still reach Qt's
// normal output and cleanupTestCase can put it back.
QtMessageHandler previousHandler = nullptr;

// Records a line only when it carries the client's prefix and then always forwards it, so
// filtering here never hides output from the console.
void catchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("[Analytics]")))
        analyticsMessages << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Passed to every client the tests build, and compared with the tid field of sent hits.
const QString kTrackingId = QStringLiteral("UA-123456789-1");
// Matches the queue's time entries, including the double colon between minutes and seconds;
// loadQueue rejects a time entry that does not parse in this form, as the "unreadable time" row
// shows.
const QString kQueueTimeFormat = QStringLiteral("yyyy,MM,dd-hh:mm::ss:zzz");

// Reads the pending queue by streaming the client out and reading the bytes back as a QStringList,
// which only works while the client's stream form is exactly such a list. The inner scope ends the
// writing stream before a reader opens the same buffer. The result alternates query and queue
// time, so two entries make one hit.
QStringList queueOf(const GAnalytics &client)
{
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out << client;
    }
    QDataStream in(buffer);
    QStringList list;
    in >> list;
    return list;
}

// The reverse of queueOf: a plain list is written and streamed into the client, letting tests
// plant hits with chosen ages or malformed pairs without calling any send method.
void loadQueue(GAnalytics &client, const QStringList &list)
{
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out << list;
    }
    QDataStream in(buffer);
    in >> client;
}

// Formats the primary screen's size the way hits report sr, for example a 1280 by 800 screen gives
// "1280x800".
QString screenResolution()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

class TestGAnalytics : public QObject
{
    Q_OBJECT

private:
    // A single server serves the whole test case; its recorded requests pile up across calls until
    // init clears them, so request counts in a test are totals since that test began.
    HttpTestServer m_server;

    // A client aimed at the test server whose timer stays out of the way; the tests start
    // sending themselves.
    std::unique_ptr<GAnalytics> makeClient()
    {
        auto client = std::make_unique<GAnalytics>(kTrackingId);
        client->setSendInterval(600000);
        // Relies on the server's address passing the client's address policy checked in
        // serviceAddressPolicy; a refused address leaves the default service URL in place and hits
        // would never reach this server.
        client->setBaseUrl(m_server.baseUrl());
        return client;
    }

    // Sends what the client holds and waits until count requests arrived and it is idle.
    bool sendAll(GAnalytics &client, int count)
    {
        client.startSending();
        return m_server.waitForRequests(count) &&
               QTest::qWaitFor([&client] { return !client.isSending(); }, 10000);
    }

private slots:
    // The application version set here is what hits report as av, which the tests compare with
    // "2.0.0". QNetworkReply pointers are registered so QSignalSpy can store the argument of
    // QNetworkAccessManager::finished.
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QCoreApplication::setApplicationVersion(QString::fromLatin1(services::kAppVersion));
        QVERIFY(m_server.listen());
        qRegisterMetaType<QNetworkReply *>();
        previousHandler = qInstallMessageHandler(catchMessages);
    }

    // Restores the handler saved in initTestCase so messages after this test case are no longer
    // collected into the shared list.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    // Removing the saved user id means a value stored by propertiesSignalOnChange cannot leak into
    // later hits; the saved client id is left alone so every client in a run shares it.
    void init()
    {
        m_server.setResponse(200);
        m_server.setResponseDelay(0);
        m_server.clearRequests();
        analyticsMessages.clear();
        QSettings().remove(QStringLiteral("GAnalytics-uid"));
    }

    // The keys column gives the exact order of form fields. head is the common prefix; el and ev
    // appear only when given, custom values follow in QVariantMap key order, and qt always comes
    // last. A QVariant holding zero is still valid, so ev is sent for it, while an invalid
    // QVariant leaves ev out.
    void eventHitParameters_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantMap>("customValues");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("keys");

        const QStringList head = {"v", "tid", "cid", "t", "ul", "vp", "sr", "an", "av", "ec", "ea"};
        QTest::newRow("no label, no value") << QString() << QVariant() << QVariantMap() << QString()
                                            << head + QStringList{"qt"};
        QTest::newRow("label and value") << QStringLiteral("MP3") << QVariant(7) << QVariantMap() << QString()
                                         << head + QStringList{"el", "ev", "qt"};
        QTest::newRow("zero is a value") << QString() << QVariant(0) << QVariantMap() << QString()
                                         << head + QStringList{"ev", "qt"};
        // Ampersand, plus, a percent-escape look-alike, a non-ASCII letter, question mark and hash
        // must all survive encoding as one el field and decode back to the same text.
        QTest::newRow("text needing escapes") << QStringLiteral("Rock & Roll + 100%25 = é?#") << QVariant()
                                              << QVariantMap() << QString() << head + QStringList{"el", "qt"};
        // cd2 is inserted before cd1, but the expected keys put cd1 first, showing the order comes
        // from the map's sorting and not from insertion.
        QTest::newRow("custom values in key order")
            << QStringLiteral("x") << QVariant()
            << QVariantMap{{QStringLiteral("cd2"), QStringLiteral("b")}, {QStringLiteral("cd1"), 3}} << QString()
            << head + QStringList{"el", "cd1", "cd2", "qt"};
        QStringList withUid = head;
        // Index 3 places uid right after cid and before t.
        withUid.insert(3, QStringLiteral("uid"));
        QTest::newRow("user id") << QString() << QVariant() << QVariantMap() << QStringLiteral("user 7")
                                 << withUid + QStringList{"qt"};
    }

    // Checks every field of an event hit against the value the client or the environment should
    // supply. cid must equal the id saved in settings, and vp is present but empty because no
    // viewport size is set.
    void eventHitParameters()
    {
        QFETCH(QString, label);
        QFETCH(QVariant, value);
        QFETCH(QVariantMap, customValues);
        QFETCH(QString, userId);
        QFETCH(QStringList, keys);

        auto client = makeClient();
        if (!userId.isEmpty())
            client->setUserID(userId);
        client->sendEvent(QStringLiteral("Function"), QStringLiteral("Add"), label, value, customValues);
        QVERIFY(sendAll(*client, 1));
        QCOMPARE(m_server.requestCount(), 1);

        const HttpTestServer::Request hit = m_server.requests().first();
        QCOMPARE(hit.method, QByteArray("POST"));
        QCOMPARE(hit.path, QStringLiteral("/collect"));
        QCOMPARE(hit.formKeys(), keys);
        QCOMPARE(hit.formValue("v"), QStringLiteral("1"));
        QCOMPARE(hit.formValue("tid"), kTrackingId);
        QCOMPARE(hit.formValue("cid"), QSettings().value(QStringLiteral("GAnalytics-cid")).toString());
        QCOMPARE(hit.formValue("uid"), userId);
        QCOMPARE(hit.formValue("t"), QStringLiteral("event"));
        QCOMPARE(hit.formValue("ul"), client->language());
        QCOMPARE(hit.formValue("vp"), QString());
        QCOMPARE(hit.formValue("sr"), screenResolution());
        QCOMPARE(hit.formValue("an"), QCoreApplication::applicationName());
        QCOMPARE(hit.formValue("av"), QStringLiteral("2.0.0"));
        QCOMPARE(hit.formValue("ec"), QStringLiteral("Function"));
        QCOMPARE(hit.formValue("ea"), QStringLiteral("Add"));
        QCOMPARE(hit.formValue("el"), label);
        QCOMPARE(hit.formValue("ev"), value.isValid() ? value.toString() : QString());
        for (auto it = customValues.cbegin(); it != customValues.cend(); ++it)
            QCOMPARE(hit.formValue(it.key()), it.value().toString());

        // qt is the hit's age in milliseconds at send time; a freshly queued hit must be under a
        // minute old.
        bool ok = false;
        const qlonglong queueTime = hit.formValue("qt").toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY(queueTime >= 0 && queueTime < 60000);
    }

    // screenview and appview yield identical hits, exceptions carry exf "1" or "0" for fatal or
    // not, and session calls send Session events whose sc field is start or end. Only the view
    // calls take custom values, so mode appears only in their key lists.
    void hitTypes_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariantMap>("values");

        const QStringList head = {"v", "tid", "cid", "t", "ul", "vp", "sr"};
        QTest::newRow("screen view") << "screenview" << head + QStringList{"cd", "an", "av", "mode", "qt"}
                                     << QVariantMap{{"t", "screenview"}, {"cd", "Home"}, {"mode", "dark"}};
        QTest::newRow("app view") << "appview" << head + QStringList{"cd", "an", "av", "mode", "qt"}
                                  << QVariantMap{{"t", "screenview"}, {"cd", "Home"}, {"mode", "dark"}};
        QTest::newRow("fatal exception") << "fatal" << head + QStringList{"an", "av", "exd", "exf", "qt"}
                                         << QVariantMap{{"t", "exception"}, {"exd", "Oops"}, {"exf", "1"}};
        QTest::newRow("exception") << "nonfatal" << head + QStringList{"an", "av", "exd", "exf", "qt"}
                                   << QVariantMap{{"t", "exception"}, {"exd", "Oops"}, {"exf", "0"}};
        QTest::newRow("session start") << "start" << head + QStringList{"an", "av", "ec", "ea", "sc", "qt"}
                                       << QVariantMap{{"ec", "Session"}, {"ea", "Start"}, {"sc", "start"}};
        QTest::newRow("session end") << "end" << head + QStringList{"an", "av", "ec", "ea", "sc", "qt"}
                                     << QVariantMap{{"ec", "Session"}, {"ea", "End"}, {"sc", "end"}};
    }

    // The call column picks the client method; sendException without a second argument is expected
    // to produce exf "1", so its default is fatal.
    void hitTypes()
    {
        QFETCH(QString, call);
        QFETCH(QStringList, keys);
        QFETCH(QVariantMap, values);

        auto client = makeClient();
        const QVariantMap custom{{QStringLiteral("mode"), QStringLiteral("dark")}};
        if (call == QLatin1String("screenview"))
            client->sendScreenView(QStringLiteral("Home"), custom);
        else if (call == QLatin1String("appview"))
            client->sendAppView(QStringLiteral("Home"), custom);
        else if (call == QLatin1String("fatal"))
            client->sendException(QStringLiteral("Oops"));
        else if (call == QLatin1String("nonfatal"))
            client->sendException(QStringLiteral("Oops"), false);
        else if (call == QLatin1String("start"))
            client->startSession();
        else
            client->endSession();
        QVERIFY(sendAll(*client, 1));

        const HttpTestServer::Request hit = m_server.requests().first();
        QCOMPARE(hit.formKeys(), keys);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(hit.formValue(it.key()), it.value().toString());
        QCOMPARE(hit.formValue("an"), QCoreApplication::applicationName());
    }

    // With the setting removed, constructing the first client must create and save a client id at
    // once, since it is read back before anything is sent. The pattern is a braced lowercase UUID.
    void clientIdIsKeptAcrossRuns()
    {
        QSettings().remove(QStringLiteral("GAnalytics-cid"));
        auto first = makeClient();
        const QString cid = QSettings().value(QStringLiteral("GAnalytics-cid")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"))
                    .match(cid)
                    .hasMatch());
        first->sendEvent(QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(sendAll(*first, 1));
        first.reset();

        auto second = makeClient();
        second->sendEvent(QStringLiteral("A"), QStringLiteral("2"));
        // Two requests in total, because the first client's hit is still recorded by the server;
        // both must carry the same saved client id.
        QVERIFY(sendAll(*second, 2));
        QCOMPARE(m_server.requests().at(0).formValue("cid"), cid);
        QCOMPARE(m_server.requests().at(1).formValue("cid"), cid);
    }

    // Content-Length must equal the received body size. The User-Agent joins application name,
    // version, system information, system locale name and the Qt version used at build time.
    void requestHeaders()
    {
        auto client = makeClient();
        client->sendEvent(QStringLiteral("A"), QStringLiteral("B"));
        QVERIFY(sendAll(*client, 1));
        const HttpTestServer::Request hit = m_server.requests().first();

        QCOMPARE(hit.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(hit.header("Content-Length").toInt(), hit.body.size());
        const QString agent = QString::fromUtf8(hit.header("User-Agent"));
        const QString expected = QStringLiteral("%1/%2 (%3; %4) GAnalytics/1.0 (Qt/%5)")
                                     .arg(QCoreApplication::applicationName(), QStringLiteral("2.0.0"),
                                          GAnalytics::systemInformation(), QLocale::system().name(),
                                          QStringLiteral(QT_VERSION_STR));
        QCOMPARE(agent, expected);
        // Holds only where systemInformation reports an X11 Linux host, so this test ties the
        // suite to such a build environment.
        QVERIFY2(QRegularExpression(QStringLiteral("^X11; Linux \\w+$")).match(GAnalytics::systemInformation()).hasMatch(),
                 qPrintable(GAnalytics::systemInformation()));
    }

    // One call queues four System events in a fixed order: operating system, locale name, country
    // name and screen resolution, each as the el of its hit.
    void systemEvents()
    {
        auto client = makeClient();
        client->sendSystemEvent();
        QVERIFY(sendAll(*client, 4));
        QCOMPARE(m_server.requestCount(), 4);

        const QStringList actions = {"SysOS", "SysLanguage", "SysCountry", "SysScreenResolution"};
        const QStringList labels = {GAnalytics::systemInformation(), QLocale::system().name(),
                                    QLocale::countryToString(QLocale::system().country()), screenResolution()};
        for (int i = 0; i < 4; ++i) {
            const HttpTestServer::Request hit = m_server.requests().at(i);
            QCOMPARE(hit.formValue("ec"), QStringLiteral("System"));
            QCOMPARE(hit.formValue("ea"), actions.at(i));
            QCOMPARE(hit.formValue("el"), labels.at(i));
        }
    }

    // Five queued hits must go out strictly one after another, each POST waiting for the previous
    // reply. Every request but the last asks to keep the connection alive and the last closes it,
    // so the client knows when the queue drains. isSendingChanged fires once on start and once at
    // the end, not per hit.
    void queuedHitsGoOutOneAtATime()
    {
        auto client = makeClient();
        QSignalSpy sending(client.get(), &GAnalytics::isSendingChanged);
        for (int i = 0; i < 5; ++i)
            client->sendEvent(QStringLiteral("Queue"), QString::number(i));
        // Slow answers: a client that did not wait for each reply would overlap its posts.
        m_server.setResponseDelay(40);
        QVERIFY(sendAll(*client, 5));

        QCOMPARE(m_server.requestCount(), 5);
        QCOMPARE(m_server.maxConcurrentRequests(), 1);
        QList<QByteArray> connections;
        for (int i = 0; i < 5; ++i) {
            connections << m_server.requests().at(i).header("Connection");
            QCOMPARE(m_server.requests().at(i).formValue("ea"), QString::number(i));
        }
        QCOMPARE(connections, (QList<QByteArray>{"keep-alive", "keep-alive", "keep-alive", "keep-alive", "close"}));
        QCOMPARE(sending.count(), 2);
        QCOMPARE(sending.at(0).at(0).toBool(), true);
        QCOMPARE(sending.at(1).at(0).toBool(), false);
        QVERIFY(queueOf(*client).isEmpty());
    }

    // Status 0 stands for a refused connection rather than an HTTP answer.
    void failedPostIsRetriedAtNextTick_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("connection refused") << 0;
    }

    // A failed post must leave its hit queued (two entries) and log one error; it goes out again
    // at the next timer tick after switching to a working server. For the refused case nothing
    // reaches m_server, so the first count is zero.
    void failedPostIsRetriedAtNextTick()
    {
        QFETCH(int, status);

        auto client = makeClient();
        HttpTestServer refusing;
        if (status == 0) {
            QVERIFY(refusing.listen());
            client->setBaseUrl(refusing.baseUrl());
            // Closing after reading the address leaves a port where nothing listens, so the post
            // is refused.
            refusing.close();
        } else {
            m_server.setResponse(status, QByteArrayLiteral("no"));
        }
        client->sendEvent(QStringLiteral("Retry"), QStringLiteral("Me"));
        client->startSending();
        // Sending must already be under way when startSending returns.
        QVERIFY(client->isSending());
        QTRY_VERIFY_WITH_TIMEOUT(!client->isSending(), 10000);

        QCOMPARE(analyticsMessages.size(), 1);
        QVERIFY2(analyticsMessages.first().startsWith(QLatin1String("[Analytics] Error posting message: ")),
                 qPrintable(analyticsMessages.first()));
        QCOMPARE(queueOf(*client).size(), 2);
        QCOMPARE(m_server.requestCount(), status == 0 ? 0 : 1);

        m_server.setResponse(200);
        client->setBaseUrl(m_server.baseUrl());
        const int before = m_server.requestCount();
        // Changing the interval has to restart the timer, since nothing else triggers the retry
        // here.
        client->setSendInterval(50);
        QVERIFY(m_server.waitForRequests(before + 1));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isSending(), 10000);

        const HttpTestServer::Request retry = m_server.requests().last();
        QCOMPARE(retry.formValue("ea"), QStringLiteral("Me"));
        const qlonglong retryAge = retry.formValue("qt").toLongLong();
        // The retry waited for a timer tick after the failed post (a coarse timer may fire a
        // little early, hence half the interval).
        const qlonglong firstAge = status == 0 ? 0 : m_server.requests().first().formValue("qt").toLongLong();
        // With a 50 ms interval the retry's queue age must exceed the first attempt's by at least
        // 25 ms, for example a first post at qt 3 needs a retry at qt 28 or later.
        QVERIFY2(retryAge >= firstAge + 25, qPrintable(QStringLiteral("%1 vs %2").arg(retryAge).arg(firstAge)));
        QVERIFY(queueOf(*client).isEmpty());
        QCOMPARE(m_server.requestCount(), before + 1);
    }

    // While posts fail the tries grow apart, and the outage is logged once; after a post goes
    // through, the next outage is logged again.
    void failuresBackOffAndAreLoggedOnce()
    {
        // A 40 ms interval with a failing server: the gaps between tries must grow each time, and
        // only one error line may appear however many tries fail.
        auto client = makeClient();
        m_server.setResponse(500, QByteArrayLiteral("no"));
        client->setSendInterval(40);
        client->sendEvent(QStringLiteral("Retry"), QStringLiteral("Backoff"));
        client->startSending();
        // Tries at about 0, 80, 240, 560 and 1200 ms; a fixed 40 ms would make some 37.
        QTest::qWait(1500);
        const QList<HttpTestServer::Request> tries = m_server.requests();
        QVERIFY2(tries.size() >= 2 && tries.size() <= 6, qPrintable(QString::number(tries.size())));
        qlonglong previousGap = 0;
        for (int i = 1; i < tries.size(); ++i) {
            // Gaps are measured from qt differences, the client's own ages of the same hit, rather
            // than from arrival times at the server.
            const qlonglong gap = tries.at(i).formValue("qt").toLongLong() - tries.at(i - 1).formValue("qt").toLongLong();
            QVERIFY2(gap > previousGap, qPrintable(QStringLiteral("%1 after %2").arg(gap).arg(previousGap)));
            previousGap = gap;
        }
        auto errors = [] {
            return analyticsMessages.filter(QStringLiteral("[Analytics] Error posting message: ")).size();
        };
        QCOMPARE(errors(), 1);

        // The service is back: the hit goes out at the next try and the pace is the normal one.
        m_server.setResponse(200);
        // Once the service answers, the queue must empty, and sendInterval still reads the
        // configured 40, so backing off does not change the property.
        QTRY_VERIFY_WITH_TIMEOUT(queueOf(*client).isEmpty(), 10000);
        QCOMPARE(client->sendInterval(), 40);
        m_server.setResponse(500, QByteArrayLiteral("no"));
        const int before = m_server.requestCount();
        // No startSending here: the hit must go out on the running 40 ms timer, and the new
        // failure must be logged again as a second error.
        client->sendEvent(QStringLiteral("Retry"), QStringLiteral("Again"));
        QVERIFY(m_server.waitForRequests(before + 1));
        QTRY_COMPARE_WITH_TIMEOUT(errors(), 2, 5000);
    }

    // The client has no manager until its first post, then creates one parented to itself.
    // Supplying an external manager must discard the own one, possibly later, hence the wait on
    // the QPointer, and route the next post through the external one.
    void replacingTheNetworkManager()
    {
        auto client = makeClient();
        QCOMPARE(client->networkAccessManager(), nullptr);
        client->sendEvent(QStringLiteral("Manager"), QStringLiteral("Own"));
        QVERIFY(sendAll(*client, 1));
        QPointer<QNetworkAccessManager> own = client->networkAccessManager();
        QVERIFY(own);
        QCOMPARE(own->parent(), client.get());

        QNetworkAccessManager external;
        QSignalSpy used(&external, &QNetworkAccessManager::finished);
        client->setNetworkAccessManager(&external);
        QCOMPARE(client->networkAccessManager(), &external);
        QTRY_VERIFY_WITH_TIMEOUT(own.isNull(), 10000);

        client->sendEvent(QStringLiteral("Manager"), QStringLiteral("External"));
        QVERIFY(sendAll(*client, 2));
        QCOMPARE(used.count(), 1);
        QCOMPARE(m_server.requests().at(1).formValue("ea"), QStringLiteral("External"));
    }

    // A post under way when the manager is replaced is given up and its hit sent again.
    void replacingTheNetworkManagerDuringAPost()
    {
        auto client = makeClient();
        m_server.setResponseDelay(300);
        client->sendEvent(QStringLiteral("Manager"), QStringLiteral("Replaced"));
        client->startSending();
        QVERIFY(m_server.waitForRequests(1));
        QVERIFY(client->isSending());

        QNetworkAccessManager replacement;
        QSignalSpy used(&replacement, &QNetworkAccessManager::finished);
        client->setNetworkAccessManager(&replacement);
        QVERIFY(!client->isSending());
        QCOMPARE(queueOf(*client).size(), 2);

        m_server.setResponseDelay(0);
        client->setSendInterval(50);
        QVERIFY(m_server.waitForRequests(2));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isSending(), 10000);
        QVERIFY(queueOf(*client).isEmpty());
        QCOMPARE(used.count(), 1);
        QCOMPARE(m_server.requests().at(1).formValue("ea"), QStringLiteral("Replaced"));
    }

    // The external manager is declared before the client, so it outlives the client at scope end
    // as well as during the test. The test passes when the reply completes and nothing crashes
    // after the client is gone.
    void destroyedDuringAPost()
    {
        QNetworkAccessManager external;
        QSignalSpy finished(&external, &QNetworkAccessManager::finished);
        auto client = makeClient();
        client->setNetworkAccessManager(&external);
        m_server.setResponseDelay(100);
        client->sendEvent(QStringLiteral("Client"), QStringLiteral("Gone"));
        client->startSending();
        QVERIFY(m_server.waitForRequests(1));
        client.reset();
        // The reply finishes on its own without reaching the deleted client.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
    }

    // The rows show the grading: "Message sent" appears at Debug only, the screen view line at
    // Info and above, the posting error at Error and above, and None silences everything.
    void logLevels_data()
    {
        QTest::addColumn<GAnalytics::LogLevel>("level");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected");

        const QString sent = QStringLiteral("[Analytics] Message sent");
        const QString failed = QStringLiteral("[Analytics] Error posting message: ");
        const QString view = QStringLiteral("[Analytics] ScreenView: Home");
        QTest::newRow("debug: sent") << GAnalytics::Debug << "sent" << sent;
        QTest::newRow("info: sent") << GAnalytics::Info << "sent" << QString();
        QTest::newRow("info: screen view") << GAnalytics::Info << "view" << view;
        QTest::newRow("error: screen view") << GAnalytics::Error << "view" << QString();
        QTest::newRow("error: failed") << GAnalytics::Error << "failed" << failed;
        QTest::newRow("none: failed") << GAnalytics::None << "failed" << QString();
    }

    // The default level is Error. In the view scenario nothing is sent, so the screen view line
    // must be logged when the view is queued.
    void logLevels()
    {
        QFETCH(GAnalytics::LogLevel, level);
        QFETCH(QString, scenario);
        QFETCH(QString, expected);

        auto client = makeClient();
        QCOMPARE(client->logLevel(), GAnalytics::Error);
        client->setLogLevel(level);
        if (scenario == QLatin1String("view")) {
            client->sendScreenView(QStringLiteral("Home"));
        } else {
            if (scenario == QLatin1String("failed"))
                m_server.setResponse(404);
            client->sendEvent(QStringLiteral("Log"), QStringLiteral("Level"));
            QVERIFY(sendAll(*client, 1));
        }
        if (expected.isEmpty()) {
            QCOMPARE(analyticsMessages, QStringList());
        } else {
            QCOMPARE(analyticsMessages.size(), 1);
            QVERIFY2(analyticsMessages.first().startsWith(expected), qPrintable(analyticsMessages.first()));
        }
    }

    // old is one second past four hours. The sent column lists the indices that must go out: hits
    // older than four hours are dropped while those just under that limit, such as four hours less
    // a minute, are sent.
    void oldHitsAreDropped_data()
    {
        QTest::addColumn<QList<int>>("agesInSeconds");
        QTest::addColumn<QStringList>("sent");

        const int old = 4 * 3600 + 1;
        QTest::newRow("old, then recent") << QList<int>{old, 10} << QStringList{"1"};
        QTest::newRow("recent between old ones") << QList<int>{5 * 3600, 10, old} << QStringList{"1"};
        QTest::newRow("only old ones") << QList<int>{old, 6 * 3600} << QStringList();
        QTest::newRow("just under four hours") << QList<int>{4 * 3600 - 60} << QStringList{"0"};
    }

    // Builds a queue of hits whose times lie the given seconds in the past, loads it and sends.
    // Every queued hit must be gone afterwards, whether sent or dropped.
    void oldHitsAreDropped()
    {
        QFETCH(QList<int>, agesInSeconds);
        QFETCH(QStringList, sent);

        const QDateTime now = QDateTime::currentDateTime();
        QStringList stored;
        for (int i = 0; i < agesInSeconds.size(); ++i) {
            stored << QStringLiteral("v=1&tid=%1&cid=c&t=event&ec=Aged&ea=%2").arg(kTrackingId).arg(i);
            stored << now.addSecs(-agesInSeconds.at(i)).toString(kQueueTimeFormat);
        }
        auto client = makeClient();
        loadQueue(*client, stored);
        QCOMPARE(queueOf(*client).size(), stored.size());

        client->startSending();
        // When every hit is too old no request arrives, so only the idle state is awaited.
        if (!sent.isEmpty())
            QVERIFY(m_server.waitForRequests(sent.size()));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isSending(), 10000);
        QVERIFY(queueOf(*client).isEmpty());

        QStringList actions;
        for (const auto &request : m_server.requests()) {
            actions << request.formValue("ea");
            const int index = actions.last().toInt();
            const qlonglong queueTime = request.formValue("qt").toLongLong();
            // qt must come from the stored queue time, not from load time: an age of 10 seconds
            // must give qt from 10000 up to but not including 70000.
            const qlonglong age = agesInSeconds.at(index) * 1000LL;
            QVERIFY2(queueTime >= age && queueTime < age + 60000, qPrintable(request.formValue("qt")));
        }
        QCOMPARE(actions, sent);
    }

    // Two hits give four entries. Their time entries must match the queue format and not lie in
    // the future. A second client loading them must stream out the same list, and the escaped
    // label and description must arrive decoded.
    void queueStreamRoundTrip()
    {
        auto writer = makeClient();
        writer->sendEvent(QStringLiteral("Stream"), QStringLiteral("One"), QStringLiteral("a + b = 100%"));
        writer->sendException(QStringLiteral("Bad & worse"), false);
        const QStringList stored = queueOf(*writer);
        QCOMPARE(stored.size(), 4);
        const QRegularExpression timeForm(QStringLiteral("^\\d{4},\\d{2},\\d{2}-\\d{2}:\\d{2}::\\d{2}:\\d{3}$"));
        QVERIFY2(timeForm.match(stored.at(1)).hasMatch(), qPrintable(stored.at(1)));
        QVERIFY2(timeForm.match(stored.at(3)).hasMatch(), qPrintable(stored.at(3)));
        QVERIFY(QDateTime::fromString(stored.at(1), kQueueTimeFormat) <= QDateTime::currentDateTime());
        writer.reset();

        auto reader = makeClient();
        loadQueue(*reader, stored);
        QCOMPARE(queueOf(*reader), stored);
        QVERIFY(sendAll(*reader, 2));
        QCOMPARE(m_server.requests().at(0).formValue("el"), QStringLiteral("a + b = 100%"));
        QCOMPARE(m_server.requests().at(1).formValue("exd"), QStringLiteral("Bad & worse"));
        QCOMPARE(m_server.requests().at(1).formValue("exf"), QStringLiteral("0"));
    }

    // Loading stops at the first bad pair and keeps only the pairs before it: an incomplete, empty
    // or unreadable pair ends the load even when good pairs follow, and an empty list loads
    // nothing.
    void queueStreamStopsAtBadPair_data()
    {
        const QString q = QStringLiteral("v=1&t=event&ec=S");
        const QString t = QDateTime::currentDateTime().toString(kQueueTimeFormat);
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("two pairs") << QStringList{q, t, q, t} << 2;
        QTest::newRow("incomplete last pair") << QStringList{q, t, q} << 1;
        QTest::newRow("empty time") << QStringList{q, t, q, QString(), q, t} << 1;
        QTest::newRow("empty query") << QStringList{QString(), t, q, t} << 0;
        QTest::newRow("unreadable time") << QStringList{q, QStringLiteral("yesterday"), q, t} << 0;
        QTest::newRow("nothing") << QStringList() << 0;
    }

    void queueStreamStopsAtBadPair()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, loaded);
        auto client = makeClient();
        loadQueue(*client, stored);
        QCOMPARE(queueOf(*client).size(), loaded * 2);
    }

    // Each row names a property with a notify signal and a value differing from what makeClient
    // sets; 600001 differs from the 600000 interval by one so the setter sees a change. hitKey
    // names the form field the value must appear in, where there is one.
    void propertiesSignalOnChange_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("hitKey");
        QTest::newRow("logLevel") << QByteArray("logLevel") << QVariant::fromValue(GAnalytics::Debug) << QString();
        QTest::newRow("viewportSize") << QByteArray("viewportSize") << QVariant("1024x768") << "vp";
        QTest::newRow("language") << QByteArray("language") << QVariant("de-de") << "ul";
        QTest::newRow("trackingID") << QByteArray("trackingID") << QVariant("UA-987654321-2") << "tid";
        QTest::newRow("userID") << QByteArray("userID") << QVariant("someone") << "uid";
        QTest::newRow("sendInterval") << QByteArray("sendInterval") << QVariant(600001) << QString();
    }

    // Setting the same value twice must emit the notify signal once, so setters signal only on a
    // real change. A new userID must also be saved in settings under GAnalytics-uid.
    void propertiesSignalOnChange()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, hitKey);

        auto client = makeClient();
        const QMetaProperty meta =
            client->metaObject()->property(client->metaObject()->indexOfProperty(property.constData()));
        QVERIFY(meta.isValid() && meta.hasNotifySignal());
        QSignalSpy changed(client.get(), meta.notifySignal());
        QVERIFY(client->setProperty(property.constData(), value));
        QVERIFY(client->setProperty(property.constData(), value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(client->property(property.constData()), value);

        if (!hitKey.isEmpty()) {
            client->sendEvent(QStringLiteral("P"), QStringLiteral("Q"));
            QVERIFY(sendAll(*client, 1));
            QCOMPARE(m_server.requests().first().formValue(hitKey), value.toString());
        }
        if (property == "userID")
            QCOMPARE(QSettings().value(QStringLiteral("GAnalytics-uid")).toString(), value.toString());
    }

    void serviceAddressPolicy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://collect.example.org" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http to a remote host") << "http://collect.example.org" << false;
        QTest::newRow("http to a host name") << "http://localhost:8080" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << QString() << false;
    }

    // A new client starts at the default https service URL; a refused address must return false
    // and leave that URL unchanged.
    void serviceAddressPolicy()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);

        GAnalytics client(kTrackingId);
        QCOMPARE(client.baseUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(client.baseUrl(), QUrl(QString::fromLatin1(services::kAnalyticsBaseUrl)));
        analyticsMessages.clear();
        QCOMPARE(client.setBaseUrl(QUrl(address)), accepted);
        QCOMPARE(client.baseUrl(), accepted ? QUrl(address) : QUrl(QString::fromLatin1(services::kAnalyticsBaseUrl)));
    }

    // The system locale is read once per process, so the check runs in a child process of
    // this test started with another locale.
    void systemLocaleInHits()
    {
        // Without the variable this is the parent run: it starts this same test binary with only
        // this test function and a German locale, and passes when the child exits normally with
        // code 0. Merged output becomes the failure message.
        const QByteArray expected = qgetenv("SONNARY_EXPECT_LOCALE");
        if (expected.isEmpty()) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
            env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
            env.insert(QStringLiteral("SONNARY_EXPECT_LOCALE"), QStringLiteral("de_DE"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("systemLocaleInHits")});
            QVERIFY(child.waitForFinished(60000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     child.readAll().constData());
            return;
        }
        // In the child, ul must turn the locale name into lowercase with a hyphen, de_DE becoming
        // de-de, while the User-Agent keeps the name as de_DE.
        QCOMPARE(QLocale::system().name(), QString::fromLatin1(expected));
        auto client = makeClient();
        client->sendEvent(QStringLiteral("L"), QStringLiteral("C"));
        QVERIFY(sendAll(*client, 1));
        const HttpTestServer::Request hit = m_server.requests().first();
        QCOMPARE(hit.formValue("ul"), QStringLiteral("de-de"));
        QVERIFY2(hit.header("User-Agent").contains("; de_DE) GAnalytics/1.0 (Qt/"), hit.header("User-Agent").constData());
    }
};

// QTEST_MAIN creates the application object matching the linked Qt modules; a GUI application is
// needed because screenResolution queries the primary screen.
QTEST_MAIN(TestGAnalytics)
#include "tst_ganalytics.moc"
