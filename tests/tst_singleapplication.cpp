#include "app/singleapplication.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

// This executable is its own second instance: started with a "--helper-..." argument it plays
// a later launch of the program (or a hand-made client) against the test process, which is
// the primary. Both share the executable path, so both compute the same block name; the name
// can never be the installed program's.

namespace {

// The identity the platform gave the test process when its application object was built:
// what the block name is computed from.
struct Identity
{
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QString applicationVersion;
    QString applicationFilePath;
};
Identity g_identity;

constexpr int kBlockSize = 152;
constexpr int kProcessWaitMs = 20000;

void print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString keyFor(const Identity &id, bool userScope, const QString &user)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication");
    hash.addData(id.applicationName.toUtf8());
    hash.addData(id.organizationName.toUtf8());
    hash.addData(id.organizationDomain.toUtf8());
    hash.addData(id.applicationVersion.toUtf8());
    hash.addData(id.applicationFilePath.toUtf8());
    if (userScope)
        hash.addData(user.toUtf8());
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

QByteArray stream(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_5_6);
    s.setByteOrder(QDataStream::BigEndian);
    write(s);
    return bytes;
}

QByteArray initBody(const QByteArray &name, qint8 type, quint32 id)
{
    QByteArray body = stream([&](QDataStream &s) { s << name << type << id; });
    body += stream([&](QDataStream &s) { s << qChecksum(body.constData(), static_cast<uint>(body.size())); });
    return body;
}

QByteArray header(qint64 length)
{
    return stream([&](QDataStream &s) { s << length; });
}

// Writes pieces to the server with a pause between them, then reports whether the server
// closed the connection.
int rawClient(const QString &server, const QByteArray &variant)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(3000)) {
        print("no server");
        return 2;
    }
    const QByteArray key = server.toLatin1();
    QList<QByteArray> pieces;
    int pauseMs = 300;
    if (variant == "valid") {
        const QByteArray body = initBody(key, 2, 77);
        pieces << header(body.size()) + body;
    } else if (variant == "flipped-checksum-bit") {
        QByteArray body = initBody(key, 2, 77);
        body[body.size() - 1] = static_cast<char>(body.at(body.size() - 1) ^ 0x04);
        pieces << header(body.size()) + body;
    } else if (variant == "wrong-name") {
        QByteArray other = key;
        other[0] = other.at(0) == 'A' ? 'B' : 'A';
        const QByteArray body = initBody(other, 2, 77);
        pieces << header(body.size()) + body;
    } else if (variant == "header-in-two-pieces") {
        const QByteArray body = initBody(key, 2, 77);
        const QByteArray all = header(body.size()) + body;
        pieces << all.left(3) << all.mid(3);
    } else if (variant == "body-in-two-pieces") {
        const QByteArray body = initBody(key, 2, 77);
        const QByteArray all = header(body.size()) + body;
        pieces << all.left(20) << all.mid(20);
    } else if (variant == "byte-by-byte") {
        const QByteArray body = initBody(key, 2, 77);
        const QByteArray all = header(body.size()) + body;
        for (char c : all)
            pieces << QByteArray(1, c);
        pauseMs = 5;
    } else if (variant == "garbage-body") {
        const QByteArray body(24, '\xff');
        pieces << header(body.size()) + body;
    } else if (variant == "huge-length") {
        pieces << header(qint64(1) << 40) + QByteArray(64, 'x');
    } else if (variant == "message-type-with-data") {
        const QByteArray body = initBody(key, 3, 5);
        pieces << header(body.size()) + body + QByteArray("hi there");
    } else {
        print("unknown variant");
        return 2;
    }
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QThread::msleep(pauseMs);
        socket.write(pieces.at(i));
        socket.flush();
        socket.waitForBytesWritten(1000);
    }
    const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(1500);
    print(closed ? "closed" : "open");
    return 0;
}

