#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>

class QSslSocket;

// One TLS connection to the reader, used for one exchange. The reader's chain and its IP address
// are validated against the system trust store plus the extra anchors; a failed validation closes
// the connection before anything is written.
class SSLSocket
{
public:
    SSLSocket(const QString &host, quint16 port, const QList<QSslCertificate> &extraAnchors);
    ~SSLSocket();

    // Starts the connection and waits up to `timeoutMs` for the TCP connection.
    bool connect(int timeoutMs);
    // Completes the handshake within `timeoutMs`, then writes every byte.
    bool write(const QByteArray &bytes, int timeoutMs);
    // Waits up to `timeoutMs` for the first reply bytes and takes what has arrived.
    bool read(int timeoutMs);
    void close();

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    bool connected() const { return m_connected; }
    bool readed() const { return m_readed; }
    bool hasError() const { return m_hasError; }
    QByteArray returnData() const { return m_returnData; }
    // Why the connection failed (an untrusted certificate names its errors); empty without error.
    QString errorText() const { return m_errorText; }

    // The anchors of a PEM file; empty for an empty path or an unreadable file.
    static QList<QSslCertificate> anchorsFromFile(const QString &path);

private:
    QString m_host;
    quint16 m_port;
    QList<QSslCertificate> m_anchors;
    std::unique_ptr<QSslSocket> m_socket;
    bool m_connected = false;
    bool m_readed = false;
    bool m_hasError = false;
    QByteArray m_returnData;
    QString m_errorText;

    void fail(const QString &reason);
};
