#include "app/singleapplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// The shared block, in native byte order. Only fields are ever written, never the padding,
// and bytes 0..15 are covered by the checksum.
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

constexpr int kInconsistentLimitMs = 5000;
constexpr qint64 kHeaderSize = sizeof(qint64);
// A valid init body is the key (about 50 bytes with its length), a type, an id and a
// checksum. Anyone on the machine may connect, so a header that announces more is refused
// instead of buffering whatever the peer sends.
constexpr qint64 kMinInitBody = 4 + 1 + 4 + 2;
constexpr qint64 kMaxInitBody = 1024;

QDataStream &prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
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
    };
    enum ConnectionStage : quint8 {
        StageHeader = 0,
        StageBody = 1,
        StageConnected = 2,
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
    InstancesInfo *block() const { return static_cast<InstancesInfo *>(memory->data()); }
    quint16 blockChecksum() const;
    // The three below expect the block locked.
    void initializeMemoryBlock();
    void startPrimary();
    void startSecondary();
    bool connectToPrimary(int msecs, ConnectionType connectionType);
    qint64 primaryPid() const;
    QString primaryUser() const;
    void readInitMessageHeader(QLocalSocket *socket);
    void readInitMessageBody(QLocalSocket *socket);

    SingleApplication *owner;
    QString blockServerName;
    SingleApplication::Options options;
    QSharedMemory *memory = nullptr;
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
    if (!memory)
        return;
    memory->lock();
    if (server) {
        server->close();
        delete server; // takes the accepted sockets with it
        server = nullptr;
        connectionMap.clear();
        InstancesInfo *inst = block();
        inst->primary = false;
        inst->primaryPid = -1;
        inst->primaryUser[0] = '\0';
        inst->checksum = blockChecksum();
    }
    memory->unlock();
    delete memory; // detaches
    memory = nullptr;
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
    if (options.testFlag(SingleApplication::UserScope))
        appData.addData(getUsername().toUtf8());
    // "/" cannot appear in a server name, which is a file name in the temporary folder.
    blockServerName = QString::fromLatin1(appData.result().toBase64().replace('/', '_'));
}

quint16 SingleApplicationPrivate::blockChecksum() const
{
    return qChecksum(static_cast<const char *>(memory->constData()), offsetof(InstancesInfo, checksum));
}

void SingleApplicationPrivate::initializeMemoryBlock()
{
    InstancesInfo *inst = block();
    inst->primary = false;
    inst->secondary = 0;
    inst->primaryPid = -1;
    inst->primaryUser[0] = '\0';
    inst->checksum = blockChecksum();
}

void SingleApplicationPrivate::startPrimary()
{
    // A server file left by a crashed primary would make listen() fail.
    QLocalServer::removeServer(blockServerName);
    server = new QLocalServer(this);
    server->setSocketOptions(options.testFlag(SingleApplication::UserScope) ? QLocalServer::UserAccessOption
                                                                           : QLocalServer::WorldAccessOption);
    if (!server->listen(blockServerName))
        qWarning("SingleApplication: Unable to listen for other instances: %s", qUtf8Printable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);

    InstancesInfo *inst = block();
    inst->primary = true;
    inst->primaryPid = QCoreApplication::applicationPid();
    const QByteArray user = getUsername().toUtf8().left(sizeof(inst->primaryUser) - 1);
    std::memcpy(inst->primaryUser, user.constData(), static_cast<size_t>(user.size()));
    inst->primaryUser[user.size()] = '\0';
    inst->checksum = blockChecksum();
    instanceNumber = 0;
}

void SingleApplicationPrivate::startSecondary()
{
    InstancesInfo *inst = block();
    inst->secondary += 1;
    inst->checksum = blockChecksum();
    instanceNumber = inst->secondary;
}

