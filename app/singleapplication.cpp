#include "app/singleapplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The instance file, in native byte order. Bytes 0..15 are covered by the checksum; the
// padding is written as zeros.
struct InstancesInfo
{
    bool primary;
    quint32 secondary;
    qint64 primaryPid;
    quint16 checksum;
    char primaryUser[128];
};
static_assert(offsetof(InstancesInfo, secondary) == 4, "block layout");
static_assert(offsetof(InstancesInfo, primaryPid) == 8, "block layout");
static_assert(offsetof(InstancesInfo, checksum) == 16, "block layout");
static_assert(offsetof(InstancesInfo, primaryUser) == 18, "block layout");
static_assert(sizeof(InstancesInfo) == 152, "block layout");

constexpr qint64 kHeaderSize = sizeof(qint64);
// A valid init body is the key (about 50 bytes with its length), a type, an id and a
// checksum. A header that announces more is refused instead of buffering whatever the peer
// sends.
constexpr qint64 kMinInitBody = 4 + 1 + 4 + 2;
constexpr qint64 kMaxInitBody = 1024;
// A launch's arguments: file paths, thousands of them at the most.
constexpr qint64 kMaxArgumentsBody = 8 * 1024 * 1024;
// A peer has this long to send a valid init message (and its arguments), and this many
// peers may be doing so at a time; the others are turned away at once. Without a limit,
// idle connections would take the file descriptors the program needs to save files.
constexpr int kPendingTimeoutMs = 2000;
constexpr int kMaxPending = 16;
// A socket path must fit sockaddr_un's 108 bytes.
constexpr int kMaxSocketPath = 100;

QDataStream &prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

quint16 checksumOf(const InstancesInfo &info)
{
    return qChecksum(reinterpret_cast<const char *>(&info), offsetof(InstancesInfo, checksum));
}

InstancesInfo initialInfo()
{
    InstancesInfo info;
    std::memset(&info, 0, sizeof info);
    info.primary = false;
    info.secondary = 0;
    info.primaryPid = -1;
    info.checksum = checksumOf(info);
    return info;
}

bool isPrivateDir(const QByteArray &path, bool followLinks)
{
    struct stat st;
    const int r = followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A folder of this user's own, made when missing and closed to others when it is ours; a
// link or a folder of another account is never used.
bool makePrivateDir(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return isPrivateDir(name, false);
}

// The folder for the server and the two files: one only this user can enter, so that no
// other account can connect to the server or plant files under its names. The desktop's
// $XDG_RUNTIME_DIR, else a folder in the user's cache folder, else one in the temporary
// folder. Empty when none is private or the socket path would not fit.
QString privateRuntimeDir(int nameLength)
{
    auto fits = [nameLength](const QString &dir) {
        return QFile::encodeName(dir).size() + 1 + nameLength <= kMaxSocketPath;
    };
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && isPrivateDir(xdg, true) && fits(QFile::decodeName(xdg)))
        return QFile::decodeName(xdg);
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith(QLatin1Char('/')))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString inCache = cache + QStringLiteral("/sonnary-runtime");
    if (fits(inCache) && QDir().mkpath(cache) && makePrivateDir(inCache))
        return inCache;
    const QString inTemp = QDir::tempPath() + QStringLiteral("/sonnary-runtime-") + QString::number(::geteuid());
    if (fits(inTemp) && makePrivateDir(inTemp))
        return inTemp;
    return QString();
}

int openPrivateFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool lockFile(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// A later launch's arguments as the primary gets them: without the program name, and with
// every argument that is not an option (does not start with "-", or follows "--") and not a
// URL made absolute against this process's working directory.
QStringList handedOverArguments()
{
    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool options = true;
    for (QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if ((options && argument.startsWith(QLatin1Char('-'))) || argument.contains(QLatin1String("://")))
            continue;
        if (QDir::isRelativePath(argument))
            argument = QDir::cleanPath(QDir::current().absoluteFilePath(argument));
    }
    return arguments;
}

} // namespace

