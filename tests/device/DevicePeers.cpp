/*
 * Plays the reader's side of the network for tests, over real IPv4 sockets. A TcpPeer runs its own
 * thread, which accepts one connection, records the request, asks the handler for a reply and
 * plays it out before it accepts the next. A UdpPeer has no thread and works on the caller's.
 * Waits go through poll in steps of 50 ms on the TCP side, so the thread soon notices the stop
 * flag.
 */
#include "DevicePeers.h"

#include <QStringList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool waitReadable(int fd, int timeoutMs)
{
    pollfd entry {fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

sockaddr_in endpoint(const QString &address, quint16 port)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &in.sin_addr);
    return in;
}

} // namespace

TcpPeer::TcpPeer(Handler handler, const QString &address) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = endpoint(address, 0);
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&local), sizeof local);
    ::listen(m_listener, 16);
    // Port 0 let the kernel choose, so the real port is read back here for port() to hand to
    // clients.
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length);
    m_port = ntohs(local.sin_port);
    // Started last, because run() uses the listener at once from the new thread.
    m_thread = std::thread(&TcpPeer::run, this);
}

TcpPeer::~TcpPeer()
{
    // The flag must be set before the join, or run() would never return; the listener is closed
    // only once the thread has stopped using it.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QList<QByteArray> TcpPeer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QStringList TcpPeer::commands() const
{
    QStringList texts;
    for (const QByteArray &request : requests()) {
        const qsizetype space = request.indexOf(' ');
        texts.append(QString::fromUtf8(space < 0 ? QByteArray() : request.mid(space + 1)));
    }
    return texts;
}

void TcpPeer::run()
{
    while (!m_stop) {
        if (!waitReadable(m_listener, 50))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        serve(fd);
        ::close(fd);
    }
}

void TcpPeer::serve(int fd)
{
    QByteArray request;
    while (!m_stop && request.isEmpty()) {
        if (!waitReadable(fd, 50))
            continue;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        // Whatever the first successful recv returns counts as the whole request.
        request = QByteArray(buffer, n);
    }
    {
        // Recorded before the handler runs, so a request is already listed when its client gets
        // the answer. The lock is released first, so a slow handler does not hold up requests().
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    const PeerReply reply = m_handler(request);
    auto waitForClose = [&] {
        while (!m_stop) {
            if (!waitReadable(fd, 50))
                continue;
            char buffer[256];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    };
    if (reply.silent) {
        waitForClose();
        return;
    }
    // Sleeps in 10 ms slices so that a long delay does not hold up the destructor: delayMs = 25
    // gives three slices, about 30 ms.
    for (int waited = 0; waited < reply.delayMs && !m_stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::send(fd, reply.bytes.constData(), reply.bytes.size(), MSG_NOSIGNAL);
    if (!reply.secondPart.isEmpty()) {
        waitForClose();
        ::send(fd, reply.secondPart.constData(), reply.secondPart.size(), MSG_NOSIGNAL);
    }
}

UdpPeer::UdpPeer(const QString &address, quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Both options are set before bind, since address sharing has to be in force when the port is
    // claimed.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local = endpoint(address, port);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

UdpPeer::~UdpPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UdpPeer::sendTo(const QString &address, quint16 port, const QByteArray &datagram)
{
    const sockaddr_in target = endpoint(address, port);
    return ::sendto(m_fd, datagram.constData(), datagram.size(), 0,
               reinterpret_cast<const sockaddr *>(&target), sizeof target) == datagram.size();
}

QByteArray UdpPeer::receive(int timeoutMs, QString *sender)
{
    if (!waitReadable(m_fd, timeoutMs))
        return {};
    char buffer[4096];
    sockaddr_in from {};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 0)
        return {};
    // The sender's address is written only when a datagram has arrived; on time-out the caller's
    // string keeps its old value.
    if (sender) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *sender = QString::fromLatin1(text);
    }
    return QByteArray(buffer, n);
}

quint16 freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = endpoint(QStringLiteral("0.0.0.0"), 0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    // The chosen port has to be read while the socket is still open.
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}
