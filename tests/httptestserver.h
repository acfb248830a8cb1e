#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients. It records every
// request and answers each with the status and body chosen by the test. Keep-alive
// connections are served request after request; "Connection: close" is honoured.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;
        QByteArray query; // as sent, still percent-encoded; empty without "?"
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // First header of that name (case-insensitive); empty when absent.
        QByteArray header(const QByteArray &name) const;
        // The body read as application/x-www-form-urlencoded, pairs in the order sent.
        QList<QPair<QString, QString>> formItems() const;
        QStringList formKeys() const;
        QString formValue(const QString &key) const;
        // The query read the same way.
        QList<QPair<QString, QString>> queryItems() const;
    };

    // Decodes "a=1&b=x+y%21" into {a: "1", b: "x y!"}.
    static QList<QPair<QString, QString>> decodeForm(const QByteArray &text);

    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    // Listens on a free port of 127.0.0.1.
    bool listen();
    void close();
    quint16 port() const;
    QUrl baseUrl() const; // "http://127.0.0.1:<port>"

    // The answer to every request from now on (default: 200 with an empty body).
    void setResponse(int status, const QByteArray &body = QByteArray(),
                     const QByteArray &contentType = QByteArrayLiteral("application/json"));
    // Holds each answer back this long, so that a client that does not wait shows itself.
    void setResponseDelay(int milliseconds);

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // The largest number of requests that were waiting for their answers at the same time.
    int maxConcurrentRequests() const;

    // Runs the event loop until count requests in all have arrived; false on timeout.
    bool waitForRequests(int count, int timeoutMs = 10000);

signals:
    void requestReceived(int index);

private:
    class HttpTestServerImpl;
    std::unique_ptr<HttpTestServerImpl> d;
};
