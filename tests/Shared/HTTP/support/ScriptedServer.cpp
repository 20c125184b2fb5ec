/*
 * Serves scripted HTTP replies from a thread of its own. The Worker lives on that thread with its
 * sockets: incoming bytes are buffered per connection, cut into requests, recorded, and passed to
 * the test's handler, whose Reply is then sent whole, in pieces or in part. The test's thread
 * reads the record through ScriptedServer, so the request list and byte count are guarded by a
 * mutex and the connection count is atomic. The constructor starts the thread before the worker
 * uses it, and the destructor deletes the worker before ending the thread.
 */
#include "ScriptedServer.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class ScriptedServer::Worker : public QObject
{
public:
    explicit Worker(ScriptedServer *owner) : m_owner(owner) { }

    // Must run on the worker's thread, since the QTcpServer created here belongs to the thread
    // that creates it. Port 0 lets the system choose; a return of 0 means failure and makes
    // isListening() false.
    quint16 listen(const QHostAddress &address)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(address, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // The loop empties the queue, as several connections may be pending when the signal is
            // handled.
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return m_server->serverPort();
    }

private:
    struct Connection
    {
        QByteArray buffer;
        // True from accepting a reply until it is fully sent; further requests wait in the buffer
        // meanwhile, so replies keep their order.
        bool answering = false;
    };

    void serve(QTcpSocket *socket)
    {
        ++m_owner->m_connections;
        // Shared with the lambdas and timers below, so it lives as long as any of them may still
        // use it.
        auto state = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            const QByteArray data = socket->readAll();
            // An empty request adds to the byte count alone, so bytes count even when their
            // request never becomes complete.
            m_owner->record({}, data.size());
            state->buffer += data;
            handle(socket, state);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Called whenever bytes arrive and again after a reply is sent. It takes one complete request
    // off the buffer, and returns without touching the buffer while a head or body is still
    // incomplete.
    void handle(QTcpSocket *socket, const std::shared_ptr<Connection> &state)
    {
        while (!state->answering) {
            const qsizetype end = state->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            request.head = state->buffer.left(end);
            const QList<QByteArray> lines = request.head.split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // Without the header the empty value converts to 0, and the request ends with its
            // head.
            length = request.header("Content-Length").toLongLong();
            // The 4 is the blank-line marker. With the head ending at 40 and a length of 10, the
            // request is complete at 54 bytes, and anything after that stays for the next one.
            if (state->buffer.size() < end + 4 + length)
                return;
            request.body = state->buffer.mid(end + 4, length);
            state->buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so the handler already finds this request in
            // requests(). The bytes were counted on arrival, hence 0.
            m_owner->record(request, 0);
            // The handler runs on the server's thread without the mutex held: it may call
            // requests(), but data it shares with the test needs its own protection, and blocking
            // in it holds up the other connections.
            const Reply reply = m_owner->m_handler(request);
            if (reply.silent)
                return; // the connection stays open and unanswered
            state->answering = true;
            // The client may disconnect during the delay, and the socket is then deleted; the
            // guard turns null instead of dangling.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guard, state, reply] {
                if (guard)
                    send(guard, state, reply, 0);
            });
        }
    }

    // Sends one piece from `offset` and schedules itself for the next. With 10 bytes of data,
    // stallAfter 6 and dripBytes 4 it writes 4 bytes, then 2, and then holds the connection open.
    void send(QPointer<QTcpSocket> socket, const std::shared_ptr<Connection> &state, const Reply &reply,
        qsizetype offset)
    {
        if (!socket)
            return;
        qsizetype limit = reply.data.size();
        if (reply.stallAfter >= 0)
            limit = qMin(limit, reply.stallAfter);
        qsizetype piece = limit - offset;
        if (reply.dripBytes > 0)
            piece = qMin(piece, reply.dripBytes);
        if (piece > 0)
            socket->write(reply.data.mid(offset, piece));
        offset += qMax<qsizetype>(piece, 0);
        if (offset < limit) {
            QTimer::singleShot(reply.dripIntervalMs, this,
                [this, socket, state, reply, offset] { send(socket, state, reply, offset); });
            return;
        }
        if (reply.stallAfter >= 0)
            return; // hold the connection open without another byte
        if (reply.close) {
            // disconnectFromHost() closes only after the written data has gone out.
            socket->disconnectFromHost();
            return;
        }
        state->answering = false;
        // A request that arrived during the reply is already in the buffer and may bring no
        // further readyRead, so it is picked up here.
        handle(socket, state);
    }

    ScriptedServer *m_owner;
    QTcpServer *m_server = nullptr;
};

// Returns the first match, ignoring case. A missing header and an empty one both give an empty
// value; hasHeader() tells them apart.
QByteArray ScriptedServer::Request::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

bool ScriptedServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ScriptedServer::ScriptedServer(Handler handler, const QHostAddress &address)
    : m_handler(std::move(handler)), m_address(address)
{
    m_thread.start();
    // The worker has no parent, because a QObject with a parent cannot be moved to another thread.
    m_worker = new Worker(this);
    m_worker->moveToThread(&m_thread);
    runOnThreadOf(
        m_worker, [this] { m_port = m_worker->listen(m_address); }, true);
}

ScriptedServer::~ScriptedServer()
{
    // The worker is deleted on its own thread, where its server and sockets live, so this must
    // come before quit() ends the event loop.
    runOnThreadOf(
        m_worker, [this] { delete m_worker; }, true);
    m_thread.quit();
    // A QThread must not be destroyed while it is still running.
    m_thread.wait();
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

void ScriptedServer::record(const Request &request, qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_bytes += bytes;
    // An empty method marks a call that only reports bytes.
    if (!request.method.isEmpty())
        m_requests.append(request);
}

QList<ScriptedServer::Request> ScriptedServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can go through it while new requests come in.
    return m_requests;
}

qsizetype ScriptedServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

qint64 ScriptedServer::bytesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

// For status 200 and body "abc" the reply starts with "HTTP/1.1 200 Scripted" and has
// "Content-Length: 3". Without a length the client finds the end by the connection closing, so
// Reply::close must stay true.
QByteArray ScriptedServer::response(
    int status, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers, bool withLength)
{
    QByteArray data = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    for (const auto &header : headers)
        data += header.first + ": " + header.second + "\r\n";
    if (withLength)
        data += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    else
        data += "Connection: close\r\n";
    data += "\r\n";
    return data + body;
}
