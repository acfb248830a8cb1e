/*
 * Drives the process-wide BusinessManager against two local HTTP test servers and checks what each
 * server hears and what the manager reports back: one server receives the analytics hits and the
 * other answers version checks. initTestCase starts both servers, and
 * addressesAreHttpsUnlessLoopback points the manager at them, so every later test depends on those
 * two having run first. init resets only the update server before each test. The collect server's
 * request list is cleared only inside reportingOffSendsNothing, so the analytics tests read a
 * count first and index from it. Version checks go through runCheck, which waits for
 * versionCheckFinished and unpacks its single map argument.
 */
#include "base/utils.h"
#include "base/vlog.h"
#include "httptestserver.h"
#include "services/businessmanager.h"
#include "services/ganalytics.h"
#include "services/serviceconfig.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Result = QMap<QString, QVariant>;
// The key under which the manager stores its verdict in the result map; the rows below expect
// available, uptodate or failed, and no key at all when the answered version is older, unreadable
// or missing.
const QString kResultKey = QStringLiteral("Check Reult");

// Flushes the logger so that lines written just before are on disk, then concatenates every
// app*.txt file in the log directory; files that fail to open are skipped, and callers only ever
// search the text with contains.
QString logText()
{
    vlog::flush();
    QString text;
    const QDir dir(utils::getLogPath());
    for (const QString &name : dir.entryList({QStringLiteral("app*.txt")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    return text;
}

// Runs the callable on a new QThread and blocks until it returns, so the call is made from a
// thread other than the GUI one; the thread object is destroyed when this returns.
template <typename Function>
void runOnWorkerThread(Function function)
{
    std::unique_ptr<QThread> thread(QThread::create(function));
    thread->start();
    thread->wait();
}

} // namespace

// The manager is one object per process, so the tests share it and run in order: its first
// event is sent by firstEventBringsSystemAndProduct.
class TestBusinessManager : public QObject
{
    Q_OBJECT

private:
    // Receives the analytics hits; its recorded requests pile up across tests.
    HttpTestServer m_collect;
    // Answers version checks; init resets its status, body, delay and recorded requests before
    // each test.
    HttpTestServer m_updates;

    // Starts one version check and waits up to ten seconds for versionCheckFinished; a timeout or
    // a second emission yields a map holding only a test key, which no expected row contains, so
    // the comparison fails instead of the test hanging.
    Result runCheck()
    {
        QSignalSpy finished(BusinessManager::instance(), &BusinessManager::versionCheckFinished);
        BusinessManager::instance()->checkLastedVersion();
        if (!finished.wait(10000) || finished.count() != 1)
            return {{QStringLiteral("test"), QStringLiteral("no answer")}};
        return finished.first().first().value<Result>();
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The version reported in the update query and in the Product hit; the expectations below
        // give it as 2.0.0.
        QCoreApplication::setApplicationVersion(QString::fromLatin1(services::kAppVersion));
        // Started before any manager call, so that logText can find the lines written by the tests
        // that follow.
        vlog::initLogger();
        QVERIFY(m_collect.listen());
        QVERIFY(m_updates.listen());
    }

    // QtTest calls this before every test function and before each data row; the collect server is
    // left as it is, so its request count keeps growing.
    void init()
    {
        m_updates.setResponse(200);
        m_updates.setResponseDelay(0);
        m_updates.clearRequests();
    }

    // These are the first calls to instance() in the process, and four threads make them at once;
    // every thread must get the same pointer, and that object must belong to the GUI thread even
    // though a worker asked for it first.
    void oneInstanceOnTheGuiThread()
    {
        // The first calls race each other from worker threads.
        BusinessManager *seen[4] = {};
        std::vector<std::unique_ptr<QThread>> threads;
        for (auto &slot : seen)
            threads.emplace_back(QThread::create([&slot] { slot = BusinessManager::instance(); }));
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(10000));
        // Any slot can serve as the reference; a null one fails the check below.
        BusinessManager *manager = seen[0];
        QVERIFY(manager);
        for (BusinessManager *other : seen)
            QCOMPARE(other, manager);
        QCOMPARE(manager, BusinessManager::instance());
        QCOMPARE(manager->thread(), QCoreApplication::instance()->thread());
    }

    // Defaults must be the compiled https addresses with a send interval of 2000; plain http
    // addresses are refused and leave the previous ones in place, while the test servers'
    // addresses are accepted.
    void addressesAreHttpsUnlessLoopback()
    {
        BusinessManager *manager = BusinessManager::instance();
        QCOMPARE(manager->analyticsBaseUrl(), QUrl(QString::fromLatin1(services::kAnalyticsBaseUrl)));
        QCOMPARE(manager->updateServiceBaseUrl(), QUrl(QString::fromLatin1(services::kUpdateServiceBaseUrl)));
        QCOMPARE(manager->analyticsBaseUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(manager->updateServiceBaseUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(manager->analyticsSendInterval(), 2000);

        QVERIFY(!manager->setUpdateServiceBaseUrl(QUrl(QStringLiteral("http://updates.example.org"))));
        QVERIFY(!manager->setAnalyticsBaseUrl(QUrl(QStringLiteral("http://collect.example.org"))));
        QCOMPARE(manager->updateServiceBaseUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(manager->analyticsBaseUrl().scheme(), QStringLiteral("https"));

        // From here on every test talks to the local servers; nothing restores the compiled
        // addresses.
        QVERIFY(manager->setUpdateServiceBaseUrl(m_updates.baseUrl()));
        QVERIFY(manager->setAnalyticsBaseUrl(m_collect.baseUrl()));
        // A real-looking property: with the placeholder nothing would be sent.
        manager->setAnalyticsTrackingId(QStringLiteral("UA-123456789-1"));
        QCOMPARE(manager->updateServiceBaseUrl(), m_updates.baseUrl());
        QCOMPARE(manager->analyticsBaseUrl(), m_collect.baseUrl());
    }

    // With the send interval cut from 2000 to 20, the first event of the process arrives as six
    // hits: four System hits, one Product hit carrying the version, then the event itself. Each
    // hit must carry the tracking ID set earlier and no ev field.
    void firstEventBringsSystemAndProduct()
    {
        BusinessManager *manager = BusinessManager::instance();
        manager->setAnalyticsSendInterval(20);
        manager->sendGAEvent(QStringLiteral("Lifecycle"), QStringLiteral("Start"), QString(), QVariant(), Result());
        QVERIFY(m_collect.waitForRequests(6));

        // The screen-resolution value is read from the first hit itself, because it depends on the
        // screen of the machine running the test; only its place in the order is checked.
        const QList<QStringList> expected = {
            {"System", "SysOS", GAnalytics::systemInformation()},
            {"System", "SysLanguage", QLocale::system().name()},
            {"System", "SysCountry", QLocale::countryToString(QLocale::system().country())},
            {"System", "SysScreenResolution", m_collect.requests().at(0).formValue("sr")},
            {"Product", "2.0.0", QString()},
            {"Lifecycle", "Start", QString()},
        };
        for (int i = 0; i < expected.size(); ++i) {
            const HttpTestServer::Request hit = m_collect.requests().at(i);
            QCOMPARE((QStringList{hit.formValue("ec"), hit.formValue("ea"), hit.formValue("el")}), expected.at(i));
            QCOMPARE(hit.formValue("tid"), manager->analyticsTrackingId());
            QVERIFY(!hit.formKeys().contains(QStringLiteral("ev")));
        }
        // The compiled tracking ID, which the placeholder row uses to switch sending off, still
        // has to match this pattern, so its shape alone does not tell it apart from the ID set
        // above.
        QVERIFY(QRegularExpression(QStringLiteral("^UA-\\d{9}-\\d$"))
                    .match(QString::fromLatin1(services::kAnalyticsTrackingId))
                    .hasMatch());

        // Later events go out alone.
        manager->sendGAEvent(QStringLiteral("Function"), QStringLiteral("Add"), QStringLiteral("MP3"), QVariant(),
                             Result());
        manager->sendGAEvent(QStringLiteral("Function"), QStringLiteral("Rate"), QStringLiteral("Duplicate"),
                             QVariant(), Result());
        // Indexes 6 and 7 directly follow the six start hits, so the two later events went out in
        // call order, with no second System batch before them.
        QVERIFY(m_collect.waitForRequests(8));
        QCOMPARE(m_collect.requests().at(6).formValue("el"), QStringLiteral("MP3"));
        QCOMPARE(m_collect.requests().at(7).formValue("el"), QStringLiteral("Duplicate"));

        // The start also writes system lines of the form name: value to the log; SysOS and
        // SysScreenResolution are checked.
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("SysOS: ") + GAnalytics::systemInformation()));
        QVERIFY(log.contains(QStringLiteral("SysScreenResolution: ")));
    }

    // Each of the three stops every hit, the queued ones included: the collect server hears
    // nothing until reporting is allowed again.
    void reportingOffSendsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("switched off in the preferences") << QStringLiteral("switch");
        QTest::newRow("DO_NOT_TRACK=1") << QStringLiteral("env");
        QTest::newRow("placeholder tracking ID") << QStringLiteral("placeholder");
    }

    // The row's column how selects one of three ways to turn reporting off; each must also drop a
    // hit that is already queued.
    void reportingOffSendsNothing()
    {
        QFETCH(QString, how);
        BusinessManager *manager = BusinessManager::instance();
        const QString trackingId = manager->analyticsTrackingId();
        manager->setAnalyticsSendInterval(20);
        // Both must hold on entry: the earlier tests leave reporting chosen and active.
        QVERIFY(manager->usageStatisticsChosen());
        QVERIFY(manager->usageStatisticsActive());
        // A hit waiting in the queue when reporting goes off is not sent either.
        m_collect.setResponseDelay(200);
        manager->sendGAEvent(QStringLiteral("Queued"), QStringLiteral("Before"), QString(), QVariant(), Result());
        manager->sendGAEvent(QStringLiteral("Queued"), QStringLiteral("Waiting"), QString(), QVariant(), Result());
        QVERIFY(m_collect.waitForRequests(m_collect.requestCount() + 1));
        // Whichever way the row picks, usageStatisticsActive must turn false right away.
        if (how == QLatin1String("switch"))
            manager->setUsageStatisticsChosen(false);
        else if (how == QLatin1String("env"))
            qputenv("DO_NOT_TRACK", "1");
        else
            manager->setAnalyticsTrackingId(QString::fromLatin1(services::kAnalyticsTrackingId));
        QVERIFY(!manager->usageStatisticsActive());
        const int before = m_collect.requestCount();
        manager->sendGAEvent(QStringLiteral("Lifecycle"), QStringLiteral("Quit"), QString(), QVariant(), Result());
        manager->sendGAEvent(QStringLiteral("Function"), QStringLiteral("Add"), QStringLiteral("MP3"), QVariant(), Result());
        // 700 ms covers the delayed reply and many send intervals of 20, so any hit that was still
        // going to be sent would have arrived by now.
        QTest::qWait(700);
        const int heard = m_collect.requestCount() - before;

        // Everything is put back before the comparisons, because a failing QCOMPARE returns at
        // once and would otherwise leave reporting off for the next rows and tests.
        manager->setUsageStatisticsChosen(true);
        qunsetenv("DO_NOT_TRACK");
        manager->setAnalyticsTrackingId(trackingId);
        m_collect.setResponseDelay(0);
        QCOMPARE(heard, 0);
        // The preference is stored in the settings under SendUsageStatistics, and it must read
        // true again after being switched back on.
        QVERIFY(QSettings().value(QStringLiteral("SendUsageStatistics")).toBool());
        // Allowed again: the next event goes out, after the system events of a fresh start.
        m_collect.clearRequests();
        manager->sendGAEvent(QStringLiteral("Lifecycle"), QStringLiteral("Start"), QString(), QVariant(), Result());
        QVERIFY(m_collect.waitForRequests(6));
        QCOMPARE(m_collect.requests().at(5).formValue("ea"), QStringLiteral("Start"));
    }

    // An event sent from a worker thread must still reach the collect server; that thread has
    // already ended before the wait begins.
    void eventsFromAWorkerThread()
    {
        const int before = m_collect.requestCount();
        runOnWorkerThread([] {
            BusinessManager::instance()->sendGAEvent(QStringLiteral("Function"), QStringLiteral("AddRate"),
                                                     QStringLiteral("Finished"), QVariant(), Result());
        });
        QVERIFY(m_collect.waitForRequests(before + 1));
        QCOMPARE(m_collect.requests().at(before).formValue("ea"), QStringLiteral("AddRate"));
        QCOMPARE(m_collect.requests().at(before).formValue("el"), QStringLiteral("Finished"));
    }

    // The static helper must produce a single hit with category Function, the given action and
    // label, and no ev field.
    void functionEvent()
    {
        const int before = m_collect.requestCount();
        BusinessManager::sendFunctionEvent(QStringLiteral("SaveType"), QStringLiteral("FLAC"));
        QVERIFY(m_collect.waitForRequests(before + 1));
        const HttpTestServer::Request hit = m_collect.requests().at(before);
        QCOMPARE((QStringList{hit.formValue(QStringLiteral("ec")), hit.formValue(QStringLiteral("ea")),
                              hit.formValue(QStringLiteral("el"))}),
                 (QStringList{QStringLiteral("Function"), QStringLiteral("SaveType"), QStringLiteral("FLAC")}));
        QVERIFY(!hit.formKeys().contains(QStringLiteral("ev")));
    }

    // Each row pairs one server answer with the whole map the check must report, compared against
    // the running version 2.0.0. For example, 2.0 counts as equal to it and 2.0.10 as newer, while
    // 3.0-beta gets no verdict at all.
    void versionCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Result>("expected");

        // Failures carry the key alone and none of the answer's fields; a 500 status fails even
        // though its body would otherwise read as 9.0.0.
        const Result failed{{kResultKey, QStringLiteral("failed")}};
        QTest::newRow("newer patch")
            << 200
            << QByteArray("{\"Version\":\"2.0.1\",\"Size\":\"12 MB\",\"Release Date\":\"2024-05-01\","
                          "\"What's New\":\"Faster\",\"Download URL\":\"https://example.org/s.deb\"}")
            << Result{{"Version", "2.0.1"},       {"Size", "12 MB"},
                      {"Release Date", "2024-05-01"}, {"What's New", "Faster"},
                      {"Download URL", "https://example.org/s.deb"}, {kResultKey, "available"}};
        // Spaces around the number do not affect the comparison, yet the reported Version keeps
        // them.
        QTest::newRow("same, spaces around") << 200 << QByteArray("{\"Version\":\" 2.0.0 \"}")
                                             << Result{{"Version", " 2.0.0 "}, {kResultKey, "uptodate"}};
        QTest::newRow("older") << 200 << QByteArray("{\"Version\":\"1.9.9\"}") << Result{{"Version", "1.9.9"}};
        // Compared number by number: 2.1 is newer than 2.0.0, not 21 against 200.
        QTest::newRow("2.1") << 200 << QByteArray("{\"Version\":\"2.1\"}")
                             << Result{{"Version", "2.1"}, {kResultKey, "available"}};
        QTest::newRow("1.10 is older") << 200 << QByteArray("{\"Version\":\"1.10\"}") << Result{{"Version", "1.10"}};
        QTest::newRow("2.0 is the same") << 200 << QByteArray("{\"Version\":\"2.0\"}")
                                         << Result{{"Version", "2.0"}, {kResultKey, "uptodate"}};
        QTest::newRow("10.0.0") << 200 << QByteArray("{\"Version\":\"10.0.0\"}")
                                << Result{{"Version", "10.0.0"}, {kResultKey, "available"}};
        QTest::newRow("not a version") << 200 << QByteArray("{\"Version\":\"3.0-beta\"}") << Result{{"Version", "3.0-beta"}};
        QTest::newRow("2.0.10") << 200 << QByteArray("{\"Version\":\"2.0.10\"}")
                                << Result{{"Version", "2.0.10"}, {kResultKey, "available"}};
        QTest::newRow("major with size") << 200 << QByteArray("{\"Version\":\"3.0.0\",\"Size\":\"9 MB\"}")
                                         << Result{{"Version", "3.0.0"}, {"Size", "9 MB"}, {kResultKey, "available"}};
        QTest::newRow("no version") << 200 << QByteArray("{\"Size\":\"9 MB\"}") << Result{{"Size", "9 MB"}};
        QTest::newRow("json array") << 200 << QByteArray("[{\"Version\":\"9.0.0\"}]") << failed;
        QTest::newRow("not json") << 200 << QByteArray("<html>busy</html>") << failed;
        QTest::newRow("empty body") << 200 << QByteArray() << failed;
        // An empty object gives back an empty map: no fields and no verdict.
        QTest::newRow("empty object") << 200 << QByteArray("{}") << Result();
        QTest::newRow("server error") << 500 << QByteArray("{\"Version\":\"9.0.0\"}") << failed;
        QTest::newRow("not found") << 404 << QByteArray() << failed;
    }

    // Besides the result, exactly one GET with an empty body must reach the update server, on the
    // path /v1/upgradeinfo and with this exact query.
    void versionCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Result, expected);

        m_updates.setResponse(status, body);
        const Result result = runCheck();
        QCOMPARE(result, expected);

        QCOMPARE(m_updates.requestCount(), 1);
        const HttpTestServer::Request request = m_updates.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/v1/upgradeinfo"));
        QCOMPARE(request.query, QByteArray("product=sonnary&platform=linux&version=2.0.0"));
        QVERIFY(request.body.isEmpty());
    }

    // A server that listened and was then closed leaves an address where nothing answers; the
    // check must fail and log its reason. The update server is put back before the comparisons so
    // that a failure here does not affect later tests.
    void versionCheckWithoutService()
    {
        HttpTestServer gone;
        QVERIFY(gone.listen());
        QVERIFY(BusinessManager::instance()->setUpdateServiceBaseUrl(gone.baseUrl()));
        gone.close();
        const Result result = runCheck();
        QVERIFY(BusinessManager::instance()->setUpdateServiceBaseUrl(m_updates.baseUrl()));
        QCOMPARE(result, (Result{{kResultKey, QStringLiteral("failed")}}));
        QVERIFY(logText().contains(QStringLiteral("Check lasted version failed! describe: ")));
    }

    // The answer is read up to 256 KB and waited for a bounded time; beyond either the check
    // has failed.
    void versionCheckAnswerIsBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("status");
        // 200 KB of filler in What's New: the first row stays under the 256 KB read limit, while
        // the second adds another 100 KB, reaching 300 KB, and must fail.
        const QByteArray padding(200 * 1024, 'x');
        QTest::newRow("200 KB") << QByteArray("{\"Version\":\"2.0.1\",\"What's New\":\"" + padding + "\"}") << 0
                                << QStringLiteral("available");
        QTest::newRow("300 KB") << QByteArray("{\"Version\":\"2.0.1\",\"What's New\":\"" + padding + padding.left(100 * 1024) + "\"}")
                                << 0 << QStringLiteral("failed");
        // The 3000 ms delay outlasts the 1000 ms timeout that the test sets.
        QTest::newRow("too slow") << QByteArray("{\"Version\":\"2.0.1\"}") << 3000 << QStringLiteral("failed");
    }

    void versionCheckAnswerIsBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, status);
        BusinessManager *manager = BusinessManager::instance();
        // The default timeout of 15000 ms is cut to 1000 for the row and restored before the
        // comparison, so a failing row cannot leave the short timeout in place for later tests.
        QCOMPARE(manager->versionCheckTimeout(), 15000);
        manager->setVersionCheckTimeout(1000);
        m_updates.setResponse(200, body);
        m_updates.setResponseDelay(delayMs);
        const Result result = runCheck();
        manager->setVersionCheckTimeout(15000);
        QCOMPARE(result.value(kResultKey).toString(), status);
    }

    // Three checks are started back to back without waiting; each must get its own request and its
    // own finished signal, even though the 50 ms reply delay keeps all of them outstanding at the
    // same time.
    void checksRunSideBySide()
    {
        m_updates.setResponse(200, QByteArrayLiteral("{\"Version\":\"2.0.0\"}"));
        m_updates.setResponseDelay(50);
        QSignalSpy finished(BusinessManager::instance(), &BusinessManager::versionCheckFinished);
        for (int i = 0; i < 3; ++i)
            BusinessManager::instance()->checkLastedVersion();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
        for (const auto &arguments : finished)
            QCOMPARE(arguments.first().value<Result>().value(kResultKey).toString(), QStringLiteral("uptodate"));
        QCOMPARE(m_updates.requestCount(), 3);
        QVERIFY(logText().contains(QStringLiteral("lastedVersion: 2.0.0, currentVersion: 2.0.0")));
    }

    // The check starts on a worker thread, yet the direct connection runs the lambda in whichever
    // thread emits, so it records that versionCheckFinished is emitted on the GUI thread.
    void answerArrivesOnTheGuiThread()
    {
        m_updates.setResponse(200, QByteArrayLiteral("{\"Version\":\"2.0.1\"}"));
        QThread *receivedOn = nullptr;
        QMetaObject::Connection connection =
            connect(BusinessManager::instance(), &BusinessManager::versionCheckFinished, this,
                    [&receivedOn](const Result &) { receivedOn = QThread::currentThread(); }, Qt::DirectConnection);
        runOnWorkerThread([] { BusinessManager::instance()->checkLastedVersion(); });
        QTRY_VERIFY_WITH_TIMEOUT(receivedOn != nullptr, 10000);
        // Disconnected before the comparisons, so the lambda, which holds a reference to a local,
        // is not called by later checks.
        disconnect(connection);
        QCOMPARE(receivedOn, QCoreApplication::instance()->thread());
        QVERIFY(logText().contains(QStringLiteral("lastedVersion: 2.0.1, currentVersion: 2.0.0")));
    }
};

QTEST_MAIN(TestBusinessManager)
#include "tst_businessmanager.moc"