// The argument list after the mode, e.g. "--helper-launch".
int runHelper(int argc, char *argv[])
{
    const QByteArray mode = argv[1];
    if (mode == "--helper-raw" && argc >= 4) {
        QCoreApplication app(argc, argv);
        return rawClient(QString::fromLatin1(argv[2]), QByteArray(argv[3]));
    }
    if (mode == "--helper-launch") {
        // The program's own start: secondaries allowed, the primary notified, 1 s time-out;
        // a secondary leaves at once with status 0.
        SingleApplication app(argc, argv, true, SingleApplication::NotifyOnSecondary, 1000);
        if (app.isSecondary()) {
            print("secondary " + QByteArray::number(app.instanceId()));
            return 0;
        }
        print("primary " + QByteArray::number(app.instanceId()));
        return 3;
    }
    if (mode == "--helper-exclusive") {
        SingleApplication app(argc, argv, false, SingleApplication::NotifyOnSecondary, 1000);
        print("still running");
        return 3;
    }
    if (mode == "--helper-message" && argc >= 3) {
        SingleApplication app(argc, argv, true, SingleApplication::NotifyOnSecondary, 1000);
        const bool sent = app.sendMessage(QByteArray(argv[2]), 1000);
        print((sent ? "sent " : "not sent ") + QByteArray::number(app.instanceId()));
        return sent ? 0 : 4;
    }
    if (mode == "--helper-user" && argc >= 3) {
        // A per-user block, so these runs do not meet the test process.
        SingleApplication app(argc, argv, true, SingleApplication::UserScope | SingleApplication::NotifyOnSecondary, 1000);
        const QByteArray action = argv[2];
        print((app.isPrimary() ? "primary " : "secondary ") + QByteArray::number(app.instanceId()));
        if (action == "crash" && app.isPrimary())
            ::_exit(0); // no destructors: the block and the server file stay behind
        if (action == "report" && app.isPrimary() && argc >= 4) {
            QLocalSocket probe;
            probe.connectToServer(QString::fromLatin1(argv[3]));
            print(probe.waitForConnected(2000) ? "listening" : "not listening");
        }
        return 0;
    }
    print("bad helper arguments");
    return 2;
}

struct HelperResult
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs this executable as a helper while the test process keeps its event loop going, so
// that the primary's server answers during the run.
HelperResult runHelperProcess(const QStringList &arguments, const QString &program = QString())
{
    QProcess process;
    process.setProgram(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
    process.setArguments(arguments);
    process.start();
    HelperResult result;
    if (!process.waitForStarted(5000))
        return result;
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < kProcessWaitMs * 2)
        QTest::qWait(20);
    result.finished = process.state() == QProcess::NotRunning;
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput().trimmed();
    result.err = process.readAllStandardError();
    return result;
}

// Raw view of a block, read under its lock.
struct BlockView
{
    bool ok = false;
    quint8 primary = 0;
    quint32 secondary = 0;
    qint64 primaryPid = 0;
    quint16 checksum = 0;
    quint16 computed = 0;
    QByteArray user;
};