class SingleApplicationPrivate : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType : quint8 {
        InvalidConnection = 0,
        ConnectNewInstance = 1,
        ConnectSecondaryInstance = 2,
        ConnectForMessage = 3,
        // A secondary announcing itself, followed by its arguments: a header with the length
        // and a QStringList in the stream form of the init message.
        ConnectWithArguments = 4,
    };
    enum ConnectionStage : quint8 {
        StageHeader = 0,
        StageBody = 1,
        StageConnected = 2,
        StageArgumentsHeader = 3,
        StageArgumentsBody = 4,
    };
    struct ConnectionInfo
    {
        qint64 msgLen = 0;
        quint32 instanceId = 0;
        quint8 stage = StageHeader;
    };

    explicit SingleApplicationPrivate(SingleApplication *q) : QObject(nullptr), owner(q) {}
    ~SingleApplicationPrivate() override;

    static QString getUsername();
    void genBlockServerName();
    bool openRuntime();
    bool guarded() const { return blockFd >= 0; }
    // The instance file, read and written between lockBlock() and unlockBlock().
    void lockBlock() const { lockFile(blockFd, LOCK_EX); }
    void unlockBlock() const { lockFile(blockFd, LOCK_UN); }
    InstancesInfo readBlock(bool repair) const;
    void writeBlock(InstancesInfo &info) const;
    void startPrimary(InstancesInfo &info);
    bool connectToPrimary(int msecs, ConnectionType connectionType);
    qint64 primaryPid() const;
    QString primaryUser() const;
    bool acceptPeer(QLocalSocket *socket) const;
    // Reads a length header once all of it has come: a length outside [minimum, maximum]
    // closes the connection, else the stage moves on to bodyStage. True when the whole body
    // is there to be read.
    bool readLengthHeader(QLocalSocket *socket, qint64 minimum, qint64 maximum, quint8 bodyStage);
    void readInitMessageHeader(QLocalSocket *socket);
    void readInitMessageBody(QLocalSocket *socket);
    void readArgumentsHeader(QLocalSocket *socket);
    void readArgumentsBody(QLocalSocket *socket);

    SingleApplication *owner;
    QString blockServerName;
    SingleApplication::Options options;
    QString socketPath;
    // Held locked by the primary for its whole life: the kernel lets go of it when the
    // primary ends, however it ends.
    int lockFd = -1;
    int blockFd = -1;
    bool primary = false;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = quint32(-1);
    QMap<QLocalSocket *, ConnectionInfo> connectionMap;

private slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *dataSocket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *closedSocket, quint32 instanceId);
};

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
    if (server) {
        server->close(); // removes the socket file
        delete server;   // takes the accepted sockets with it
        server = nullptr;
        connectionMap.clear();
    }
    if (guarded()) {
        if (primary) {
            lockBlock();
            InstancesInfo info = readBlock(true);
            info.primary = false;
            info.primaryPid = -1;
            std::memset(info.primaryUser, 0, sizeof info.primaryUser);
            writeBlock(info);
            unlockBlock();
        }
        ::close(blockFd);
        blockFd = -1;
    }
    if (lockFd >= 0)
        ::close(lockFd);
    lockFd = -1;
}

QString SingleApplicationPrivate::getUsername()
{
    QString username;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        username = QString::fromLocal8Bit(found->pw_name);
    if (username.isEmpty())
        username = qEnvironmentVariable("USER");
    return username;
}

void SingleApplicationPrivate::genBlockServerName()
{
    QCryptographicHash appData(QCryptographicHash::Sha256);
    appData.addData("SingleApplication", 17);
    appData.addData(QCoreApplication::applicationName().toUtf8());
    appData.addData(QCoreApplication::organizationName().toUtf8());
    appData.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!options.testFlag(SingleApplication::IgnoreVersion))
        appData.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!options.testFlag(SingleApplication::IgnorePath))
        appData.addData(QCoreApplication::applicationFilePath().toUtf8());
    if (options.testFlag(SingleApplication::UserScope)) {
        appData.addData(getUsername().toUtf8());
        // One instance per display too: a launch in another session runs its own.
        appData.addData(qgetenv("WAYLAND_DISPLAY"));
        appData.addData(qgetenv("DISPLAY"));
    }
    // "/" cannot appear in a file name.
    blockServerName = QString::fromLatin1(appData.result().toBase64().replace('/', '_'));
}

