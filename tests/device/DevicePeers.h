#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// What the fake reader does with one request.
struct PeerReply
{
    QByteArray bytes; // the first (or only) part of the answer
    QByteArray secondPart; // sent only after the client has closed, so it is never read
    int delayMs = 0; // before answering
    bool silent = false; // never answers; waits for the client to close
};

// A TCP reader on a loopback address that answers one request per connection, one at a time.
class TcpPeer
{
public:
    using Handler = std::function<PeerReply(const QByteArray &request)>;
    explicit TcpPeer(Handler handler, const QString &address = QStringLiteral("127.0.0.1"));
    ~TcpPeer();

    quint16 port() const { return m_port; }
    QList<QByteArray> requests() const;
    // Only the command texts, without "ka-vessac=<address> ".
    QStringList commands() const;
    int connections() const { return m_connections; }

private:
    void run();
    void serve(int fd);

    Handler m_handler;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

// A reader's UDP side: sends datagrams from a chosen loopback address and can catch broadcasts.
class UdpPeer
{
public:
    // Binds `address`:`port` (port 0: any); SO_REUSEADDR so it can share the discovery port.
    UdpPeer(const QString &address, quint16 port);
    ~UdpPeer();
    bool isOpen() const { return m_fd >= 0; }
    bool sendTo(const QString &address, quint16 port, const QByteArray &datagram);
    // Waits up to `timeoutMs` for one datagram; empty on time-out.
    QByteArray receive(int timeoutMs, QString *sender = nullptr);

private:
    int m_fd = -1;
};

// A free UDP port on loopback (bound and released at once).
quint16 freeUdpPort();