BlockView readBlock(QSharedMemory &memory)
{
    BlockView view;
    if (!memory.isAttached() && !memory.attach())
        return view;
    if (memory.size() < kBlockSize)
        return view;
    memory.lock();
    const char *data = static_cast<const char *>(memory.constData());
    view.primary = static_cast<quint8>(data[0]);
    std::memcpy(&view.secondary, data + 4, 4);
    std::memcpy(&view.primaryPid, data + 8, 8);
    std::memcpy(&view.checksum, data + 16, 2);
    view.computed = qChecksum(data, 16);
    view.user = QByteArray(data + 18, static_cast<int>(qstrnlen(data + 18, 128)));
    memory.unlock();
    view.ok = true;
    return view;
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private:
    SingleApplication *app() const { return qobject_cast<SingleApplication *>(QCoreApplication::instance()); }
    QString machineKey() const { return keyFor(g_identity, false, QString()); }
    QString userKey() const { return keyFor(g_identity, true, app()->currentUser()); }

private slots:
    void initTestCase()
    {
        QVERIFY(app());
        QVERIFY2(app()->isPrimary(), "another copy of this test executable is running");
        testsupport::initTestEnvironment();
    }

    void primaryState()
    {
        QVERIFY(!app()->isSecondary());
        QCOMPARE(app()->instanceId(), 0u);
        QCOMPARE(app()->primaryPid(), QCoreApplication::applicationPid());
        QVERIFY(!app()->currentUser().isEmpty());
        QCOMPARE(app()->primaryUser(), app()->currentUser());
        QVERIFY(!app()->sendMessage("to myself", 100)); // the primary has nobody to tell
    }

    void blockLayout()
    {
        // Found under the name computed independently here, with the documented layout.
        QSharedMemory memory(machineKey());
        const BlockView view = readBlock(memory);
        QVERIFY2(view.ok, qPrintable(memory.errorString()));
        QCOMPARE(memory.size(), kBlockSize);
        QCOMPARE(view.primary, quint8(1));
        QCOMPARE(view.primaryPid, QCoreApplication::applicationPid());
        QCOMPARE(view.checksum, view.computed);
        QCOMPARE(QString::fromUtf8(view.user), app()->currentUser());
        QCOMPARE(view.secondary, 0u);
    }

    void secondLaunchExitsAndNotifies()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-launch")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("secondary 1"));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);

        QSharedMemory memory(machineKey());
        const BlockView view = readBlock(memory);
        QVERIFY(view.ok);
        QCOMPARE(view.secondary, 1u);
        QCOMPARE(view.primary, quint8(1));
        QCOMPARE(view.checksum, view.computed);
    }

    void exclusiveLaunchEndsInConstructor()
    {
        QSharedMemory memory(machineKey());
        const quint32 before = readBlock(memory).secondary;
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-exclusive")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray()); // never got past construction
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
        QCOMPARE(readBlock(memory).secondary, before); // not registered as a secondary
    }

    void messageFromSecondary()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-message"), QStringLiteral("raise please")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("sent "));
        const quint32 id = run.out.mid(5).toUInt();
        QVERIFY(id >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
        QCOMPARE(started.count(), 1);
        QCOMPARE(received.at(0).at(0).toUInt(), id);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("raise please"));
    }

    void initMessages_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("instanceStarted");
        QTest::addColumn<QByteArray>("connection"); // what the client saw at the end
        QTest::addColumn<QByteArray>("message");     // delivered after the init message

        QTest::newRow("valid") << "valid" << 1 << QByteArray("open") << QByteArray();
        QTest::newRow("one checksum bit flipped") << "flipped-checksum-bit" << 0 << QByteArray("closed") << QByteArray();
        QTest::newRow("wrong block name") << "wrong-name" << 0 << QByteArray("closed") << QByteArray();
        QTest::newRow("header in two pieces") << "header-in-two-pieces" << 1 << QByteArray("open") << QByteArray();
        QTest::newRow("body in two pieces") << "body-in-two-pieces" << 1 << QByteArray("open") << QByteArray();
        QTest::newRow("byte by byte") << "byte-by-byte" << 1 << QByteArray("open") << QByteArray();
        QTest::newRow("undecodable body") << "garbage-body" << 0 << QByteArray("closed") << QByteArray();
        QTest::newRow("absurd body length") << "huge-length" << 0 << QByteArray("closed") << QByteArray();
        QTest::newRow("message connection") << "message-type-with-data" << 0 << QByteArray("open") << QByteArray("hi there");
    }

    void initMessages()
    {
        QFETCH(QString, variant);
        QFETCH(int, instanceStarted);
        QFETCH(QByteArray, connection);
        QFETCH(QByteArray, message);
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy received(app(), &SingleApplication::receivedMessage);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-raw"), machineKey(), variant});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, connection);
        if (instanceStarted > 0)
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), instanceStarted, 5000);
        if (!message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
            QCOMPARE(received.at(0).at(0).toUInt(), 5u);
            QCOMPARE(received.at(0).at(1).toByteArray(), message);
        }
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), instanceStarted);
        QCOMPARE(received.count(), message.isEmpty() ? 0 : 1);
    }

    void copyElsewhereIsAnotherProgram()
    {
        // The executable's path is part of the name: a copy does not meet the test process.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(QCoreApplication::applicationFilePath())));
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-launch")}, copy);
        QVERIFY(run.finished);
        QCOMPARE(run.out, QByteArray("primary 0"));
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(started.count(), 0);
    }

    void crashedPrimaryIsReleased()
    {
        const HelperResult crashed = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("crash")});
        QVERIFY(crashed.finished);
        QCOMPARE(crashed.out, QByteArray("primary 0"));
        // The crash left the server file behind.
        QVERIFY(QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + userKey()));

        // The next start releases the stale block and server, becomes the primary and listens.
        const HelperResult next =
            runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("report"), userKey()});
        QVERIFY(next.finished);
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.out, QByteArray("primary 0\nlistening"));
        // A primary that ends normally takes its server file with it.
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + userKey()));
    }

    void inconsistentBlockIsReinitialised()
    {
        // A block whose checksum does not match, as a primary that died while writing leaves
        // it. The test holds it attached, so the helper cannot just release it.
        QSharedMemory memory(userKey());
        QVERIFY2(memory.create(kBlockSize), qPrintable(memory.errorString()));
        memory.lock();
        char *data = static_cast<char *>(memory.data());
        data[0] = 1;
        const quint32 secondary = 7;
        const qint64 pid = 424242;
        std::memcpy(data + 4, &secondary, 4);
        std::memcpy(data + 8, &pid, 8);
        const quint16 wrong = static_cast<quint16>(qChecksum(data, 16) ^ 0x0100);
        std::memcpy(data + 16, &wrong, 2);
        memory.unlock();

        const HelperResult run = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("report"), userKey()});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("SingleApplication: Shared memory block has been in an inconsistent state from more "
                                  "than 5s. Assuming primary instance failure."),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray("primary 0\nlistening"));

        const BlockView view = readBlock(memory);
        QVERIFY(view.ok);
        QCOMPARE(view.checksum, view.computed);
        QCOMPARE(view.primary, quint8(0)); // released again when the helper ended
        QCOMPARE(view.secondary, 0u);
        QCOMPARE(view.primaryPid, qint64(-1));
        QCOMPARE(view.user, QByteArray());
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strncmp(argv[1], "--helper-", 9) == 0)
        return runHelper(argc, argv);

    SingleApplication app(argc, argv, true, SingleApplication::NotifyOnSecondary, 1000);
    g_identity = {QCoreApplication::applicationName(), QCoreApplication::organizationName(),
                  QCoreApplication::organizationDomain(), QCoreApplication::applicationVersion(),
                  QCoreApplication::applicationFilePath()};
    TestSingleApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
