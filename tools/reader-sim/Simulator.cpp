/*
 * Runs simulated readers on the network: they answer discovery probes over UDP and commands over
 * TCP and TLS, and serve files through an Apache child process. Simulator::start() creates the
 * readers and hands them the probes it receives. Within a SimulatedReader each command connection
 * goes from acceptCommand() to process() and then sendReply(), with the configured faults applied
 * on the way. The settings are shared by the command processor, the probe answers and the state
 * file, while one RequestLog collects the traffic of all readers and so must outlive them.
 */
#include "Simulator.h"

#include "TestCa.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <sys/prctl.h>

namespace {

// A request has no terminator: it is complete once the peer has been quiet this long.
constexpr int kRequestQuietMs = 30;

// Keeps each request on one log line: a line feed becomes \x0a and a two-byte letter becomes two
// such codes. The backslash is doubled so that a literal "\x0a" in a request can be told from an
// escaped byte.
QString printable(const QByteArray &data)
{
    QString out;
    for (const char c : data) {
        // Plain char may be signed, and bytes from 0x80 up would then be negative in the
        // comparisons and in the hex output.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u >= 0x20 && u < 0x7f)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

// Appends, so earlier runs stay in the file. Failing to restrict the permissions counts as failing
// to open.
bool RequestLog::open(const QString &path)
{
    m_file.setFileName(path);
    // Requests carry passwords: the log is readable by its owner only.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) &&
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void RequestLog::write(
    const QString &channel, const QHostAddress &from, const QHostAddress &to, const QByteArray &data)
{
    // The five texts are filled in by one arg() call, so a "%1" inside a request is logged as it
    // is and not taken for a placeholder.
    const QString line = QStringLiteral("%1 %2 %3 -> %4 %5\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), channel,
                                 from.toString(), to.toString(), printable(data));
    fputs(line.toUtf8().constData(), stderr);
    // Without a log file the lines still go to stderr. Flushing after each one lets another
    // process follow the file while the simulator runs.
    if (m_file.isOpen()) {
        m_file.write(line.toUtf8());
        m_file.flush();
    }
}

// The processor works on m_settings by reference, so a command changes the same object that save()
// writes and answerProbe() reports. No file or port is opened before start().
SimulatedReader::SimulatedReader(
    const ReaderOptions &options, const SimulatorOptions &global, RequestLog &log, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_global(global),
      m_log(log),
      m_settings(ReaderSettings::defaults()),
      m_processor(m_settings)
{ }

SimulatedReader::~SimulatedReader()
{
    stopWebDav();
}

// Settles the settings first, then opens the services, so the first client already sees the final
// values. The first failure ends the start with a message in `error`; what was opened by then
// stays open until the reader is deleted.
bool SimulatedReader::start(QString *error)
{
    const QString who = m_options.address.toString();
    // A state file that does not exist yet is no error: the reader begins with its defaults and
    // save() below creates the file.
    if (!m_options.statePath.isEmpty() && QFileInfo::exists(m_options.statePath)) {
        QFile file(m_options.statePath);
        QJsonParseError parseError;
        const QJsonDocument doc = file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll(), &parseError)
            : QJsonDocument();
        if (!doc.isObject()) {
            *error = QStringLiteral("%1: cannot read state file %2").arg(who, m_options.statePath);
            return false;
        }
        m_settings.merge(doc.object());
    }
    // Merged after the state file, so the overrides win. They are saved at once and therefore
    // still hold in a later run that is started without them.
    m_settings.merge(m_options.overrides);
    save();

    if (m_options.discovery) {
        // Replies leave from the reader's own address and port; the wildcard socket gets broadcasts.
        m_udp = new QUdpSocket(this);
        // The address is shared because Simulator binds its wildcard socket to the same port.
        if (!m_udp->bind(m_options.address, m_global.discoveryPort,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            *error = QStringLiteral("%1: discovery bind failed: %2").arg(who, m_udp->errorString());
            return false;
        }
    }

    m_commands = new QTcpServer(this);
    connect(m_commands, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Drains the queue, as several connections may be waiting by the time the slot runs.
        while (QTcpSocket *socket = m_commands->nextPendingConnection())
            acceptCommand(socket, false);
    });
    if (!m_commands->listen(m_options.address, m_global.commandPort)) {
        *error = QStringLiteral("%1: command port: %2").arg(who, m_commands->errorString());
        return false;
    }
    if (m_options.tls && !startTls(error))
        return false;
    if (!m_options.webdavRoot.isEmpty() && !startWebDav(error))
        return false;
    return true;
}

// Called for probes sent to this reader's own address and for broadcasts, which reach every
// reader. The probe is logged before any check, so the log also shows those left unanswered.
void SimulatedReader::answerProbe(const QHostAddress &sender, const QByteArray &probe)
{
    // Discovery is switched off for this reader, so broadcasts meant for the others are ignored.
    if (!m_udp)
        return;
    m_log.write(QStringLiteral("udp"), sender, m_options.address, probe);
    const Faults &f = m_options.faults;
    if (!probe.startsWith("ka-vessac=") || (f.onDiscovery && f.drop) || rebooting())
        return;
    const char *prefix = m_options.plus ? "ka-vessa+=" : "ka-vessas=";
    // Built at once, so a delayed answer still reports the settings as they were when the probe
    // came in.
    const QByteArray reply = prefix + ("\"" + m_options.address.toString().toUtf8() + "\"") + " model=\"" +
        m_settings.model.toUtf8() + "\" version=\"" + m_settings.firmwareVersion.toUtf8() + "\" ssid=\"" +
        m_settings.ssid.toUtf8() + "\"";
    QPointer<QUdpSocket> udp = m_udp;
    // The answer goes to this fixed port at the sender's address, not to the port the probe was
    // sent from.
    const quint16 port = m_global.phonePort;
    const QString diskEvent = m_options.diskEvent;
    // A configured disk event follows as a second datagram with the same prefix.
    auto send = [udp, sender, port, reply, diskEvent, prefix] {
        if (!udp)
            return;
        udp->writeDatagram(reply, sender, port);
        if (!diskEvent.isEmpty())
            udp->writeDatagram(QByteArray(prefix) + " " + diskEvent.toUtf8(), sender, port);
    };
    if (f.onDiscovery && f.delayMs > 0)
        QTimer::singleShot(f.delayMs, this, send);
    else
        send();
}

// Collects one request from a connection and hands it to process() after a pause in the data.
// Bytes arriving at 0 ms and 20 ms restart the timer, so the request counts as complete at 50 ms.
// As long as nothing arrives the timer does not run, and the connection waits.
void SimulatedReader::acceptCommand(QTcpSocket *socket, bool secured)
{
    // Takes the socket over from the server that accepted it.
    socket->setParent(this);
    auto *buffer = new QByteArray;
    auto *quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->setInterval(kRequestQuietMs);
    // The buffer is not a QObject and has no parent, so its life is tied to the socket here.
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, quiet, [socket, buffer, quiet] {
        buffer->append(socket->readAll());
        quiet->start();
    });
    connect(quiet, &QTimer::timeout, socket, [this, socket, buffer, secured] {
        const QByteArray request = *buffer;
        buffer->clear();
        // One command per connection: later bytes are not read.
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        process(socket, request, secured);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected raise no new signal, so they are fetched
    // by hand and start the timer.
    if (socket->bytesAvailable() > 0) {
        buffer->append(socket->readAll());
        quiet->start();
    }
}

// An empty match text selects every command. Otherwise the text may stand anywhere in the raw
// request, in a value as well as in a key.
bool SimulatedReader::faultsApply(const QByteArray &request) const
{
    const Faults &f = m_options.faults;
    return f.onCommands && (f.match.isEmpty() || QString::fromUtf8(request).contains(f.match));
}

// Logs, executes, saves and then replies, in that order, so a client that has its answer finds the
// change already in the state file.
void SimulatedReader::process(QTcpSocket *socket, const QByteArray &request, bool secured)
{
    m_log.write(secured ? QStringLiteral("tls") : QStringLiteral("tcp"), socket->peerAddress(),
        m_options.address, request);
    // While the reader is down the connection is cut without a reply, and the command is not
    // executed.
    if (rebooting()) {
        socket->abort();
        return;
    }
    // Comparing the counter later tells an accepted reboot from a refused one without parsing the
    // request again.
    const int reboots = m_settings.reboots;
    const CommandProcessor::Result result = m_processor.handle(request, secured);
    if (result.changed)
        save();
    if (m_settings.reboots != reboots) {
        // The reply still goes out: the reader restarts right after answering.
        QTimer::singleShot(0, this, &SimulatedReader::reboot);
    }
    const bool faulty = faultsApply(request);
    // The drop fault comes after the command was carried out: the change is made and saved, and
    // only the answer is lost. Requests the processor does not recognise are closed in the same
    // way.
    if (result.reply.isEmpty() || (faulty && m_options.faults.drop)) {
        socket->disconnectFromHost();
        return;
    }
    // The client may hang up during the delay, and the socket then deletes itself; the guard
    // becomes null instead of dangling.
    QPointer<QTcpSocket> guard = socket;
    const QByteArray reply = result.reply;
    if (faulty && m_options.faults.delayMs > 0) {
        QTimer::singleShot(m_options.faults.delayMs, this, [this, guard, reply] {
            if (guard)
                sendReply(guard, reply, true);
        });
    } else {
        sendReply(socket, reply, faulty);
    }
}

// Closes the connection after the reply. disconnectFromHost() first waits until the written data
// has gone out, so the reply is not cut short.
void SimulatedReader::sendReply(QTcpSocket *socket, const QByteArray &reply, bool faulty)
{
    const Faults &f = m_options.faults;
    const int splitAt = faulty ? f.splitAt : 0;
    // A split at 0, or at or past the end, would leave one part empty, so the reply is sent whole.
    if (splitAt <= 0 || splitAt >= reply.size()) {
        socket->write(reply);
        socket->disconnectFromHost();
        return;
    }
    socket->write(reply.left(splitAt));
    // Pushes the first part out now. With splitAt 5 the client gets "ka-ve" and, after splitGapMs,
    // the remainder; without the flush both parts could wait in the same buffer.
    socket->flush();
    QPointer<QTcpSocket> guard = socket;
    const QByteArray rest = reply.mid(splitAt);
    QTimer::singleShot(f.splitGapMs, this, [guard, rest] {
        if (!guard)
            return;
        guard->write(rest);
        guard->disconnectFromHost();
    });
}

// Neither a deadline that has passed nor one set to forever counts as a reboot in progress.
bool SimulatedReader::rebooting() const
{
    return !m_rebootEnds.isForever() && !m_rebootEnds.hasExpired();
}

// Installs at most one firmware image and then begins the time during which probes and commands go
// unanswered. The name zkw2_v4.5.10.bin gives version 4.5.10, while zkw2_v4.bin is passed over
// because the version needs at least one dot.
void SimulatedReader::reboot()
{
    // An image copied onto a volume (or the root) is installed, as the upgrade expects.
    static const QRegularExpression image(QStringLiteral("^zkw[A-Za-z0-9]*_v([0-9]+(\\.[0-9]+)+)\\.bin$"));
    if (!m_options.webdavRoot.isEmpty()) {
        // The root comes first, then its direct subfolders by name; deeper folders are not
        // searched. This order decides which image is used when there are several.
        QFileInfoList folders = {QFileInfo(m_options.webdavRoot)};
        folders += QDir(m_options.webdavRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        bool installed = false;
        for (const QFileInfo &folder : std::as_const(folders)) {
            const QFileInfoList entries = QDir(folder.filePath()).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &entry : entries) {
                const auto match = image.match(entry.fileName());
                // Empty files are no images. Once one image is installed the others stay where
                // they are, and the next reboot may take one of them.
                if (installed || !match.hasMatch() || entry.size() == 0)
                    continue;
                installed = true;
                m_settings.firmwareVersion = match.captured(1);
                // The image's digest lets a test see that the upload arrived byte for byte.
                QFile content(entry.filePath());
                QCryptographicHash digest(QCryptographicHash::Sha256);
                if (content.open(QIODevice::ReadOnly))
                    digest.addData(&content);
                m_log.write(QStringLiteral("firmware"), m_options.address, m_options.address,
                    entry.fileName().toUtf8() + " sha256=" + digest.result().toHex());
                // Otherwise the next reboot would install the same image again.
                QFile::remove(entry.filePath());
                // process() saved before the restart began, so the new version needs a save of its
                // own.
                save();
            }
        }
    }
    // With 0 the reader is never down and answers on without a gap.
    if (m_options.rebootMs > 0)
        m_rebootEnds = QDeadlineTimer(m_options.rebootMs);
}

// Without a state path the settings live in memory only. QSaveFile replaces the old file at
// commit(), so a write that fails halfway leaves the former state readable. A failed commit is
// reported and the reader runs on.
void SimulatedReader::save()
{
    if (m_options.statePath.isEmpty())
        return;
    QSaveFile file(m_options.statePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(m_settings.toJson()).toJson());
    if (!file.commit())
        fprintf(stderr, "reader-sim: cannot save %s\n", qPrintable(m_options.statePath));
}

// Gets a certificate for the reader's address from the test CA and listens with it. From
// acceptCommand() on, a secured connection takes the same path as a plain one, with `secured` set
// to true.
bool SimulatedReader::startTls(QString *error)
{
    if (m_global.caDir.isEmpty()) {
        *error = QStringLiteral("the TLS service needs --tls-ca-dir (or --no-tls)");
        return false;
    }
    QString certPath, keyPath;
    if (!TestCa::issue(m_global.caDir, m_options.address, &certPath, &keyPath, error))
        return false;
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(certPath);
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromData(certFile.readAll(), QSsl::Pem));
    // The key is read as an elliptic curve key in PEM form, so the CA must issue that kind; an RSA
    // key would not load here.
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);

    m_secured = new QSslServer(this);
    m_secured->setSslConfiguration(config);
    connect(m_secured, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_secured->nextPendingConnection())
            acceptCommand(socket, true);
    });
    // A connection that fails during the handshake does not become a command, so this entry is its
    // trace in the log.
    connect(m_secured, &QSslServer::errorOccurred, this,
        [this](QSslSocket *socket, QAbstractSocket::SocketError) {
            m_log.write(QStringLiteral("tls-error"), socket->peerAddress(), m_options.address,
                socket->errorString().toUtf8());
        });
    if (!m_secured->listen(m_options.address, m_global.tlsPort)) {
        *error =
            QStringLiteral("%1: TLS port: %2").arg(m_options.address.toString(), m_secured->errorString());
        return false;
    }
    return true;
}

// Starts the Apache script as a child process and waits until its port accepts a connection, so
// that start() returns with the file service ready. After that a timer copies the access log into
// the request log.
bool SimulatedReader::startWebDav(QString *error)
{
    QString state = m_options.webdavState;
    if (state.isEmpty()) {
        // The temporary folder lasts as long as this member, so it must be kept while Apache runs
        // and its log is still read.
        m_apacheState = std::make_unique<QTemporaryDir>();
        state = m_apacheState->path();
    }
    const QString listen = QStringLiteral("%1:%2").arg(m_options.address.toString()).arg(m_global.webdavPort);
    QStringList args = {QStringLiteral("--root"), m_options.webdavRoot, QStringLiteral("--listen"), listen,
        QStringLiteral("--state"), state, QStringLiteral("--foreground")};
    if (!m_options.webdavUser.isEmpty())
        args << QStringLiteral("--auth")
             << m_options.webdavUser + QLatin1Char(':') + m_options.webdavPassword;
    m_apache = std::make_unique<QProcess>();
    m_apache->setProcessChannelMode(QProcess::ForwardedChannels);
    // httpd must not outlive a simulator that is killed.
    m_apache->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_apache->start(m_global.apacheScript, args);
    if (!m_apache->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(m_global.apacheScript, m_apache->errorString());
        return false;
    }
    // Each try takes at most 200 ms for the connection and 50 ms of pause, so 200 tries end after
    // about 50 seconds. A refused connection returns early, which makes the usual wait shorter.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (m_apache->state() != QProcess::Running) {
            *error = QStringLiteral("Apache stopped at start; see %1/error.log").arg(state);
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(m_options.address, m_global.webdavPort);
        if (probe.waitForConnected(200)) {
            // Set only once Apache is up; while it is empty, readAccessLog() does nothing.
            m_accessLogPath = state + QStringLiteral("/access.log");
            auto *tail = new QTimer(this);
            connect(tail, &QTimer::timeout, this, &SimulatedReader::readAccessLog);
            tail->start(100);
            return true;
        }
        QThread::msleep(50);
    }
    *error = QStringLiteral("Apache did not come up on %1").arg(listen);
    return false;
}

