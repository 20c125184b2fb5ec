/*
 * Checks the passcode and USB status commands over TLS against a small reader running in the same
 * process. Certificates are made once with openssl; a test starts a TlsPeer on its own thread with
 * one of them, points the configuration at its port, and makes the calls from a worker thread. The
 * peer records a request only after a finished handshake, so its connection count and request list
 * together show whether a command left the client. A passcode may reach only a reader whose
 * certificate is signed by the configured CA and names its address.
 */
#include "device/SecuredChannel.h"
#include "device/Configuration.h"
#include "support/LogCapture.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Test certificates, made once per process with openssl: a CA, the reader's certificate for
// 127.0.0.1 and one for 127.0.0.2 signed by it, and a self-signed one for 127.0.0.1.
class Certificates
{
public:
    static Certificates &instance()
    {
        static Certificates certificates;
        return certificates;
    }

    bool ok = false;
    QString caFile() const { return m_dir.filePath(q("ca.pem")); }
    QString cert(const char *name) const { return m_dir.filePath(q(name) + q(".pem")); }
    QString key(const char *name) const { return m_dir.filePath(q(name) + q(".key")); }

private:
    Certificates()
    {
        const QString ec = q("ec");
        // The chain stops at the first failure. The CA comes first because signed_ needs its key
        // and certificate. The self-signed certificate names the right address, so its issuer is
        // what gets it refused, while other has the right issuer and the wrong address.
        ok = m_dir.isValid() &&
            run({q("req"), q("-x509"), q("-newkey"), ec, q("-pkeyopt"), q("ec_paramgen_curve:prime256v1"),
                q("-nodes"), q("-keyout"), key("ca"), q("-out"), caFile(), q("-days"), q("2"), q("-subj"),
                q("/CN=Reader Test CA"), q("-addext"), q("basicConstraints=critical,CA:TRUE"), q("-addext"),
                q("keyUsage=critical,keyCertSign,cRLSign")}) &&
            signed_("reader", "127.0.0.1") && signed_("other", "127.0.0.2") &&
            run({q("req"), q("-x509"), q("-newkey"), ec, q("-pkeyopt"), q("ec_paramgen_curve:prime256v1"),
                q("-nodes"), q("-keyout"), key("self"), q("-out"), cert("self"), q("-days"), q("2"),
                q("-subj"), q("/CN=reader"), q("-addext"), q("subjectAltName=IP:127.0.0.1")});
    }

    // Makes a key and a request, then signs the request with the CA. The extensions go in a file
    // of their own because openssl x509 -req does not copy them from the request by default.
    bool signed_(const char *name, const char *ip)
    {
        const QString extensions = m_dir.filePath(q(name) + q(".ext"));
        QFile file(extensions);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:");
        file.write(ip);
        file.write("\n");
        // Closing flushes the text to disk before openssl reads the file.
        file.close();
        const QString request = m_dir.filePath(q(name) + q(".csr"));
        return run({q("req"), q("-new"), q("-newkey"), q("ec"), q("-pkeyopt"),
                   q("ec_paramgen_curve:prime256v1"), q("-nodes"), q("-keyout"), key(name), q("-out"),
                   request, q("-subj"), q("/CN=reader")}) &&
            run({q("x509"), q("-req"), q("-in"), request, q("-CA"), caFile(), q("-CAkey"), key("ca"),
                q("-CAcreateserial"), q("-out"), cert(name), q("-days"), q("2"), q("-extfile"), extensions});
    }

    static bool run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.start(q("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
            openssl.exitCode() == 0;
    }

    QTemporaryDir m_dir;
};

// Hands out raw descriptors so that the TLS socket owns the connection alone.
class DescriptorServer : public QTcpServer
{
public:
    QList<qintptr> pending;

protected:
    // The default would wrap the descriptor in a QTcpSocket of the server's own. Here it just
    // waits in pending until run() takes it.
    void incomingConnection(qintptr descriptor) override { pending.append(descriptor); }
};

// A TLS reader on 127.0.0.1 with one certificate, answering one request per connection.
class TlsPeer
{
public:
    struct Answer
    {
        QByteArray first;
        QByteArray afterClose; // sent once the client has gone, so never read
        bool hangUp = false; // closes right after the answer
    };
    using Handler = std::function<Answer(const QByteArray &request)>;

    // Starts the thread and blocks until run() has a listening port, so port() is valid once the
    // constructor returns. The promise is a local of this constructor, so run() must not touch it
    // after setting the value.
    TlsPeer(const QString &certFile, const QString &keyFile, Handler handler) : m_handler(std::move(handler))
    {
        std::promise<quint16> bound;
        auto port = bound.get_future();
        m_thread = std::thread([this, certFile, keyFile, &bound] { run(certFile, keyFile, bound); });
        m_port = port.get();
    }

