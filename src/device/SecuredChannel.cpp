/*
 * Runs one command per TLS connection and turns the reply into a value for the caller. The order
 * is connect, write, read, close: connect waits for TCP only, and write finishes the handshake
 * before it sends anything. Configuration opens the socket, sendSecuredMessage spends it on a
 * single exchange, and the USB methods build the command and judge the reply. The first failure
 * reason stays in the socket until the next connect; Configuration copies it under its settings
 * mutex, so it outlives the socket.
 */
#include "device/SecuredChannel.h"

#include "device/Configuration.h"
#include "device/ReplyParser.h"
#include "platform/Logging.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>

namespace {

// Covers the TCP connection alone; the handshake has its own limit below.
constexpr int kOpenWaitMs = 500;
// Caps the waits inside write. A command allowed 180 seconds still gives the handshake 30000 ms at
// most, while one allowed 5 seconds gives it 5000 ms.
constexpr int kHandshakeLimitMs = 30 * 1000;

} // namespace

SSLSocket::SSLSocket(const QString &host, quint16 port, const QList<QSslCertificate> &extraAnchors)
    : m_host(host), m_port(port), m_anchors(extraAnchors)
{ }

SSLSocket::~SSLSocket()
{
    close();
}

QList<QSslCertificate> SSLSocket::anchorsFromFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    // FixedString takes the path literally, so a "*" or "[" in it is not read as a pattern.
    const QList<QSslCertificate> anchors =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    // An empty list is no failure: connect then relies on the system anchors alone.
    if (anchors.isEmpty())
        qCWarning(lcDevice) << "the reader CA file holds no certificate:" << path;
    return anchors;
}

// Keeps the first reason and ignores later ones. A refused certificate is reported by the
// sslErrors handler first, then by errorOccurred and by write's general text, and the detailed
// reason must survive both.
void SSLSocket::fail(const QString &reason)
{
    if (m_errorText.isEmpty()) {
        m_errorText = reason;
        qCWarning(lcDevice).noquote() << "secured channel to" << m_host << "failed:" << reason;
    }
    m_hasError = true;
}

bool SSLSocket::connect(int timeoutMs)
{
    // The old socket goes before the state is reset, so one object can connect again without
    // carrying over an earlier reply or error.
    close();
    m_connected = false;
    m_readed = false;
    m_hasError = false;
    m_errorText.clear();
    m_returnData.clear();

    // A worker started outside Qt needs an event dispatcher for the socket's internal timers.
    QEventLoop dispatcher;
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the system anchors are loaded first and the
    // extra ones appended; setting the extra ones alone would drop the system trust.
    QList<QSslCertificate> anchors = QSslConfiguration::systemCaCertificates();
    anchors += m_anchors;
    config.setCaCertificates(anchors);
    // With VerifyPeer a validation error ends the handshake unless ignoreSslErrors is called; the
    // handler below only records the reasons.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket->setSslConfiguration(config);
    // The reader is known by its address: the certificate must name that IP.
    m_socket->setPeerVerifyName(m_host);
    // A certificate that fails validation is an error with its reasons, never passed over.
    QObject::connect(m_socket.get(), &QSslSocket::sslErrors, [this](const QList<QSslError> &errors) {
        QStringList reasons;
        for (const QSslError &error : errors)
            reasons << error.errorString();
        fail(
            QStringLiteral("the reader's certificate is not trusted: ") + reasons.join(QStringLiteral("; ")));
    });
    QObject::connect(
        m_socket.get(), &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            // Timeouts are left to whoever waits: connect and write record their own failure,
            // while for read a timeout just means no reply.
            if (error != QAbstractSocket::SocketTimeoutError)
                fail(m_socket->errorString());
        });

    m_socket->connectToHostEncrypted(m_host, m_port);
    if (!m_socket->waitForConnected(timeoutMs)) {
        // Shows up only when the wait really ran out; a refused connection has already recorded
        // its own reason through errorOccurred.
        fail(QStringLiteral("no connection within %1 ms").arg(timeoutMs));
        close();
        return false;
    }
    // Means that TCP is up and says nothing about the certificate, which write checks.
    m_connected = true;
    return true;
}

bool SSLSocket::write(const QByteArray &bytes, int timeoutMs)
{
    // The socket is null before connect and after close, and an error recorded earlier also bars
    // writing.
    if (!m_socket || m_hasError)
        return false;
    // Nothing is written before the reader's certificate has been accepted.
    if (!m_socket->isEncrypted() && !m_socket->waitForEncrypted(timeoutMs)) {
        // The reason is taken before close, which destroys the socket that holds it.
        fail(QStringLiteral("no TLS handshake: ") + m_socket->errorString());
        close();
        return false;
    }
    // A second gate after the handshake: even an encrypted socket is refused when an error was
    // recorded or the handshake listed one.
    if (m_hasError || !m_socket->isEncrypted() || !m_socket->sslHandshakeErrors().isEmpty()) {
        fail(QStringLiteral("the reader's certificate is not trusted"));
        close();
        return false;
    }
    if (m_socket->write(bytes) != bytes.size()) {
        m_hasError = true;
        close();
        return false;
    }
    // write only queues the bytes. Both counters must reach zero, one for plain text not yet
    // encrypted and one for encrypted data not yet sent. The timeout applies to each wait, not to
    // the loop as a whole.
    while (m_socket->encryptedBytesToWrite() > 0 || m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(timeoutMs)) {
            m_hasError = true;
            close();
            return false;
        }
    }
    return true;
}