bool SingleApplicationPrivate::connectToPrimary(int msecs, ConnectionType connectionType)
{
    if (!socket)
        socket = new QLocalSocket(this);
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;
    if (socket->state() == QLocalSocket::UnconnectedState || socket->state() == QLocalSocket::ClosingState)
        socket->connectToServer(blockServerName, QIODevice::ReadWrite);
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
    QByteArray header;
    {
        QDataStream stream(&header, QIODevice::WriteOnly);
        prepare(stream) << static_cast<qint64>(body.size());
    }
    socket->write(header);
    socket->write(body);
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(msecs);
    return socket->bytesToWrite() == 0;
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    memory->lock();
    const qint64 pid = block()->primaryPid;
    memory->unlock();
    return pid;
}

QString SingleApplicationPrivate::primaryUser() const
{
    memory->lock();
    const InstancesInfo *inst = block();
    const QByteArray user(inst->primaryUser, static_cast<int>(qstrnlen(inst->primaryUser, sizeof(inst->primaryUser))));
    memory->unlock();
    return QString::fromUtf8(user);
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket *next = server->nextPendingConnection()) {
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
            case StageConnected:
                slotDataAvailable(next, it->instanceId);
                break;
            }
        });
    }
}

void SingleApplicationPrivate::readInitMessageHeader(QLocalSocket *sock)
{
    const auto it = connectionMap.find(sock);
    if (it == connectionMap.end())
        return;
    // Not all of the header yet: the next readyRead brings the rest. Never block here, the
    // GUI thread runs this.
    if (sock->bytesAvailable() < kHeaderSize)
        return;
    const QByteArray header = sock->read(kHeaderSize);
    QDataStream stream(header);
    qint64 msgLen = 0;
    prepare(stream) >> msgLen;
    if (msgLen < kMinInitBody || msgLen > kMaxInitBody) {
        sock->close();
        return;
    }
    it->msgLen = msgLen;
    it->stage = StageBody;
    if (sock->bytesAvailable() >= msgLen)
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
    it->stage = StageConnected;

    // A receiver of instanceStarted may run an event loop, in which the peer can go away.
    const QPointer<QLocalSocket> guard(sock);
    if (connectionType == ConnectNewInstance
        || (connectionType == ConnectSecondaryInstance && options.testFlag(SingleApplication::NotifyOnSecondary)))
        emit owner->instanceStarted();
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

    {
        // Attaching and detaching releases a block a crashed instance left behind, when nobody
        // else holds it.
        QSharedMemory stale(d->blockServerName);
        if (stale.attach())
            stale.detach();
    }

    d->memory = new QSharedMemory(d->blockServerName);
    if (d->memory->create(sizeof(InstancesInfo))) {
        d->memory->lock();
        d->initializeMemoryBlock();
        d->memory->unlock();
    } else if (!d->memory->attach() || d->memory->size() < static_cast<int>(sizeof(InstancesInfo))) {
        qCritical("SingleApplication: Unable to attach to shared memory block.");
        qCritical("%s", qUtf8Printable(d->memory->errorString()));
        d.reset();
        ::exit(EXIT_FAILURE);
    }

    InstancesInfo *inst = d->block();
    QElapsedTimer time;
    time.start();
    for (;;) {
        d->memory->lock();
        if (d->blockChecksum() == inst->checksum)
            break;
        if (time.elapsed() > kInconsistentLimitMs) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            d->initializeMemoryBlock();
            break; // consistent now, and still locked
        }
        d->memory->unlock();
        QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() % 4294967295LL));
        QThread::sleep(8 + random.bounded(10u));
    }

    if (!inst->primary) {
        d->startPrimary();
        d->memory->unlock();
        return;
    }

    if (!allowSecondary) {
        d->memory->unlock();
        d->connectToPrimary(timeout, SingleApplicationPrivate::ConnectNewInstance);
        d.reset();
        ::exit(EXIT_SUCCESS);
    }

    // Announced under the lock, so no other start can see this instance's number before the
    // primary has been told.
    d->startSecondary();
    if (d->options.testFlag(NotifyOnSecondary))
        d->connectToPrimary(timeout, SingleApplicationPrivate::ConnectSecondaryInstance);
    d->memory->unlock();
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isPrimary() const
{
    return d->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return d->server == nullptr;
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
