/*
 * Finds the reader by UDP broadcast and keeps the link's settings and threads. search() starts a
 * pass that sends probes, while a listener thread collects replies and hands each accepted one to
 * the main thread, where the current reader record is replaced. A new reader is then set up from
 * the listener thread and announced; one that has been silent long enough is marked absent when a
 * pass ends. Worker sleeps go through pause(), so that shutdown() can wake the threads and join
 * them.
 */
#include "device/Configuration.h"

#include "Shared/Setting/Setting.h"
#include "device/ReplyParser.h"
#include "platform/AppServices.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/ThreadAnnotations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QVariant>
#include <arpa/inet.h>
#include <chrono>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSendBufferBytes = 8400;
// UDP may lose a probe, so each pass repeats it. Three intervals of 500 ms plus the reply wait of
// 2000 ms make a pass last about 3.5 s, and 100 ms more when it has to start the listener.
constexpr int kProbeCount = 3;
constexpr int kProbeIntervalMs = 500;
constexpr int kReplyWaitMs = 2000;
constexpr qint64 kAbsentAfterMs = 5000;
constexpr qint64 kListenerLifeMs = 3000;
constexpr int kListenerStartMs = 100;
constexpr int kBatteryIntervalMs = 300 * 1000;
// Upper bound for one wait of the listener before it looks at the stop flag and its expiry again.
constexpr int kPollSliceMs = 100;
constexpr int kAnswerPollMs = 5;

qint64 nowMs()
{
    return Clock::current()->now().toMSecsSinceEpoch();
}

QString dotted(quint32 address)
{
    return QHostAddress(address).toString();
}

quint32 hostOrder(const sockaddr *address)
{
    // A missing or non-IPv4 address becomes 0, which wifiInterface() takes as "no broadcast
    // address".
    if (!address || address->sa_family != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
}

// The main thread's answer to a discovery reply: the new current reader, or none.
class Decision
{
public:
    void answer(ServerItemPtr reader)
    {
        std::lock_guard lock(m_mutex);
        m_reader = std::move(reader);
        announceRelease(this);
    }
    // Two levels of "nothing": an empty optional means the main thread has not answered yet, a
    // null pointer inside it means it answered and there is no new reader.
    std::optional<ServerItemPtr> answered()
    {
        std::lock_guard lock(m_mutex);
        announceAcquire(this);
        return m_reader;
    }

private:
    std::mutex m_mutex;
    std::optional<ServerItemPtr> m_reader;
};

} // namespace

QString WiFiInterface::addressText() const
{
    return dotted(address);
}

QString WiFiInterface::broadcastText() const
{
    return dotted(broadcast);
}

bool WiFiInterface::acceptsSender(quint32 sender) const
{
    // With netmask 0xffffff00 the first three bytes have to match. Excluding the own address also
    // drops the phone's own broadcast probes, which come back to the listener on the same port.
    return sender != address && (sender & netmask) == (address & netmask);
}

Configuration *Configuration::defaultConfiguration()
{
    static const AppServices::Recipe<Configuration> recipe {
        .create = [] { return std::make_unique<Configuration>(); },
        .stop = [](Configuration &configuration) { configuration.shutdown(); },
    };
    return AppServices::obtain(AppServices::ReaderConfiguration, recipe);
}

Configuration::Configuration() = default;

Configuration::~Configuration()
{
    shutdown();
}