    // run() looks at the flag between connections, waiting at most 50 ms for a new one; a
    // connection in progress is finished or times out first.
    ~TlsPeer()
    {
        m_stop = true;
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    QList<QByteArray> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void run(const QString &certFile, const QString &keyFile, std::promise<quint16> &bound)
    {
        // Not executed: creating it gives this plain std::thread an event dispatcher, which Qt's
        // sockets need for their notifiers.
        QEventLoop dispatcher;
        DescriptorServer server;
        server.listen(QHostAddress::LocalHost, 0);
        bound.set_value(server.serverPort());
        QFile keyData(keyFile);
        keyData.open(QIODevice::ReadOnly);
        const QSslKey key(&keyData, QSsl::Ec);
        const auto chain = QSslCertificate::fromPath(certFile);
        while (!m_stop) {
            if (!server.waitForNewConnection(50) || server.pending.isEmpty())
                continue;
            // Counted before the handshake, so a client that rejects the certificate appears in
            // connections() but not in requests().
            ++m_connections;
            QSslSocket tls;
            tls.setSocketDescriptor(server.pending.takeFirst());
            tls.setLocalCertificate(chain.value(0));
            tls.setPrivateKey(key);
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls.startServerEncryption();
            if (!tls.waitForEncrypted(5000))
                continue;
            // The request may have come in with the end of the handshake.
            if (tls.bytesAvailable() == 0 && !tls.waitForReadyRead(5000))
                continue;
            const QByteArray request = tls.readAll();
            {
                // Recorded before the answer goes out, so a test that has its result already finds
                // the request in the list. The lock is needed because the test reads the list from
                // another thread.
                std::lock_guard lock(m_mutex);
                m_requests.append(request);
            }
            const Answer answer = m_handler(request);
            tls.write(answer.first);
            tls.waitForBytesWritten(5000);
            if (answer.hangUp) {
                tls.disconnectFromHost();
                continue;
            }
            if (!answer.afterClose.isEmpty()) {
                // Waits for the client to leave, so that the later text cannot join the first
                // answer.
                if (tls.state() != QAbstractSocket::UnconnectedState)
                    tls.waitForDisconnected(5000);
                tls.write(answer.afterClose);
                tls.waitForBytesWritten(1000);
            }
            if (tls.state() != QAbstractSocket::UnconnectedState)
                tls.waitForDisconnected(2000);
        }
    }

    Handler m_handler;
    quint16 m_port = 0;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

// gtest builds a new fixture for each test, so changes to config do not carry over, while the
// certificates are shared. SetUp asks for TLS support first, so a machine without it skips before
// openssl is run.
class SecuredChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_TRUE(certificates().ok);
        config.setInterfaceName(q("lo"));
        config.setServerIP(q("127.0.0.1"), false);
        config.setReaderCAFile(certificates().caFile());
    }

    static Certificates &certificates() { return Certificates::instance(); }

    // Runs `call` on a worker, as the screens do.
    template<typename Call>
    static auto onWorker(Call call)
    {
        // get() blocks the test thread, so the calls run one after another and must finish without
        // help from this thread's event loop.
        return std::async(std::launch::async, call).get();
    }

    Configuration config;
};

// Only the end of the request is checked, not the address prefix. The passcode is captured by
// value because the handler outlives the argument.
TlsPeer::Handler passcodeReader(const QByteArray &right)
{
    return [right](const QByteArray &request) {
        const bool good = request.endsWith("set security_usb_password_verify=\"" + right + "\"");
        return TlsPeer::Answer {good ? "ka-vessas=1 set security_usb_password_verify ok"
                                     : "ka-vessas=1 set security_usb_password_verify fail",
            {}};
    };
}

} // namespace

TEST_F(SecuredChannelTest, UnlocksOnlyWithTheRightPasscode)
{
    TlsPeer reader(certificates().cert("reader"), certificates().key("reader"), passcodeReader("1234"));
    config.setTlsPort(reader.port());
    EXPECT_TRUE(onWorker([&] { return config.verifyUSBPassword(q("1234")); }));
    EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(q("0000")); }));
    // An empty passcode is not stopped on the client; it travels as an empty quoted value, as the
    // third request shows, and the reader refuses it.
    EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(QString()); }));
    ASSERT_EQ(reader.requests().size(), 3);
    EXPECT_EQ(
        reader.requests().at(0), QByteArray("ka-vessac=127.0.0.1 set security_usb_password_verify=\"1234\""));
    EXPECT_EQ(
        reader.requests().at(2), QByteArray("ka-vessac=127.0.0.1 set security_usb_password_verify=\"\""));

    // A passcode that would break out of its quotes is refused before any connection.
    EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(q("12\" reboot=\"1")); }));
    // Still the three earlier connections: the double quote makes the command fail before a socket
    // is opened.
    EXPECT_EQ(reader.connections(), 3);
}