bool SingleApplicationPrivate::openRuntime()
{
    const QString dir = privateRuntimeDir(blockServerName.size() + 6);
    if (dir.isEmpty())
        return false;
    const QString base = dir + QLatin1Char('/') + blockServerName;
    lockFd = openPrivateFile(base + QStringLiteral(".lock"));
    blockFd = openPrivateFile(base + QStringLiteral(".block"));
    if (lockFd < 0 || blockFd < 0) {
        if (lockFd >= 0)
            ::close(lockFd);
        if (blockFd >= 0)
            ::close(blockFd);
        lockFd = blockFd = -1;
        return false;
    }
    socketPath = base;
    return true;
}

InstancesInfo SingleApplicationPrivate::readBlock(bool repair) const
{
    InstancesInfo info;
    const ssize_t got = ::pread(blockFd, &info, sizeof info, 0);
    if (got == ssize_t(sizeof info) && info.checksum == checksumOf(info)) {
        info.primaryUser[sizeof info.primaryUser - 1] = '\0';
        return info;
    }
    // A new file, or one a crash left half written.
    if (repair && got > 0)
        qWarning("SingleApplication: The instance file was in an inconsistent state. Assuming primary instance failure.");
    return initialInfo();
}

void SingleApplicationPrivate::writeBlock(InstancesInfo &info) const
{
    info.checksum = checksumOf(info);
    if (::pwrite(blockFd, &info, sizeof info, 0) != ssize_t(sizeof info))
        qWarning("SingleApplication: Unable to write the instance file: %s", std::strerror(errno));
}

void SingleApplicationPrivate::startPrimary(InstancesInfo &info)
{
    // A server file left by a crashed primary would make listen() fail.
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath))
        qWarning("SingleApplication: Unable to listen for other instances: %s", qUtf8Printable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);

    info.primary = true;
    info.primaryPid = QCoreApplication::applicationPid();
    std::memset(info.primaryUser, 0, sizeof info.primaryUser);
    const QByteArray user = getUsername().toUtf8().left(sizeof(info.primaryUser) - 1);
    std::memcpy(info.primaryUser, user.constData(), static_cast<size_t>(user.size()));
    primary = true;
    instanceNumber = 0;
}

bool SingleApplicationPrivate::connectToPrimary(int msecs, ConnectionType connectionType)
{
    if (!socket)
        socket = new QLocalSocket(this);
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;
    if (socket->state() == QLocalSocket::UnconnectedState || socket->state() == QLocalSocket::ClosingState)
        socket->connectToServer(socketPath, QIODevice::ReadWrite);
    if (socket->state() == QLocalSocket::ConnectingState)
        socket->waitForConnected(msecs);
    if (socket->state() != QLocalSocket::ConnectedState)
        return false;

    QByteArray body;
    {
        QDataStream stream(&body, QIODevice::WriteOnly);
        prepare(stream) << blockServerName.toLatin1() << static_cast<qint8>(connectionType) << instanceNumber;
        stream << qChecksum(body.constData(), static_cast<uint>(body.size()));
    }
    QByteArray message;
    {
        QDataStream stream(&message, QIODevice::WriteOnly);
        prepare(stream) << static_cast<qint64>(body.size());
    }
    message += body;
    if (connectionType == ConnectWithArguments) {
        QByteArray arguments;
        {
            QDataStream stream(&arguments, QIODevice::WriteOnly);
            prepare(stream) << handedOverArguments();
        }
        QDataStream stream(&message, QIODevice::WriteOnly | QIODevice::Append);
        prepare(stream) << static_cast<qint64>(arguments.size());
        message += arguments;
    }
    socket->write(message);
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(msecs);
    return socket->bytesToWrite() == 0;
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    if (!guarded())
        return QCoreApplication::applicationPid();
    lockBlock();
    const qint64 pid = readBlock(false).primaryPid;
    unlockBlock();
    return pid;
}

QString SingleApplicationPrivate::primaryUser() const
{
    if (!guarded())
        return getUsername();
    lockBlock();
    const InstancesInfo info = readBlock(false);
    unlockBlock();
    return QString::fromUtf8(info.primaryUser);
}