// Bytes already buffered are taken without waiting, even after an error. The count is tested again
// after a failed wait, because the last bytes can arrive together with the hang-up. False leaves
// the reply empty.
bool SSLSocket::read(int timeoutMs)
{
    m_returnData.clear();
    m_readed = false;
    if (!m_socket)
        return false;
    // A reader that answers and hangs up at once has still answered.
    if (m_socket->bytesAvailable() == 0 && (m_hasError || !m_socket->waitForReadyRead(timeoutMs)) &&
        m_socket->bytesAvailable() == 0)
        return false;
    // The reply is what has arrived with the first bytes; later records are not waited for.
    m_returnData = m_socket->readAll();
    m_readed = !m_returnData.isEmpty();
    return m_readed;
}

// The handlers are disconnected first, so abort cannot report anything through fail. The reply,
// its flag and the error text are kept, since sendSecuredMessage reads them after closing. Calling
// it twice is harmless.
void SSLSocket::close()
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        m_socket.reset();
    }
    m_connected = false;
}

// Hands the caller an open socket to own, or null when no address is known or TCP does not come up
// in time.
std::unique_ptr<SSLSocket> Configuration::aqureSSLSocket()
{
    const QString ip = serverIP();
    if (ip.isEmpty())
        return nullptr;
    auto socket = std::make_unique<SSLSocket>(ip, tlsPort(), SSLSocket::anchorsFromFile(readerCAFile()));
    // Cleared before connecting, so that an older failure is not reported for this attempt.
    setSecuredError(QString());
    if (!socket->connect(kOpenWaitMs)) {
        qCWarning(lcDevice) << "Secured channel to" << ip << "port" << tlsPort() << "could not be opened";
        setSecuredError(socket->errorText());
        return nullptr;
    }
    return socket;
}

// Uses the socket up: it is closed on every path, so the next command needs a new one. None stands
// for a request that could not be built, a failed write, a missing reply or a reply that is not
// UTF-8.
std::optional<QString> Configuration::sendSecuredMessage(
    const QString &command, SSLSocket &socket, int timeoutSeconds)
{
    const auto request = ReplyParser::request(phoneAddress(), command);
    const int timeoutMs = timeoutSeconds * 1000;
    if (!request || !socket.write(*request, std::min(timeoutMs, kHandshakeLimitMs))) {
        setSecuredError(socket.errorText());
        socket.close();
        // Only the word and keys are logged, which keeps a passcode in the command out of the log.
        qCWarning(lcDevice).noquote()
            << "Secured command" << ReplyParser::loggableCommand(command)
            << "could not be sent (the certificate was refused or the channel closed)";
        return std::nullopt;
    }
    // The result is not needed here, because readed() gives the same answer and outlasts close.
    socket.read(timeoutMs);
    socket.close();
    if (!socket.readed()) {
        qCWarning(lcDevice).noquote()
            << "Secured command" << ReplyParser::loggableCommand(command) << "got no reply";
        return std::nullopt;
    }
    return ReplyParser::decodeUtf8(socket.returnData());
}

// False covers a refused passcode as well as one the builder rejects, a channel that did not open
// and a missing reply. The call can block for minutes, as the reply alone may take 180 seconds.
bool Configuration::verifyUSBPassword(const QString &passcode)
{
    const QString key = QStringLiteral("security_usb_password_verify");
    const auto command = ReplyParser::buildCommand(QStringLiteral("set"), {{key, passcode}});
    if (!command)
        return false;
    auto socket = aqureSSLSocket();
    if (!socket)
        return false;
    const auto reply = sendSecuredMessage(*command, *socket, 180);
    return reply && ReplyParser::setRuleAccepts(*reply, key);
}

int Configuration::getUSBStatus()
{
    auto socket = aqureSSLSocket();
    if (!socket)
        return SecuredUSBStatusNoAnswer;
    const auto reply = sendSecuredMessage(QStringLiteral("get security_usb_status"), *socket, 5);
    const auto value = reply
        ? ReplyParser::getValue(*reply, QStringLiteral("security_usb_status"), ReplyParser::Reading::Rest)
        : std::nullopt;
    // A key without digits carries no status.
    if (!value || value->isEmpty() || !(value->front().isDigit() || value->front() == u'-'))
        return SecuredUSBStatusNoAnswer;
    // leadingInt gives 0 for text without digits, so the test above keeps a word such as "error"
    // from passing as status 0.
    return ReplyParser::leadingInt(*value);
}

QString Configuration::lastSecuredError() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_securedError;
}

void Configuration::setSecuredError(const QString &reason)
{
    std::lock_guard lock(m_settingsMutex);
    m_securedError = reason;
}