TEST_F(SecuredChannelTest, StatusReplies)
{
    struct Case
    {
        const char *first;
        const char *afterClose;
        int status;
        bool hangUp = false;
    };
    // An empty or missing value counts as no answer, while an unknown number such as 7 is passed
    // on unchanged. In the split row the first record gives 2; joined with the later piece it
    // would have read 21.
    const Case cases[] = {
        {"ka-vessas=1 security_usb_status=\"1\"", "", SecuredUSBStatusLocked},
        {"ka-vessas=1 security_usb_status=\"0\"", "", SecuredUSBStatusNone},
        {"ka-vessas=1 security_usb_status=\"7\"", "", 7},
        {"ka-vessas=1 security_usb_status=\"\"", "", SecuredUSBStatusNoAnswer},
        {"ka-vessas=1 battery=\"1\"", "", SecuredUSBStatusNoAnswer},
        // Only the first record counts.
        {"ka-vessas=1 security_usb_status=\"2", "1\"", SecuredUSBStatusUnlocked},
        {"ka-vessas=1 security_usb_status=\"1\"", "", SecuredUSBStatusLocked, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        TlsPeer reader(certificates().cert("reader"), certificates().key("reader"), [&c](const QByteArray &) {
            return TlsPeer::Answer {c.first, c.afterClose};
        });
        config.setTlsPort(reader.port());
        EXPECT_EQ(onWorker([&] { return config.getUSBStatus(); }), c.status);
        ASSERT_EQ(reader.requests().size(), 1);
        EXPECT_EQ(reader.requests().first(), QByteArray("ka-vessac=127.0.0.1 get security_usb_status"));
    }
}

TEST_F(SecuredChannelTest, NoListenerFailsBothCommands)
{
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    // The system picks a free port and closing releases it, so the port number is valid but
    // nothing is listening there.
    const quint16 port = placeholder.serverPort();
    placeholder.close();
    config.setTlsPort(port);
    EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(q("1234")); }));
    EXPECT_EQ(onWorker([&] { return config.getUSBStatus(); }), SecuredUSBStatusNoAnswer);
    config.setServerIP(QString(), false);
    EXPECT_EQ(onWorker([&] { return config.getUSBStatus(); }), SecuredUSBStatusNoAnswer);
}

TEST_F(SecuredChannelTest, UnverifiedReaderNeverGetsThePasscode)
{
    struct Case
    {
        const char *name;
        const char *cert;
        // Without the CA file even the properly signed certificate is refused, since nothing then
        // vouches for its issuer.
        bool withCAFile;
    };
    const Case cases[] = {
        {"self-signed", "self", true},
        {"certificate for another address", "other", true},
        {"anchor not configured", "reader", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TlsPeer reader(certificates().cert(c.cert), certificates().key(c.cert), passcodeReader("1234"));
        config.setTlsPort(reader.port());
        config.setReaderCAFile(c.withCAFile ? certificates().caFile() : QString());
        EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(q("1234")); }));
        EXPECT_EQ(onWorker([&] { return config.getUSBStatus(); }), SecuredUSBStatusNoAnswer);
        // At least one connection shows that the client did reach the reader, so the empty request
        // list comes from the refusal and not from a client that never tried.
        EXPECT_GE(reader.connections(), 1);
        EXPECT_TRUE(reader.requests().isEmpty());
        // The refusal carries its reason rather than passing as a silent "no answer".
        EXPECT_TRUE(config.lastSecuredError().contains(q("certificate")))
            << config.lastSecuredError().toStdString();
    }
    // The refusal is logged, without the passcode.
    TlsPeer reader(certificates().cert("self"), certificates().key("self"), passcodeReader("1234"));
    config.setTlsPort(reader.port());
    config.setReaderCAFile(certificates().caFile());
    const LogCapture log;
    // A passcode of its own, long enough not to turn up in the log by chance. The one expected
    // line names the key without its value.
    EXPECT_FALSE(onWorker([&] { return config.verifyUSBPassword(q("864213579")); }));
    EXPECT_EQ(log.lines("zk.device").filter(q("security_usb_password_verify")).size(), 1)
        << log.all().toStdString();
    EXPECT_FALSE(log.all().contains(q("864213579")));
    config.setReaderCAFile(certificates().caFile());
    TlsPeer trusted(certificates().cert("reader"), certificates().key("reader"), passcodeReader("1234"));
    config.setTlsPort(trusted.port());
    // The same configuration object works again with a properly signed reader: the earlier
    // refusals do not stick, and success leaves the stored error empty.
    EXPECT_TRUE(onWorker([&] { return config.verifyUSBPassword(q("1234")); }));
    EXPECT_TRUE(config.lastSecuredError().isEmpty());
}
