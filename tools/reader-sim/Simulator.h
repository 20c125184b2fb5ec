#pragma once

#include "ReaderState.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>

class QSslServer;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// How a reader misbehaves. Faults hit command replies whose command text contains `match`
// (every command when empty) and, with `onDiscovery`, the discovery replies too.
struct Faults
{
    int delayMs = 0;
    bool drop = false;
    int splitAt = 0; // send the first splitAt bytes, then the rest after splitGapMs
    int splitGapMs = 1000;
    QString match;
    bool onDiscovery = false;
    bool onCommands = true;
};

struct ReaderOptions
{
    QHostAddress address = QHostAddress(QStringLiteral("127.0.0.1"));
    QString statePath;
    QJsonObject overrides; // settings given on the command line, applied over the state file
    Faults faults;
    bool plus = false; // answers discovery with "ka-vessa+="
    bool discovery = true;
    bool tls = true;
    QString diskEvent; // sent as a datagram after each discovery reply when set
    QString webdavRoot;
    QString webdavUser;
    QString webdavPassword;
    QString webdavState;
    int rebootMs = 0; // how long a reboot keeps the reader silent
};

struct SimulatorOptions
{
    QList<ReaderOptions> readers;
    QString logPath;
    QString caDir;
    QString apacheScript;
    quint16 discoveryPort = 5190;
    quint16 phonePort = 5190;
    quint16 commandPort = 5190;
    quint16 tlsPort = 443;
    quint16 webdavPort = 8080;
};

// Appends one line per request the simulator receives.
class RequestLog
{
public:
    bool open(const QString &path);
    void write(
        const QString &channel, const QHostAddress &from, const QHostAddress &to, const QByteArray &data);

private:
    QFile m_file;
};

class SimulatedReader : public QObject
{
    Q_OBJECT
public:
    SimulatedReader(const ReaderOptions &options, const SimulatorOptions &global, RequestLog &log,
        QObject *parent = nullptr);
    ~SimulatedReader() override;

    // Binds every service; answers false with `error` filled when one cannot start.
    bool start(QString *error);
    const ReaderOptions &options() const { return m_options; }
    QUdpSocket *discoverySocket() const { return m_udp; }
    // A probe reached the simulator; `sender` gets this reader's reply on the phone's port.
    void answerProbe(const QHostAddress &sender, const QByteArray &probe);

private:
    void acceptCommand(QTcpSocket *socket, bool secured);
    void process(QTcpSocket *socket, const QByteArray &request, bool secured);
    void sendReply(QTcpSocket *socket, const QByteArray &reply, bool faulty);
    bool faultsApply(const QByteArray &request) const;
    void save();
    // Installs a firmware image left on the storage, then goes silent for rebootMs.
    void reboot();
    bool rebooting() const;
    bool startTls(QString *error);
    bool startWebDav(QString *error);
    void stopWebDav();
    // Apache's access log lines become this reader's "http" log lines.
    void readAccessLog();

    ReaderOptions m_options;
    const SimulatorOptions &m_global;
    RequestLog &m_log;
    ReaderSettings m_settings;
    CommandProcessor m_processor;
    QDeadlineTimer m_rebootEnds;
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_commands = nullptr;
    QSslServer *m_secured = nullptr;
    std::unique_ptr<QProcess> m_apache;
    std::unique_ptr<QTemporaryDir> m_apacheState;
    QString m_accessLogPath;
    qint64 m_accessLogRead = 0;
    QByteArray m_accessLogPartial;
};

class Simulator : public QObject
{
    Q_OBJECT
public:
    explicit Simulator(SimulatorOptions options, QObject *parent = nullptr);
    // Readers go first: they stop Apache and log through members of this object.
    ~Simulator() override;
    bool start(QString *error);

private:
    void readProbes(QUdpSocket *socket, SimulatedReader *only);

    SimulatorOptions m_options;
    RequestLog m_log;
    QUdpSocket *m_broadcast = nullptr;
    QList<SimulatedReader *> m_readers;
};