void Configuration::shutdown()
{
    {
        // Set under the mutex pause() waits with; otherwise a thread could test the flag, miss the
        // notification and sleep its full time.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCondition.notify_all();
    // Joined outside the lock: the listener takes it on every turn. No thread starts once stopping.
    std::thread threads[3];
    {
        // search(), setServerIP() and passThread() test m_stopping under this same mutex before
        // starting a thread, so a thread is either in these handles or never starts. Moving the
        // handles out also leaves a second call, such as the destructor's, nothing to join.
        std::lock_guard lock(m_threadMutex);
        threads[0] = std::move(m_passThread);
        threads[1] = std::move(m_listenerThread);
        threads[2] = std::move(m_batteryThread);
    }
    for (std::thread &thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

bool Configuration::pause(int ms)
{
    std::unique_lock lock(m_stopMutex);
    // The predicate is tested before sleeping and after each wake-up, so a spurious wake-up does
    // not shorten the pause and a call made after shutdown began returns false at once.
    return !m_stopCondition.wait_for(
        lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

Configuration::Endpoints Configuration::endpoints() const
{
    std::lock_guard lock(m_settingsMutex);
    // One locked snapshot, so a caller never mixes old and new values. The order here has to
    // follow the fields of Endpoints.
    return {m_discoveryPort, m_commandPort, m_tlsPort, m_connectTimeoutMs, m_shortReadMs, m_longReadMs};
}

void Configuration::setDiscoveryPort(quint16 port)
{
    std::lock_guard lock(m_settingsMutex);
    m_discoveryPort = port;
}

quint16 Configuration::discoveryPort() const
{
    return endpoints().discoveryPort;
}

void Configuration::setCommandPort(quint16 port)
{
    std::lock_guard lock(m_settingsMutex);
    m_commandPort = port;
}

quint16 Configuration::commandPort() const
{
    return endpoints().commandPort;
}

void Configuration::setTlsPort(quint16 port)
{
    std::lock_guard lock(m_settingsMutex);
    m_tlsPort = port;
}

quint16 Configuration::tlsPort() const
{
    return endpoints().tlsPort;
}

void Configuration::setInterfaceName(const QString &name)
{
    std::lock_guard lock(m_settingsMutex);
    m_interfaceName = name;
}

QString Configuration::interfaceName() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_interfaceName;
}

void Configuration::setNetworkClassRoot(const QString &path)
{
    std::lock_guard lock(m_settingsMutex);
    m_networkClassRoot = path;
}

void Configuration::useRememberedChoices(
    const std::optional<QString> &interfaceName, const std::optional<QString> &readerCAFile)
{
    Setting *setting = Setting::sharedInstance();
    // Compared before the assignments below, which would make both sides equal. An empty optional
    // keeps the remembered value, while a given empty string replaces it.
    const bool changed = (interfaceName && *interfaceName != setting->interfaceName) ||
        (readerCAFile && *readerCAFile != setting->readerCAFile);
    if (interfaceName)
        setting->interfaceName = *interfaceName;
    if (readerCAFile)
        setting->readerCAFile = *readerCAFile;
    if (changed)
        Setting::save();
    setInterfaceName(setting->interfaceName);
    setReaderCAFile(setting->readerCAFile);
}

void Configuration::setReaderCAFile(const QString &path)
{
    std::lock_guard lock(m_settingsMutex);
    m_readerCAFile = path;
}

QString Configuration::readerCAFile() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_readerCAFile;
}

void Configuration::setConnectTimeout(int ms)
{
    std::lock_guard lock(m_settingsMutex);
    m_connectTimeoutMs = ms;
}

void Configuration::setReadTimeouts(int shortMs, int longMs)
{
    std::lock_guard lock(m_settingsMutex);
    m_shortReadMs = shortMs;
    m_longReadMs = longMs;
}

QDateTime Configuration::searchTimestamp() const
{
    // Read once, so the test and the conversion use the same value; 0 means no pass has run yet
    // and gives an invalid date.
    const qint64 ms = m_searchTimestampMs;
    return ms ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

QString Configuration::serverIP() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_serverIP;
}

void Configuration::setServerIP(const QString &ip, bool startBatteryWatch)
{
    {
        std::lock_guard lock(m_settingsMutex);
        m_serverIP = ip;
    }
    // The order of the tests matters: a call that declines the watcher leaves m_running untouched,
    // so a later call can still start it. The exchange lets just one of several concurrent callers
    // through.
    if (!startBatteryWatch || m_running.exchange(true))
        return;
    std::lock_guard lock(m_threadMutex);
    if (!m_stopping)
        m_batteryThread = std::thread(&Configuration::batteryThread, this);
}

QString Configuration::model() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_model;
}

void Configuration::setModel(const QString &model)
{
    std::lock_guard lock(m_settingsMutex);
    m_model = model;
}

// Copies the usable IPv4 entries out of the system's list, frees that list and then applies the
// selection rules from the most to the least specific. The settings are copied under the lock, so
// the file lookups run without it.
std::optional<WiFiInterface> Configuration::wifiInterface() const
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;

    struct Candidate
    {
        QString name;
        unsigned flags;
        quint32 address, netmask, broadcast;
    };
    std::vector<Candidate> candidates;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // The system may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        // The broadcast field shares its storage with the point-to-point peer address, so it
        // counts only when the flag is set.
        const quint32 broadcast = (entry->ifa_flags & IFF_BROADCAST) ? hostOrder(entry->ifa_broadaddr) : 0;
        candidates.push_back({QString::fromLocal8Bit(entry->ifa_name), entry->ifa_flags,
            hostOrder(entry->ifa_addr), hostOrder(entry->ifa_netmask), broadcast});
    }
    freeifaddrs(list);

    QString configured;
    QString classRoot;
    {
        std::lock_guard lock(m_settingsMutex);
        configured = m_interfaceName;
        classRoot = m_networkClassRoot;
    }
    const auto isWireless = [&classRoot](const QString &name) {
        const QString base = classRoot + QLatin1Char('/') + name + QLatin1Char('/');
        return QFileInfo::exists(base + QLatin1String("wireless")) ||
            QFileInfo::exists(base + QLatin1String("phy80211"));
    };
    // Returns the first match in system order. The pointer leads into `candidates`, which must not
    // change from here on.
    auto pick = [&](auto &&accept) -> const Candidate * {
        for (const Candidate &candidate : candidates) {
            if (accept(candidate))
                return &candidate;
        }
        return nullptr;
    };
    const Candidate *chosen = nullptr;
    // A configured interface that is down or missing matches nothing, and the automatic rules
    // below take over.
    if (!configured.isEmpty())
        chosen = pick([&](const Candidate &c) { return c.name == configured; });
    // Here "en*" names are wired links: a wireless interface goes before the name rule.
    if (!chosen)
        chosen = pick([&](const Candidate &c) { return !(c.flags & IFF_LOOPBACK) && isWireless(c.name); });
    if (!chosen) {
        chosen = pick([](const Candidate &c) {
            return c.name.startsWith(QLatin1String("en")) || c.name.startsWith(QLatin1String("ap"));
        });
    }
    if (!chosen)
        chosen = pick([](const Candidate &c) { return c.name.startsWith(QLatin1String("wl")); });
    if (!chosen) {
        chosen =
            pick([](const Candidate &c) { return !(c.flags & IFF_LOOPBACK) && (c.flags & IFF_BROADCAST); });
    }
    if (!chosen)
        return std::nullopt;

    WiFiInterface result;
    result.name = chosen->name;
    result.address = chosen->address;
    result.netmask = chosen->netmask;
    // Where this is no real broadcast address, the step below sets all host bits: with netmask
    // 0xffffff00 the last byte becomes 0xff.
    result.broadcast = chosen->broadcast;
    // Interfaces without a real broadcast address (loopback, point-to-point) get the subnet's one.
    if (result.broadcast == 0 || result.broadcast == result.address)
        result.broadcast = result.address | ~result.netmask;
    return result;
}