// Asks Apache to end and kills it if it is still there after 10 seconds. Does nothing when it was
// not started or has already ended.
void SimulatedReader::stopWebDav()
{
    if (!m_apache || m_apache->state() == QProcess::NotRunning)
        return;
    m_apache->terminate();
    if (!m_apache->waitForFinished(10000))
        m_apache->kill();
    m_apache->waitForFinished(2000);
    // Fetches the lines written since the timer last ran, which would otherwise be missing from
    // the request log.
    readAccessLog();
}

// Goes on at the byte where the last call stopped and logs complete lines only. If a read ends
// with "a b" and a line feed followed by "c", the first line is logged and "c" waits in
// m_accessLogPartial for its remainder.
void SimulatedReader::readAccessLog()
{
    QFile file(m_accessLogPath);
    if (m_accessLogPath.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(m_accessLogRead))
        return;
    m_accessLogPartial += file.readAll();
    m_accessLogRead = file.pos();
    qsizetype end;
    while ((end = m_accessLogPartial.indexOf('\n')) >= 0) {
        const QByteArray line = m_accessLogPartial.left(end);
        m_accessLogPartial.remove(0, end + 1);
        // "%h %u \"%r\" %>s %b"; a connection that sent no request shows as "-".
        const qsizetype space = line.indexOf(' ');
        // This also hides the connection probe of startWebDav(), which connects and sends no
        // request.
        if (space <= 0 || line.contains(" \"-\" "))
            continue;
        // The first word of the line is the client's address; what follows it is logged as the
        // data.
        m_log.write(QStringLiteral("http"), QHostAddress(QString::fromLatin1(line.left(space))),
            m_options.address, line.mid(space + 1));
    }
}

