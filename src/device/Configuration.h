#pragma once

#include "device/AccessPoint.h"
#include "device/RouterInfo.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SSLSocket;

enum ApiLevel : int { ApiLevel1 = 1, ApiLevel2 = 2 };

// Result of getUSBStatus(); other numbers the reader sends are returned as they are.
enum SecuredUSBStatus : int {
    SecuredUSBStatusNoAnswer = -1,
    SecuredUSBStatusNone = 0,
    SecuredUSBStatusLocked = 1,
    SecuredUSBStatusUnlocked = 2,
};

// The interface the phone reaches the reader on; addresses in host byte order.
struct WiFiInterface
{
    QString name;
    quint32 address = 0;
    quint32 netmask = 0;
    quint32 broadcast = 0;

    QString addressText() const;
    QString broadcastText() const;
    // In this interface's subnet and not the interface's own address.
    bool acceptsSender(quint32 sender) const;
};

// The link to the reader: discovery (UDP), the text command protocol (TCP, one request per
// connection) and the secured channel (TLS). Every command blocks its caller. Discovery hands its
// results to the main thread, whose event loop must run while a search is on.
class Configuration
{
public:
    // The process-wide object, created on first use; its construction starts nothing.
    static Configuration *defaultConfiguration();

    Configuration();
    // Stops and joins the search, listener and battery threads.
    ~Configuration();
    Configuration(const Configuration &) = delete;
    Configuration &operator=(const Configuration &) = delete;

    // Endpoints and choices; the defaults are the reader's (5190, 5190, 443, automatic interface).
    void setDiscoveryPort(quint16 port);
    quint16 discoveryPort() const;
    void setCommandPort(quint16 port);
    quint16 commandPort() const;
    void setTlsPort(quint16 port);
    quint16 tlsPort() const;
    // Empty: the automatic choice (the first up wireless interface, then en*/ap*/wl*, then the first
    // up, non-loopback interface with a broadcast address).
    void setInterfaceName(const QString &name);
    QString interfaceName() const;
    // Where the kernel describes the interfaces ("/sys/class/net"): NAME/wireless or NAME/phy80211
    // marks a wireless one. Tests point it elsewhere.
    void setNetworkClassRoot(const QString &path);
    // Start-up: a choice given on the command line replaces the remembered one (in the settings);
    // without one the remembered choice applies.
    void useRememberedChoices(
        const std::optional<QString> &interfaceName, const std::optional<QString> &readerCAFile);
    // A PEM file of extra trust anchors for the reader's certificate, beside the system store.
    void setReaderCAFile(const QString &path);
    QString readerCAFile() const;
    // Bounds of one exchange: connect (2 s), read (2 s) and read for "ap_environment" commands (25 s).
    void setConnectTimeout(int ms);
    void setReadTimeouts(int shortMs, int longMs);

    // ---- Discovery ----
    // Starts one search pass on a new thread unless one runs.
    void search();
    bool searching() const { return m_searching; }
    bool listening() const { return m_listening; }
    // The battery watcher has been started.
    bool running() const { return m_running; }
    QDateTime searchTimestamp() const;

    QString serverIP() const;
    // Stores the reader's address; the first call also starts the battery watcher unless told not to.
    void setServerIP(const QString &ip, bool startBatteryWatch = true);
    int apiLevel() const { return m_apiLevel; }
    void setApiLevel(int level) { m_apiLevel = level; }
    QString model() const;
    void setModel(const QString &model);

    std::optional<WiFiInterface> wifiInterface() const;
    // The phone's address and the probe target in dotted form; "0.0.0.0" twice without an interface.
    bool getWiFiAddress(QString &address, QString &broadcast) const;

    // ---- Commands (to serverIP unless an address is given) ----
    // Set when a connection fails at once or an exchange on an open connection fails.
    bool networkError() const { return m_networkError; }
    void clearNetworkError() { m_networkError = false; }

