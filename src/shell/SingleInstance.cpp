/*
 * Lets a later launch pass its files and URLs to the process already serving a local socket. The
 * sender writes one length-prefixed message and waits for a one-byte answer; the receiver gathers
 * bytes until the message is whole, decodes it, answers and emits the signal. Try
 * forwardToRunning() first and listen() when it fails. Both sides take the socket path from
 * serverName(), and the lock file beside it decides who may serve.
 */
#include "shell/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr quint32 Magic = 0x5a4b5731; // "ZKW1"
constexpr char Accepted = 'A';
// Counted from the moment a connection is accepted; bytes that trickle in do not extend it.
constexpr int ReadTimeoutMs = 5000;

QByteArray encodeMessage(const QStringList &files, const QList<QUrl> &urls)
{
    QStringList urlTexts;
    for (const QUrl &url : urls)
        urlTexts << url.toString(QUrl::FullyEncoded);
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << files << urlTexts;

    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_0);
    // The length counts the payload only. With no files and no URLs the payload is 12 bytes (magic
    // and two zero counts) and the whole message 16.
    framed << quint32(payload.size());
    message.append(payload);
    return message;
}

// On failure `files` may already be partly filled, so the caller must drop it.
bool decodeMessage(const QByteArray &payload, QStringList &files, QList<QUrl> &urls)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QStringList urlTexts;
    in >> magic >> files >> urlTexts;
    if (in.status() != QDataStream::Ok || magic != Magic)
        return false;
    // Text that strict parsing refuses still adds an entry, an invalid QUrl.
    for (const QString &text : std::as_const(urlTexts))
        urls << QUrl(text, QUrl::StrictMode);
    return true;
}

// Only a peer running as this user may hand files in.
bool peerIsThisUser(QLocalSocket *socket)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_name(serverName()) { }

// m_lock is released after this body ends; the server object goes last, as a child of this one.
SingleInstance::~SingleInstance()
{
    // Stop serving before the lock goes, so a new instance never meets a live old socket.
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName()
{
    // The runtime folder is private to the user (Qt creates or checks it with mode 0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder + QStringLiteral("/zembrik-wireless");
}

// The timeout applies to each wait, not to the whole exchange. True means the message was decoded,
// not that its files were opened: the answer goes out before the signal.
bool SingleInstance::forwardToRunning(const QStringList &files, const QList<QUrl> &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeMessage(files, urls));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    // The running instance answers once it has the whole message.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.read(1) == QByteArray(1, Accepted);
}

SingleInstance::ListenResult SingleInstance::listen()
{
    if (m_server)
        return ListenResult::Listening;
    auto lock = std::make_unique<QLockFile>(m_name + QStringLiteral(".lock"));
    // A lock whose process has gone counts as stale and is taken over.
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError ? ListenResult::OtherRunning
                                                           : ListenResult::Failed;
    // The lock must be held by now: removeServer() below would otherwise delete the socket of a
    // live instance. A failed return releases the lock with the local pointer.
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        QLocalServer::removeServer(m_name);
        if (!server->listen(m_name))
            return ListenResult::Failed;
    }
    m_lock = std::move(lock);
    // The parent, `this`, deletes the server from here on.
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return ListenResult::Listening;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that stops half-way is dropped, never waited for.
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that came before readyRead was connected raise no signal of their own afterwards.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Runs again at each readyRead until the message is complete, so the length is only peeked at and
// nothing is consumed before then.
void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    QDataStream header(socket->peek(sizeof(quint32)));
    header.setVersion(QDataStream::Qt_6_0);
    quint32 size = 0;
    header >> size;
    // Checked before waiting for the body, so a length above 1048576 is refused from its first
    // four bytes.
    if (size > quint32(MaxMessageSize)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + qint64(size))
        return;
    socket->read(sizeof(quint32));
    const QByteArray payload = socket->read(size);
    // One message a connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

    QStringList files;
    QList<QUrl> urls;
    if (!decodeMessage(payload, files, urls)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(QByteArray(1, Accepted));
    socket->flush();
    // Closes once the answer is written; the disconnected signal then deletes the socket, which
    // also cancels its timer.
    socket->disconnectFromServer();
    // Comes last, so that the sender does not wait for the handling of its files.
    emit received(files, urls);
}
