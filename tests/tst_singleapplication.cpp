/*
 * Tests SingleApplication by making this executable both the primary and its own later launches:
 * main builds the primary in a private runtime folder, and every "--helper-" argument starts a
 * child that plays a second launch, an exclusive launch, a message sender, a hand-made client or
 * another account. The test recomputes the block name with keyFor, reads the block file with
 * readBlock, and sends hand-built framed init messages with checksums, so the protocol is checked
 * independently of the class. g_runtimeDir and g_identity are set in main before any test runs,
 * and the test slots run in order, so counters in the block carry over from one test to the next.
 */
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <QThread>
#include <QtTest>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// This executable is its own second instance: started with a "--helper-..." argument it plays
// a later launch of the program (or a hand-made client) against the test process, which is
// the primary. Both share the executable path, so both compute the same block name; the name
// can never be the installed program's. The test gives itself and its helpers a private
// runtime folder of their own ($XDG_RUNTIME_DIR), where the server and the files live.

namespace {

// The identity the platform gave the test process when its application object was built:
// what the block name is computed from.
struct Identity
{
    // Kept in the same order as keyFor hashes them; any change in one field gives a different
    // block name.
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QString applicationVersion;
    QString applicationFilePath;
};
// Filled in main once the application object exists; helpers never fill it and get the key they
// need as an argument instead.
Identity g_identity;

// readBlock refuses a file of any other size, and the inconsistent-block test writes exactly this
// many bytes.
constexpr int kBlockSize = 152;
// The test process sets this from the folder it creates and exports it as XDG_RUNTIME_DIR; helpers
// read it back, so parent and children build the same server and block paths.
QString g_runtimeDir;
// runHelperProcess allows twice this, 40 s, before it kills a helper.
constexpr int kProcessWaitMs = 20000;

// Flushes after every line, so the parent still reads what a helper printed even when it ends
// through _exit, which skips flushing stdio.
void print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// SHA-256 over a fixed prefix and the five identity strings, plus for user scope the user name and
// both display variables; unset variables add nothing. The Base64 result has '/' replaced by '_'
// so it can serve as a file name.
QString keyFor(const Identity &id, bool userScope, const QString &user)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication");
    hash.addData(id.applicationName.toUtf8());
    hash.addData(id.organizationName.toUtf8());
    hash.addData(id.organizationDomain.toUtf8());
    hash.addData(id.applicationVersion.toUtf8());
    hash.addData(id.applicationFilePath.toUtf8());
    if (userScope) {
        hash.addData(user.toUtf8());
        hash.addData(qgetenv("WAYLAND_DISPLAY"));
        hash.addData(qgetenv("DISPLAY"));
    }
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

// Fixes the stream version and big-endian order, so every framed piece the helpers send uses one
// encoding.
QByteArray stream(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_5_6);
    s.setByteOrder(QDataStream::BigEndian);
    write(s);
    return bytes;
}

// Streams name, type and id, then appends the 16-bit checksum of exactly those bytes; the body
// therefore ends in the checksum, which the flipped-bit variant alters.
QByteArray initBody(const QByteArray &name, qint8 type, quint32 id)
{
    QByteArray body = stream([&](QDataStream &s) { s << name << type << id; });
    body += stream([&](QDataStream &s) { s << qChecksum(body.constData(), static_cast<uint>(body.size())); });
    return body;
}

// The frame header is the body length as a 64-bit big-endian integer, eight bytes.
QByteArray header(qint64 length)
{
    return stream([&](QDataStream &s) { s << length; });
}

QString serverPath(const QString &key)
{
    return g_runtimeDir + QLatin1Char('/') + key;
}

QString blockPath(const QString &key)
{
    return serverPath(key) + QStringLiteral(".block");
}