bool Configuration::getWiFiAddress(QString &address, QString &broadcast) const
{
    // A single lookup, so both texts describe the same interface; both are written even when the
    // result is false.
    const auto iface = wifiInterface();
    address = iface ? iface->addressText() : QStringLiteral("0.0.0.0");
    broadcast = iface ? iface->broadcastText() : QStringLiteral("0.0.0.0");
    return iface.has_value();
}

void Configuration::search()
{
    if (m_stopping)
        return;
    bool idle = false;
    // Only the caller that turns false into true goes on; a request made during a pass is dropped,
    // not queued.
    if (!m_searching.compare_exchange_strong(idle, true))
        return;
    std::lock_guard lock(m_threadMutex);
    // Shutdown may have begun since the first test. Under this mutex the answer holds until the
    // thread is stored, and the flag is put back because no pass will clear it.
    if (m_stopping) {
        m_searching = false;
        return;
    }
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the process.
    if (m_passThread.joinable())
        m_passThread.join(); // it has cleared `searching` and is returning
    m_passThread = std::thread(&Configuration::passThread, this);
}

// The caller holds m_threadMutex. The flag is raised before the thread starts, so the next pass
// does not start a second listener while this one is still coming up.
void Configuration::startListenerLocked()
{
    if (m_listenerThread.joinable())
        m_listenerThread.join(); // it has cleared `listening` and is returning
    m_listening = true;
    m_listenerThread = std::thread(&Configuration::listenThread, this);
}