// The folder keeps other accounts away from the server; the peer's credentials are checked
// all the same, and so is the number of peers still to say who they are.
bool SingleApplicationPrivate::acceptPeer(QLocalSocket *sock) const
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(sock->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || credentials.uid != ::geteuid()) {
        qWarning("SingleApplication: Refused a connection from user id %d.", int(credentials.uid));
        return false;
    }
    int pending = 0;
    for (const ConnectionInfo &info : connectionMap)
        pending += info.stage != StageConnected ? 1 : 0;
    return pending < kMaxPending;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket *next = server->nextPendingConnection()) {
        if (!acceptPeer(next)) {
            next->abort();
            next->deleteLater();
            continue;
        }
        connectionMap.insert(next, ConnectionInfo());
        connect(next, &QLocalSocket::aboutToClose, this, [this, next] {
            const auto it = connectionMap.constFind(next);
            // Only an announced peer may deliver messages.
            if (it != connectionMap.constEnd() && it->stage == StageConnected)
                slotClientConnectionClosed(next, it->instanceId);
        });
        connect(next, &QLocalSocket::disconnected, this, [this, next] {
            connectionMap.remove(next);
            next->deleteLater();
        });
        connect(next, &QLocalSocket::readyRead, this, [this, next] {
            const auto it = connectionMap.constFind(next);
            if (it == connectionMap.constEnd())
                return;
            switch (it->stage) {
            case StageHeader:
                readInitMessageHeader(next);
                break;
            case StageBody:
                readInitMessageBody(next);
                break;
            case StageArgumentsHeader:
                readArgumentsHeader(next);
                break;
            case StageArgumentsBody:
                readArgumentsBody(next);
                break;
            case StageConnected:
                slotDataAvailable(next, it->instanceId);
                break;
            }
        });
        QTimer::singleShot(kPendingTimeoutMs, next, [this, next] {
            const auto it = connectionMap.constFind(next);
            if (it != connectionMap.constEnd() && it->stage != StageConnected)
                next->abort();
        });
    }
}

bool SingleApplicationPrivate::readLengthHeader(QLocalSocket *sock, qint64 minimum, qint64 maximum, quint8 bodyStage)
{
    const auto it = connectionMap.find(sock);
    // Not all of the header yet: the next readyRead brings the rest. Never block here, the
    // GUI thread runs this.
    if (it == connectionMap.end() || sock->bytesAvailable() < kHeaderSize)
        return false;
    const QByteArray header = sock->read(kHeaderSize);
    QDataStream stream(header);
    qint64 length = 0;
    prepare(stream) >> length;
    if (length < minimum || length > maximum) {
        sock->close();
        return false;
    }
    it->msgLen = length;
    it->stage = bodyStage;
    return sock->bytesAvailable() >= length;
}

void SingleApplicationPrivate::readInitMessageHeader(QLocalSocket *sock)
{
    if (readLengthHeader(sock, kMinInitBody, kMaxInitBody, StageBody))
        readInitMessageBody(sock);
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket *sock)
{
    auto it = connectionMap.find(sock);
    if (it == connectionMap.end() || sock->bytesAvailable() < it->msgLen)
        return;
    const QByteArray body = sock->read(it->msgLen);
    QDataStream stream(body);
    QByteArray name;
    qint8 connectionType = InvalidConnection;
    quint32 instanceId = 0;
    quint16 checksum = 0;
    prepare(stream) >> name >> connectionType >> instanceId >> checksum;
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        sock->close();
        return;
    }
    const int zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    const quint16 expected = qChecksum(body.constData(), static_cast<uint>(body.size() - 2));
    if (name != blockServerName.toLatin1() || checksum != expected) {
        sock->close();
        return;
    }
    it->instanceId = instanceId;
    it->stage = connectionType == ConnectWithArguments ? StageArgumentsHeader : StageConnected;

    // A receiver of instanceStarted may run an event loop, in which the peer can go away.
    const QPointer<QLocalSocket> guard(sock);
    const bool secondary = connectionType == ConnectSecondaryInstance || connectionType == ConnectWithArguments;
    if (connectionType == ConnectNewInstance || (secondary && options.testFlag(SingleApplication::NotifyOnSecondary)))
        emit owner->instanceStarted();
    if (!guard || !connectionMap.contains(sock) || sock->bytesAvailable() == 0)
        return;
    if (connectionType == ConnectWithArguments)
        readArgumentsHeader(sock);
    else
        slotDataAvailable(sock, instanceId);
}