// Writes pieces to the server with a pause between them, then reports whether the server
// closed the connection.
int rawClient(const QString &server, const QByteArray &variant)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath(server));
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
        // Changes only the first character, to 'A' or else 'B', so the name differs from the real
        // key yet has the same length.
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
        // Announces 2^40 bytes but sends only 64, to see the connection dropped rather than waited
        // on.
        pieces << header(qint64(1) << 40) + QByteArray(64, 'x');
    } else if (variant == "message-type-with-data") {
        const QByteArray body = initBody(key, 3, 5);
        // Type 3 with id 5, followed by unframed bytes; the test expects them delivered as a
        // message from instance 5.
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
    // A socket that is already unconnected counts as closed without waiting.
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
        // Secondaries are not allowed here, so the test expects the constructor itself to end the
        // process with status 0 and nothing printed.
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
    if (mode.startsWith("--helper-as-nobody")) {
        const struct passwd *nobody = ::getpwnam("nobody");
        // Groups and group id are dropped before the user id, because after setuid the process may
        // no longer change them.
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            print("cannot become nobody");
            return 2;
        }
    }
    if (mode == "--helper-as-nobody-launch") {
        // Another account starting the same program: it runs an instance of its own.
        SingleApplication app(argc, argv, true, SingleApplication::NotifyOnSecondary, 1000);
        print((app.isPrimary() ? "primary " : "secondary ") + QByteArray::number(app.instanceId()));
        return 0;
    }
    // For each path given, connects and sends a valid init of type 4 with id 9 plus a framed
    // argument list, printing "refused", "closed" or "open" per path.
    if (mode == "--helper-as-nobody" && argc >= 4) {
        // Another account's client: a valid announcement with arguments, through each path.
        QCoreApplication app(argc, argv);
        const QByteArray key = argv[2];
        for (int i = 3; i < argc; ++i) {
            QLocalSocket socket;
            socket.connectToServer(QString::fromLocal8Bit(argv[i]));
            if (!socket.waitForConnected(2000)) {
                print("refused");
                continue;
            }
            const QByteArray body = initBody(key, 4, 9);
            const QByteArray arguments = stream([](QDataStream &s) { s << QStringList{QStringLiteral("/x.mp3")}; });
            socket.write(header(body.size()) + body + header(arguments.size()) + arguments);
            socket.flush();
            socket.waitForBytesWritten(1000);
            // Well before the time-out for silent peers.
            const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(1000);
            print(closed ? "closed" : "open");
        }
        return 0;
    }
    if (mode == "--helper-user" && argc >= 3) {
        // A per-user block, so these runs do not meet the test process.
        SingleApplication app(argc, argv, true, SingleApplication::UserScope | SingleApplication::NotifyOnSecondary, 1000);
        const QByteArray action = argv[2];
        print((app.isPrimary() ? "primary " : "secondary ") + QByteArray::number(app.instanceId()));
        // _exit skips destructors, so the block still says a primary runs and the server file
        // stays; the line above is already flushed.
        if (action == "crash" && app.isPrimary())
            ::_exit(0); // no destructors: the block and the server file stay behind
        // Probes the server path the parent computed, proving the new primary actually listens.
        if (action == "report" && app.isPrimary() && argc >= 4) {
            QLocalSocket probe;
            probe.connectToServer(serverPath(QString::fromLatin1(argv[3])));
            print(probe.waitForConnected(2000) ? "listening" : "not listening");
        }
        return 0;
    }
    print("bad helper arguments");
    return 2;
}

