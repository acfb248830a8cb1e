/*
 * Serves HTTP/1.1 on a local TCP port. Each connection gets a byte buffer that readRequests parses
 * into Request records; each record is appended to requests and announced by its index through
 * requestReceived. Each parsed request then schedules answer on a timer of the configured delay,
 * and answer writes the one status, content type and body shared by all requests. pending goes up
 * when a request is parsed and down when its timer fires, and maxPending keeps the peak.
 */
#include "httptestserver.h"

#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Gives the reason text for the status line; a status not listed gets the generic word, so 418
// yields "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 204: return QByteArrayLiteral("No Content");
    case 301: return QByteArrayLiteral("Moved Permanently");
    case 400: return QByteArrayLiteral("Bad Request");
    case 404: return QByteArrayLiteral("Not Found");
    case 500: return QByteArrayLiteral("Internal Server Error");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Status");
    }
}

} // namespace

class HttpTestServer::HttpTestServerImpl
{
public:
    explicit HttpTestServerImpl(HttpTestServer *owner)
        : q(owner)
    {
    }

    HttpTestServer *q;
    QTcpServer server;
    // Unparsed bytes per open socket. An entry exists from accept until the socket disconnects or
    // close runs, and readRequests treats a missing entry as the end of its work.
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<Request> requests;
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");
    int delay = 0;
    // pending counts requests parsed but not yet answered; maxPending is its highest value since
    // construction or the last clearRequests.
    int pending = 0;
    int maxPending = 0;

    void onNewConnection();
    void readRequests(QTcpSocket *socket);
    void answer(QTcpSocket *socket, bool close);
};

QByteArray HttpTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

QList<QPair<QString, QString>> HttpTestServer::Request::formItems() const
{
    return decodeForm(body);
}

QStringList HttpTestServer::Request::formKeys() const
{
    QStringList keys;
    for (const auto &item : formItems())
        keys << item.first;
    return keys;
}

QString HttpTestServer::Request::formValue(const QString &key) const
{
    for (const auto &item : formItems()) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

QList<QPair<QString, QString>> HttpTestServer::Request::queryItems() const
{
    return decodeForm(query);
}

QList<QPair<QString, QString>> HttpTestServer::decodeForm(const QByteArray &text)
{
    QList<QPair<QString, QString>> items;
    if (text.isEmpty())
        return items;
    // '+' becomes a space before percent decoding, so an encoded plus survives: "c&d=%2B" gives
    // ("c", "") and ("d", "+"). A part without '=' has an empty value.
    for (const QByteArray &part : text.split('&')) {
        const int eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        items << qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return items;
}

void HttpTestServer::HttpTestServerImpl::onNewConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        buffers.insert(socket, QByteArray());
        QObject::connect(socket, &QTcpSocket::readyRead, q, [this, socket] { readRequests(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, q, [this, socket] {
            buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::HttpTestServerImpl::readRequests(QTcpSocket *socket)
{
    buffers[socket] += socket->readAll();
    // The test may close the server from requestReceived, so the buffer is looked up afresh
    // for every request.
    while (buffers.contains(socket)) {
        QByteArray &buffer = buffers[socket];
        // Without the blank line that ends the header, the request is incomplete; its bytes stay
        // buffered until the next readyRead.
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const int queryStart = target.indexOf('?');
        request.path = QString::fromUtf8(queryStart < 0 ? target : target.left(queryStart));
        request.query = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers << qMakePair(lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A missing or unreadable Content-Length counts as 0, so that request has no body. A body
        // that has not fully arrived leaves everything buffered.
        const int length = request.header("Content-Length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // Only this request's bytes are removed, so a pipelined next request stays for the next
        // round of the loop.
        buffer.remove(0, headerEnd + 4 + length);

        const bool close = request.header("Connection").toLower() == "close";
        requests << request;
        // Counted before the answer is scheduled: two requests read in one chunk both raise
        // pending before either timer fires, so maxPending becomes 2 even with a delay of 0.
        maxPending = qMax(maxPending, ++pending);
        emit q->requestReceived(requests.size() - 1);

        // The socket can be deleted before the timer fires, by a disconnect or by close. The
        // QPointer is then null and the answer is skipped, while pending still drops.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delay, q, [this, guard, close] {
            --pending;
            if (guard)
                answer(guard, close);
        });
    }
}

void HttpTestServer::HttpTestServerImpl::answer(QTcpSocket *socket, bool close)
{
    // Status, content type and body are read when the answer is sent, not when the request came
    // in, so a setResponse during a delay changes the answer.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    response += "\r\n" + body;
    socket->write(response);
    if (close)
        socket->disconnectFromHost();
}

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<HttpTestServerImpl>(this))
{
    // A proxy taken from the environment would carry the test's requests off this machine.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    connect(&d->server, &QTcpServer::newConnection, this, [this] { d->onNewConnection(); });
}

HttpTestServer::~HttpTestServer()
{
    close();
}

bool HttpTestServer::listen()
{
    return d->server.listen(QHostAddress::LocalHost, 0);
}

void HttpTestServer::close()
{
    d->server.close();
    // The keys are taken before the clear. Each socket is detached from this object before abort,
    // so the disconnected handler from onNewConnection does not run for it.
    const QList<QTcpSocket *> sockets = d->buffers.keys();
    d->buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

quint16 HttpTestServer::port() const
{
    return d->server.serverPort();
}

QUrl HttpTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void HttpTestServer::setResponse(int status, const QByteArray &body, const QByteArray &contentType)
{
    d->status = status;
    d->body = body;
    d->contentType = contentType;
}

void HttpTestServer::setResponseDelay(int milliseconds)
{
    d->delay = milliseconds;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    return d->requests;
}

int HttpTestServer::requestCount() const
{
    return d->requests.size();
}

void HttpTestServer::clearRequests()
{
    d->requests.clear();
    // The peak restarts from the requests still waiting, so answers still due from before the
    // clear count toward the next peak.
    d->maxPending = d->pending;
}

int HttpTestServer::maxConcurrentRequests() const
{
    return d->maxPending;
}

bool HttpTestServer::waitForRequests(int count, int timeoutMs)
{
    // count is compared with all requests recorded since construction or the last clearRequests,
    // not only with new ones.
    return QTest::qWaitFor([this, count] { return d->requests.size() >= count; }, timeoutMs);
}