void SingleApplicationPrivate::readArgumentsHeader(QLocalSocket *sock)
{
    // At least the count of an empty list.
    if (readLengthHeader(sock, 4, kMaxArgumentsBody, StageArgumentsBody))
        readArgumentsBody(sock);
}

void SingleApplicationPrivate::readArgumentsBody(QLocalSocket *sock)
{
    const auto it = connectionMap.find(sock);
    if (it == connectionMap.end() || sock->bytesAvailable() < it->msgLen)
        return;
    const QByteArray body = sock->read(it->msgLen);
    QDataStream stream(body);
    QStringList arguments;
    prepare(stream) >> arguments;
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        sock->close();
        return;
    }
    const quint32 instanceId = it->instanceId;
    it->stage = StageConnected;
    const QPointer<QLocalSocket> guard(sock);
    emit owner->argumentsReceived(arguments);
    if (guard && connectionMap.contains(sock) && sock->bytesAvailable() > 0)
        slotDataAvailable(sock, instanceId);
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *dataSocket, quint32 instanceId)
{
    emit owner->receivedMessage(instanceId, dataSocket->readAll());
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *closedSocket, quint32 instanceId)
{
    if (closedSocket->bytesAvailable() > 0)
        slotDataAvailable(closedSocket, instanceId);
}

SingleApplication::SingleApplication(int &argc, char *argv[], bool allowSecondary, Options options, int timeout)
    : QApplication(argc, argv), d(std::make_unique<SingleApplicationPrivate>(this))
{
    d->options = options;
    d->genBlockServerName();
    if (!d->openRuntime()) {
        qWarning("SingleApplication: No private folder for the instance server; running without the guard.");
        d->primary = true;
        d->instanceNumber = 0;
        return;
    }

    d->lockBlock();
    InstancesInfo info = d->readBlock(true);
    if (lockFile(d->lockFd, LOCK_EX | LOCK_NB)) {
        d->startPrimary(info);
        d->writeBlock(info);
        d->unlockBlock();
        return;
    }
    if (errno != EWOULDBLOCK) {
        // A file system without locks: nothing can tell the instances apart.
        qWarning("SingleApplication: Unable to lock the instance file (%s); running without the guard.",
                 std::strerror(errno));
        d->unlockBlock();
        ::close(d->lockFd);
        ::close(d->blockFd);
        d->lockFd = d->blockFd = -1;
        d->primary = true;
        d->instanceNumber = 0;
        return;
    }

    if (!allowSecondary) {
        d->unlockBlock();
        d->connectToPrimary(timeout, SingleApplicationPrivate::ConnectNewInstance);
        d.reset();
        ::exit(EXIT_SUCCESS);
    }

    // Announced under the lock, so no other start can see this instance's number before the
    // primary has been told.
    info.secondary += 1;
    d->instanceNumber = info.secondary;
    d->writeBlock(info);
    if (d->options.testFlag(NotifyOnSecondary))
        d->connectToPrimary(timeout, SingleApplicationPrivate::ConnectWithArguments);
    d->unlockBlock();
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isPrimary() const
{
    return d->primary;
}

bool SingleApplication::isSecondary() const
{
    return !d->primary;
}

quint32 SingleApplication::instanceId() const
{
    return d->instanceNumber;
}

qint64 SingleApplication::primaryPid() const
{
    return d->primaryPid();
}

QString SingleApplication::primaryUser() const
{
    return d->primaryUser();
}

QString SingleApplication::currentUser() const
{
    return SingleApplicationPrivate::getUsername();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout)
{
    if (isPrimary())
        return false;
    if (!d->connectToPrimary(timeout, SingleApplicationPrivate::ConnectForMessage))
        return false;
    if (d->socket->write(message) != message.size())
        return false;
    d->socket->flush();
    if (d->socket->bytesToWrite() > 0)
        d->socket->waitForBytesWritten(timeout);
    return d->socket->bytesToWrite() == 0;
}

#include "singleapplication.moc"