void Configuration::passThread()
{
    bool started = false;
    {
        // Under the lock a listener cannot end between the new timestamp and this check.
        std::lock_guard lock(m_threadMutex);
        // Moving the timestamp also prolongs a listener that is already running.
        m_searchTimestampMs = nowMs();
        if (!m_listening && !m_stopping) {
            startListenerLocked();
            started = true;
        }
    }
    // Gives a new listener time to bind its port before the first probe can be answered.
    if (started)
        pause(kListenerStartMs);

    const auto iface = wifiInterface();
    const quint16 port = discoveryPort();
    const qint64 passStart = nowMs();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const int sendBuffer = kSendBufferBytes;
        const int on = 1;
        const timeval receiveTimeout {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);
        // Without a usable address no probe goes out, but the pass still runs to its end, so the
        // absence check and the end notification happen as usual.
        if (iface && iface->address != 0 && iface->address != 0xffffffffu) {
            const QByteArray probe = ReplyParser::probe(iface->addressText());
            sockaddr_in target {};
            target.sin_family = AF_INET;
            target.sin_port = htons(port);
            // WiFiInterface keeps host byte order, the socket wants network order.
            target.sin_addr.s_addr = htonl(iface->broadcast);
            for (int i = 0; i < kProbeCount; ++i) {
                ::sendto(fd, probe.constData(), probe.size(), 0, reinterpret_cast<sockaddr *>(&target),
                    sizeof target);
                if (!pause(kProbeIntervalMs))
                    break;
            }
        }
        ::close(fd);
    }

    // When shutdown cuts the wait short, the reader is left as it was and no end of search is
    // announced.
    if (pause(kReplyWaitMs)) {
        runOnMain([passStart] {
            Setting *setting = Setting::sharedInstance();
            const ServerItemPtr reader = setting->serverItem();
            if (reader && !reader->title.isEmpty()) {
                const bool neverHeard = !reader->timestamp.isValid();
                // Measured from the start of the pass: a reader last heard 6 s before it is marked
                // absent, one heard 3 s before it stays, and one that answered during the pass
                // gives a negative difference and stays too.
                if (neverHeard || passStart - reader->timestamp.toMSecsSinceEpoch() > kAbsentAfterMs) {
                    auto absent = std::make_shared<ServerItem>(*reader);
                    // An empty title is the mark of an absent reader. handleDatagram() does not
                    // refresh such a record, so the next named reply builds a new one and sets the
                    // reader up again.
                    absent->title.clear();
                    setting->setServerItem(absent);
                }
            }
            Setting::postNotificationOnMainThread(Notifications::DeviceSearchEnded);
        });
    }
    // Cleared as the last step, because search() joins this thread as soon as it sees the flag
    // down.
    m_searching = false;
}

void Configuration::listenThread()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const int sendBuffer = kSendBufferBytes;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // Lets a listener that is just ending and a simulated reader on this host share the port.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(discoveryPort());
        // Receives on every interface; handleDatagram() sorts the senders out by subnet.
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    }

    for (;;) {
        {
            std::lock_guard lock(m_threadMutex);
            // The deadline moves with the latest pass: one begun at 10000 ms lets the listener end
            // after 13000, and another at 12000 moves that to 15000.
            if (m_stopping || nowMs() > m_searchTimestampMs + kListenerLifeMs) {
                if (fd >= 0)
                    ::close(fd);
                // Cleared under the lock passThread() takes, so a pass either prolongs this
                // listener or sees that it is gone and starts another.
                m_listening = false;
                return;
            }
        }
        if (fd < 0 || !waitFor(fd, POLLIN, kPollSliceMs))
            continue;
        char buffer[ReplyParser::MaxDatagramBytes];
        sockaddr_in sender {};
        socklen_t senderLength = sizeof sender;
        // Does not block even if the datagram poll() announced has been discarded meanwhile; a
        // blocking read could hold up shutdown.
        const ssize_t n = ::recvfrom(
            fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&sender), &senderLength);
        if (n < 0 || sender.sin_family != AF_INET)
            continue;
        handleDatagram(QByteArray(buffer, n), ntohl(sender.sin_addr.s_addr));
    }
}