Simulator::Simulator(SimulatorOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{ }

// As children the readers would be deleted by the QObject base, but only after m_log is gone.
// Deleting them here lets their last access log lines still be written.
Simulator::~Simulator()
{
    qDeleteAll(m_readers);
    m_readers.clear();
}

// Opens the log before the readers, because they write to it from the start. The first reader that
// fails ends the start, and those already running stay until the destructor.
bool Simulator::start(QString *error)
{
    if (!m_options.logPath.isEmpty() && !m_log.open(m_options.logPath)) {
        *error = QStringLiteral("cannot open log %1").arg(m_options.logPath);
        return false;
    }
    bool anyDiscovery = false;
    for (const ReaderOptions &options : std::as_const(m_options.readers)) {
        auto *reader = new SimulatedReader(options, m_options, m_log, this);
        // Added before it is started, so the destructor also deletes a reader whose start failed.
        m_readers.append(reader);
        if (!reader->start(error))
            return false;
        // A probe that arrives on a reader's own socket is answered by that reader alone. There is
        // no such socket when discovery is off.
        if (QUdpSocket *own = reader->discoverySocket())
            connect(own, &QUdpSocket::readyRead, this, [this, own, reader] { readProbes(own, reader); });
        anyDiscovery = anyDiscovery || options.discovery;
    }
    if (!anyDiscovery)
        return true;
    // Broadcast probes reach only sockets bound to the wildcard address.
    m_broadcast = new QUdpSocket(this);
    if (!m_broadcast->bind(QHostAddress::AnyIPv4, m_options.discoveryPort,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("discovery bind failed: %1").arg(m_broadcast->errorString());
        return false;
    }
    connect(m_broadcast, &QUdpSocket::readyRead, this, [this] { readProbes(m_broadcast, nullptr); });
    return true;
}

// With `only` null the datagram came in by broadcast, and each reader gets a chance to answer it.
void Simulator::readProbes(QUdpSocket *socket, SimulatedReader *only)
{
    // Reads until nothing is waiting, since one signal may stand for several datagrams.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(2048);
        // Brings the sender into plain IPv4 form, which the readers log and send their answer to.
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        for (SimulatedReader *reader : std::as_const(m_readers)) {
            if (!only || reader == only)
                reader->answerProbe(sender, datagram.data());
        }
    }
}