    bool setSSID(const QString &name);
    bool setBroadcastStatus(bool visible);
    bool setWirelessChannel(int channel);
    bool setWPA2Password(const QString &password);
    // A secured network without a password gets (and sends) an empty one.
    bool setAccessPoint(AccessPoint &accessPoint);
    bool rebootDevice();
    bool setShutdownTime(int minutes);
    bool setSystemTime();
    bool removeSSID(const QString &name);
    bool setMobile3GDongle(const QString &apn, const QString &pin, const QString &dialNumber,
        const QString &username, const QString &password);
    // The command text setMobile3GDongle sends; none when a value cannot be carried.
    static std::optional<QString> mobile3GCommand(const QString &apn, const QString &pin,
        const QString &dialNumber, const QString &username, const QString &password);
    // Serialised: two syncs never overlap.
    bool doSyncOnServer(const QString &ip);

    bool getSSID(QString &name);
    bool getBroadcastStatus(bool &visible);
    int getWirelessChannel(); // -1 on failure
    int getBattery(); // 1 means low; -1 on failure
    bool getWPA2Status(int &securityMode);
    bool getWPA2Password(QString &password);
    std::optional<QString> getFirmwareVersion();
    int getShutdownTime(); // -1 without a connection, 0 without a value
    std::optional<AccessPoint> getAccessPoint();
    std::optional<QStringList> getStoredAccessPoints();
    bool getMobile3GDongle(
        QString &apn, QString &pin, QString &dialNumber, QString &username, QString &password);
    // Scanned networks, stronger first, marked stored and connected.
    std::optional<AccessPointList> listWiFiAccessPoints();

    // Reads every setting; true when the main ones were all read.
    bool loadRouterInfo(RouterInfo &info);
    // Sends the wizard's answers (SetupInfo) in one request.
    bool easySetup();

    // One raw exchange: the reply text, or none when it could not be sent or read.
    std::optional<QString> sendCommand(const QString &command);
    std::optional<QString> sendCommandTo(const QString &ip, const QString &command);

    // ---- Secured channel ----
    std::unique_ptr<SSLSocket> aqureSSLSocket();
    std::optional<QString> sendSecuredMessage(const QString &command, SSLSocket &socket, int timeoutSeconds);
    bool verifyUSBPassword(const QString &passcode);
    int getUSBStatus();
    // Why the latest secured command could not be exchanged (an untrusted certificate names its
    // errors); empty after one that got through. Also logged.
    QString lastSecuredError() const;

private:
    struct Endpoints
    {
        quint16 discoveryPort;
        quint16 commandPort;
        quint16 tlsPort;
        int connectTimeoutMs;
        int shortReadMs;
        int longReadMs;
    };
    enum class Outcome { NotConnected, Failed, Replied };
    Endpoints endpoints() const;
    QString phoneAddress() const;
    bool setCommand(
        const QString &word, const QList<QPair<QString, QString>> &fields, const QString &ruleKey);
    std::optional<QString> exchange(const QString &ip, const QString &command, Outcome &outcome);
    int connectSocket(const QString &ip, const Endpoints &limits);
    // poll() in short slices so that shutdown is not held up; true when `events` arrived.
    bool waitFor(int fd, short events, int timeoutMs) const;

    void setSecuredError(const QString &reason);
    void passThread();
    void listenThread();
    void batteryThread();
    void startListenerLocked();
    void handleDatagram(const QByteArray &datagram, quint32 sender);
    // Sleeps up to `ms`; false when the object is shutting down.
    bool pause(int ms);
    void shutdown();

    mutable std::mutex m_settingsMutex;
    quint16 m_discoveryPort = 5190;
    quint16 m_commandPort = 5190;
    quint16 m_tlsPort = 443;
    QString m_interfaceName;
    QString m_networkClassRoot = QStringLiteral("/sys/class/net");
    QString m_readerCAFile;
    int m_connectTimeoutMs = 2000;
    int m_shortReadMs = 2000;
    int m_longReadMs = 25000;
    QString m_serverIP;
    QString m_model;
    QString m_securedError;

    std::atomic<bool> m_searching {false};
    std::atomic<bool> m_listening {false};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_networkError {false};
    std::atomic<int> m_apiLevel {ApiLevel1};
    std::atomic<qint64> m_searchTimestampMs {0};

    std::mutex m_syncMutex;
    std::mutex m_threadMutex;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    std::atomic<bool> m_stopping {false};
    std::thread m_passThread;
    std::thread m_listenerThread;
    std::thread m_batteryThread;
};