void Configuration::handleDatagram(const QByteArray &datagram, quint32 sender)
{
    // Looked up for each datagram, so a change of network during a search takes effect at once.
    const auto iface = wifiInterface();
    if (!iface || !iface->acceptsSender(sender))
        return;
    const auto reply = ReplyParser::parseDiscoveryReply(datagram);
    if (!reply)
        return;

    const QString ip = dotted(sender);
    const qint64 receivedAt = nowMs();
    // The current reader is replaced on the main thread only; the answer is the new reader, if any.
    auto decision = std::make_shared<Decision>();
    // Everything is captured by value or shared pointer, because on shutdown this function may
    // return before the main thread runs the lambda.
    runOnMain([decision, ip, reply = *reply, receivedAt] {
        Setting *setting = Setting::sharedInstance();
        const ServerItemPtr current = setting->serverItem();
        // Only a present reader at the same address is refreshed. An absent one, or a reply from
        // another address, goes on to the code that makes a new record.
        if (current && !current->title.isEmpty() && current->ip == ip) {
            // Workers may hold the current record: the refreshed one takes its place.
            auto refreshed = std::make_shared<ServerItem>(*current);
            if (!reply.ssid.isEmpty())
                refreshed->title = reply.ssid;
            refreshed->timestamp = QDateTime::fromMSecsSinceEpoch(receivedAt);
            setting->setServerItem(refreshed);
            // Answered with null so that the listener does not repeat the set-up for a reader
            // already known.
            decision->answer(nullptr);
            return;
        }
        // A reply without a name would only make an absent reader, again for every datagram.
        if (reply.ssid.isEmpty()) {
            decision->answer(nullptr);
            return;
        }
        auto reader = std::make_shared<ServerItem>();
        reader->serverType = 1;
        reader->ip = ip;
        reader->name = ip;
        reader->apiLevel = reply.apiLevel;
        reader->model = reply.model;
        reader->host = QStringLiteral("http://%1:8080").arg(ip);
        reader->title = reply.ssid;
        reader->username = QStringLiteral("admin");
        reader->timestamp = QDateTime::fromMSecsSinceEpoch(receivedAt);
        setting->setServerItem(reader);
        decision->answer(reader);
    });
    std::optional<ServerItemPtr> made;
    while (!(made = decision->answered())) {
        // Polls instead of blocking: if the main thread is itself in shutdown() joining this
        // thread, no answer can come, and pause() ends the wait.
        if (!pause(kAnswerPollMs))
            return;
    }

    if (const ServerItemPtr reader = *made) {
        // The address goes first because commands are sent to serverIP() by default,
        // setSystemTime() included. The notification comes last, so its receivers find address,
        // API level and model in place.
        setServerIP(ip);
        setApiLevel(reply->apiLevel);
        setModel(reply->model);
        setSystemTime();
        Setting::postNotificationOnMainThread(
            Notifications::KaVessaDeviceDetected, QVariant::fromValue(reader));
    }
    // Independent of the decision above: a disk event from a known reader, or in a reply without a
    // name, is announced too.
    if (reply->diskEvent)
        Setting::postNotificationOnMainThread(Notifications::KaVessaRemovableDiskMounted, ip);
}

void Configuration::batteryThread()
{
    // The first check runs as soon as the thread starts, the next ones 300 s apart, and a failed
    // pause() ends the loop. While the battery stays low, the warning returns after each check.
    do {
        // A failed query gives -1 and stays silent, like any level other than 1.
        if (!serverIP().isEmpty() && getBattery() == 1) {
            runOnMain([] {
                const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
                QString name = reader ? reader->title : QString();
                // The title is empty when the reader is marked absent, so the message needs
                // another name.
                if (name.isEmpty())
                    name = Setting::localizedAppName();
                Setting::showMessage(localized("Battery is running out, please recharge %@.")
                                         .replace(QLatin1String("%@"), name),
                    localized("Tip"));
            });
        }
    } while (pause(kBatteryIntervalMs));
}