// Starts as unfinished with a crash exit, and stays so when the process never starts.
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
HelperResult runHelperProcess(const QStringList &arguments, const QString &program = QString(),
                              const QString &workingDirectory = QString(),
                              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // Defaults to this executable. Polls with qWait instead of blocking, because the primary's
    // server lives in this process and must keep answering while the helper talks to it; a
    // blocking wait would leave the helper's handshake unanswered. After 40 s the helper is killed
    // and reported as unfinished.
    QProcess process;
    process.setProgram(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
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

// Returns ok false for a missing file or one not exactly kBlockSize bytes. Reads under an
// exclusive flock; fields are copied in native byte order from offsets 0, 4, 8 and 16, the
// checksum is recomputed over the first 16 bytes, and the user is the NUL-terminated text of at
// most 128 bytes from offset 18.
BlockView readBlock(const QString &key)
{
    BlockView view;
    QFile file(blockPath(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() != kBlockSize)
        return view;
    ::flock(file.handle(), LOCK_EX);
    const QByteArray bytes = file.readAll();
    ::flock(file.handle(), LOCK_UN);
    const char *data = bytes.constData();
    view.primary = static_cast<quint8>(data[0]);
    std::memcpy(&view.secondary, data + 4, 4);
    std::memcpy(&view.primaryPid, data + 8, 8);
    std::memcpy(&view.checksum, data + 16, 2);
    view.computed = qChecksum(data, 16);
    view.user = QByteArray(data + 18, static_cast<int>(qstrnlen(data + 18, 128)));
    view.ok = true;
    return view;
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private:
    // Null when the application object is not a SingleApplication, which initTestCase checks
    // first.
    SingleApplication *app() const { return qobject_cast<SingleApplication *>(QCoreApplication::instance()); }
    QString machineKey() const { return keyFor(g_identity, false, QString()); }
    // Matches the key of the helpers' UserScope launches, which hash the same user and display
    // variables.
    QString userKey() const { return keyFor(g_identity, true, app()->currentUser()); }

private slots:
    void initTestCase()
    {
        QVERIFY(app());
        // Only the primary can serve the helpers, so a copy already running makes every later test
        // meaningless.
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
        // The primary is not connected to anyone, so sending must fail.
        QVERIFY(!app()->sendMessage("to myself", 100)); // the primary has nobody to tell
    }

    void blockLayout()
    {
        // Found under the name computed independently here, with the documented layout, in
        // files and a server only this user can reach.
        const BlockView view = readBlock(machineKey());
        QVERIFY(view.ok);
        for (const QString &path : {serverPath(machineKey()), blockPath(machineKey()), serverPath(machineKey()) + ".lock"}) {
            struct stat st;
            // lstat checks the entries themselves, not anything a link might point to; mode & 077
            // being zero means no group or other permission bits.
            QVERIFY2(::lstat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
            QCOMPARE(st.st_mode & 077, 0u);
            QCOMPARE(st.st_uid, ::geteuid());
        }
        QCOMPARE(view.primary, quint8(1));
        QCOMPARE(view.primaryPid, QCoreApplication::applicationPid());
        QCOMPARE(view.checksum, view.computed);
        QCOMPARE(QString::fromUtf8(view.user), app()->currentUser());
        QCOMPARE(view.secondary, 0u);
    }

    // The first secondary of the run gets id 1, which the block's secondary counter must match
    // afterwards.
    void secondLaunchExitsAndNotifies()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-launch")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("secondary 1"));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);

        const BlockView view = readBlock(machineKey());
        QVERIFY(view.ok);
        QCOMPARE(view.secondary, 1u);
        QCOMPARE(view.primary, quint8(1));
        QCOMPARE(view.checksum, view.computed);
    }

    void exclusiveLaunchEndsInConstructor()
    {
        // The counter is read first because earlier tests have already raised it.
        const quint32 before = readBlock(machineKey()).secondary;
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-exclusive")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray()); // never got past construction
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
        QCOMPARE(readBlock(machineKey()).secondary, before); // not registered as a secondary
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
        // Any id from 1 up is accepted, since earlier launches have raised the counter.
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

        // Only a valid init with the right name and checksum, in any split, raises instanceStarted
        // and keeps the connection open; bad checksum, wrong name, undecodable body or an absurd
        // length close it.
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
        // After the waits, pending events are processed and the counts must be exact, so late
        // extra signals are caught too.
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), instanceStarted);
        QCOMPARE(received.count(), message.isEmpty() ? 0 : 1);
    }

    // A later launch hands its arguments over, relative paths made absolute against its own
    // working folder, and ends with status 0.
    void secondLaunchHandsOverArguments()
    {
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy arguments(app(), &SingleApplication::argumentsReceived);
        const QStringList given{QStringLiteral("a.mp3"), QStringLiteral("sub/../b c.flac"), QStringLiteral("/abs/c.mp3"),
                                QStringLiteral("--option"), QStringLiteral("file:///d.mp3"), QStringLiteral("--"),
                                QStringLiteral("-e.mp3")};
        const HelperResult run = runHelperProcess(QStringList{QStringLiteral("--helper-launch")} + given, QString(), cwd.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("secondary "));
        QTRY_COMPARE_WITH_TIMEOUT(arguments.count(), 1, 5000);
        QCOMPARE(started.count(), 1);
        // The helper's working folder is expected in canonical form, so "sub/../b c.flac" becomes
        // dir plus "/b c.flac".
        const QString dir = QDir(cwd.path()).canonicalPath();
        // The mode argument, absolute paths, options, the URL and "--" pass unchanged; relative
        // names, including "-e.mp3" after "--", are made absolute.
        const QStringList expected{QStringLiteral("--helper-launch"), dir + QStringLiteral("/a.mp3"),
                                   dir + QStringLiteral("/b c.flac"), QStringLiteral("/abs/c.mp3"),
                                   QStringLiteral("--option"), QStringLiteral("file:///d.mp3"), QStringLiteral("--"),
                                   dir + QStringLiteral("/-e.mp3")};
        QCOMPARE(arguments.at(0).at(0).toStringList(), expected);
    }

    // Connections that never say who they are are capped and timed out; a launch after that
    // is heard again.
    void silentConnectionsAreCappedAndTimedOut()
    {
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (int i = 0; i < 20; ++i) {
            sockets.push_back(std::make_unique<QLocalSocket>());
            sockets.back()->connectToServer(serverPath(machineKey()));
            QVERIFY(sockets.back()->waitForConnected(2000));
        }
        // Counts the sockets the server has already dropped.
        auto closed = [&sockets] {
            int count = 0;
            for (const auto &socket : sockets)
                count += socket->state() == QLocalSocket::UnconnectedState ? 1 : 0;
            return count;
        };
        // Sixteen may wait; the others are turned away at once.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 4, 1500);
        // The waiting ones are dropped after two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 20, 4000);
        QCOMPARE(started.count(), 0);
        // Proves the server still takes a real launch after shedding the silent ones.
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-launch")});
        QCOMPARE(run.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
    }

    // Another account reaches neither the server's folder nor, through a link to the socket
    // that it could open, the server itself; its own launch runs beside this one.
    void otherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run a client as another user");
        QTemporaryDir open;
        QVERIFY(open.isValid());
        // A world-writable folder, so the helper running as nobody can reach the link inside it.
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
        const QByteArray socket = QFile::encodeName(serverPath(machineKey()));
        const QByteArray link = QFile::encodeName(open.filePath(QStringLiteral("door")));
        // A hard link fails across file systems, hence the skip.
        if (::link(socket.constData(), link.constData()) != 0)
            QSKIP("cannot link to the server here");
        struct stat st;
        QVERIFY(::stat(socket.constData(), &st) == 0);
        // The link shares the socket's inode, so this chmod also changes the socket; its mode is
        // saved before and restored right after the helper runs.
        QVERIFY(::chmod(link.constData(), 0666) == 0);
        QSignalSpy started(app(), &SingleApplication::instanceStarted);
        QSignalSpy arguments(app(), &SingleApplication::argumentsReceived);
        const HelperResult run = runHelperProcess(
            {QStringLiteral("--helper-as-nobody"), machineKey(), QFile::decodeName(socket), QFile::decodeName(link)});
        ::chmod(socket.constData(), st.st_mode & 07777);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The direct path is refused at the private folder; the link connects but the server
        // closes it, and neither raises a signal.
        QCOMPARE(run.out, QByteArray("refused\nclosed"));
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QCOMPARE(arguments.count(), 0);

        // The same program started by the other account meanwhile is a primary of its own.
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // A TMPDIR that nobody can write to, so the other account can create its own folder.
        QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 0777) == 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        const HelperResult other = runHelperProcess({QStringLiteral("--helper-as-nobody-launch")}, QString(), QString(), env);
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(other.out, QByteArray("primary 0"));
        QCOMPARE(started.count(), 0);
    }

    // Folders planted by another account under the names the program would use do not keep
    // it from starting: it takes the next private folder, or runs without the guard.
    void plantedFoldersCannotBlockStart()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to plant folders as another user");
        const struct passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Makes a folder owned by nobody with mode 0700, which this process must not use.
        auto plant = [&](const QString &path) {
            QDir().mkpath(path);
            const QByteArray name = QFile::encodeName(path);
            return ::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0 && ::chmod(name.constData(), 0700) == 0;
        };
        const QString runtime = root.filePath(QStringLiteral("run"));
        const QString cache = root.filePath(QStringLiteral("cache"));
        const QString temp = root.filePath(QStringLiteral("tmp"));
        QVERIFY(plant(runtime));
        QVERIFY(QDir().mkpath(temp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("TMPDIR"), temp);

        // The runtime folder is another account's: the cache folder serves.
        HelperResult run = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("exit")}, QString(), QString(), env);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("primary 0"));
        QVERIFY(QFileInfo(cache + QStringLiteral("/sonnary-runtime")).isDir());

        // All three planted: no guard, but the program starts.
        QVERIFY(QDir(cache + QStringLiteral("/sonnary-runtime")).removeRecursively());
        QVERIFY(plant(cache + QStringLiteral("/sonnary-runtime")));
        QVERIFY(plant(temp + QStringLiteral("/sonnary-runtime-0")));
        // Now the runtime folder, the cache folder and the temp folder are all planted; the helper
        // still starts and warns on stderr.
        run = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("exit")}, QString(), QString(), env);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("primary 0"));
        QVERIFY(run.err.contains("running without the guard"));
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
        // Same file name, different path, so a different block name: the copy becomes primary,
        // exits with 3 and raises no signal here.
        const HelperResult run = runHelperProcess({QStringLiteral("--helper-launch")}, copy);
        QVERIFY(run.finished);
        QCOMPARE(run.out, QByteArray("primary 0"));
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(started.count(), 0);
    }

    void crashedPrimaryIsReleased()
    {
        // UserScope keeps this primary apart from the test process, which stays primary of the
        // machine-wide block.
        const HelperResult crashed = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("crash")});
        QVERIFY(crashed.finished);
        QCOMPARE(crashed.out, QByteArray("primary 0"));
        // The crash left the server file behind, and the instance file says a primary runs.
        QVERIFY(QFileInfo::exists(serverPath(userKey())));
        QCOMPARE(readBlock(userKey()).primary, quint8(1));

        // The next start releases the stale block and server, becomes the primary and listens.
        const HelperResult next =
            runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("report"), userKey()});
        QVERIFY(next.finished);
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.out, QByteArray("primary 0\nlistening"));
        // A primary that ends normally takes its server file with it.
        QVERIFY(!QFileInfo::exists(serverPath(userKey())));
        // Primary back to 0 shows that the second helper released the block it took over when it
        // ended.
        QCOMPARE(readBlock(userKey()).primary, quint8(0));
    }

    void inconsistentBlockIsReinitialised()
    {
        // An instance file whose checksum does not match, as a primary that died while writing
        // leaves it.
        QByteArray bytes(kBlockSize, '\0');
        char *data = bytes.data();
        data[0] = 1;
        const quint32 secondary = 7;
        const qint64 pid = 424242;
        std::memcpy(data + 4, &secondary, 4);
        std::memcpy(data + 8, &pid, 8);
        const quint16 wrong = static_cast<quint16>(qChecksum(data, 16) ^ 0x0100);
        std::memcpy(data + 16, &wrong, 2);
        QFile file(blockPath(userKey()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(kBlockSize));
        file.close();

        const HelperResult run = runHelperProcess({QStringLiteral("--helper-user"), QStringLiteral("report"), userKey()});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("SingleApplication: The instance file was in an inconsistent state. Assuming primary "
                                  "instance failure."),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray("primary 0\nlistening"));

        const BlockView view = readBlock(userKey());
        QVERIFY(view.ok);
        QCOMPARE(view.checksum, view.computed);
        QCOMPARE(view.primary, quint8(0)); // released again when the helper ended
        QCOMPARE(view.secondary, 0u);
        // The reinitialised block holds a pid of -1 and an empty user, as the test expects after
        // release.
        QCOMPARE(view.primaryPid, qint64(-1));
        QCOMPARE(view.user, QByteArray());
    }
};

int main(int argc, char *argv[])
{
    // The nine characters compared are "--helper-"; helpers take the runtime folder their parent
    // exported instead of creating one.
    if (argc > 1 && std::strncmp(argv[1], "--helper-", 9) == 0) {
        g_runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return runHelper(argc, argv);
    }

    // A private runtime folder of the test's own, handed down to the helpers.
    QByteArray runtime = QFile::encodeName(QDir::tempPath()) + "/tst_singleapplication-XXXXXX";
    if (!::mkdtemp(runtime.data()))
        return 1;
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    g_runtimeDir = QFile::decodeName(runtime);

    // Constructed before the identity is read, since applicationFilePath and the other values come
    // from the application object.
    SingleApplication app(argc, argv, true, SingleApplication::NotifyOnSecondary, 1000);
    g_identity = {QCoreApplication::applicationName(), QCoreApplication::organizationName(),
                  QCoreApplication::organizationDomain(), QCoreApplication::applicationVersion(),
                  QCoreApplication::applicationFilePath()};
    TestSingleApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    // Removes the runtime folder with everything the servers and blocks left in it.
    QDir(g_runtimeDir).removeRecursively();
    return result;
}

#include "tst_singleapplication.moc"
