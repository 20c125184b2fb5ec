#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A small HTTP server on its own thread that answers each request as a test scripts it: for what a
// real server will not do (delays, stalls, truncated bodies, odd hrefs, redirects on PUT).
class ScriptedServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray head; // the request line and headers as received
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Reply
    {
        QByteArray data; // sent as it is: status line, headers, body
        int delayMs = 0; // before the first byte
        qsizetype stallAfter = -1; // only this many bytes, then the connection stays open, silent
        qsizetype dripBytes = 0; // in pieces of this size ...
        int dripIntervalMs = 0; // ... this far apart
        bool close = true; // close the connection once everything went out
        bool silent = false; // never answer
    };
    using Handler = std::function<Reply(const Request &request)>;

    explicit ScriptedServer(Handler handler, const QHostAddress &address = QHostAddress::LocalHost);
    ~ScriptedServer();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString host() const { return m_address.toString(); }
    QString baseUrl() const;
    QList<Request> requests() const;
    qsizetype requestCount() const;
    // Bytes received on every connection, heads and bodies.
    qint64 bytesReceived() const;
    // TCP connections accepted so far.
    int connectionCount() const { return m_connections; }

    // A complete HTTP/1.1 reply. Without `withLength` the body ends with the connection.
    static QByteArray response(int status, const QByteArray &body,
        const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool withLength = true);

    class Worker;

private:
    friend class Worker;
    void record(const Request &request, qint64 bytes);

    Handler m_handler;
    QHostAddress m_address;
    quint16 m_port = 0;
    QThread m_thread;
    Worker *m_worker = nullptr;
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    qint64 m_bytes = 0;
    std::atomic<int> m_connections {0};
};
