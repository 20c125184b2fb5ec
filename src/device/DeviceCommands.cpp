/*
 * Talks to the device over short TCP connections: one command out, one reply back, then the socket
 * is closed. Most setters go through setCommand, which builds quoted fields, sends them and looks
 * for "ok" after a rule key. Getters send "get" with their keys and let ReplyParser pick the
 * values out of the reply. Both routes meet in exchange, where waitFor bounds each wait for the
 * socket. Network failures are remembered in m_networkError, which loadRouterInfo clears before it
 * runs the getters one after another.
 */
#include "device/Configuration.h"

#include "device/ReplyParser.h"
#include "device/SetupInfo.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using ReplyParser::Field;
using ReplyParser::Reading;

namespace {

constexpr int kWriteWaitMs = 2000;
// Longest single poll, so a change of m_stopping is seen within about 100 ms instead of at the end
// of a long read timeout.
constexpr int kPollSliceMs = 100;

// Serves as the key list of the get command and as the rule key of the set command. setRuleAccepts
// looks for this exact text, so names and order both matter.
const QString k3GKeys = QStringLiteral("3g_user 3g_pass 3g_apn 3g_pin 3g_dial");

// A plain substring test, so it also catches "get wifi_ap_environment". Matching commands wait
// longReadMs for the reply instead of shortReadMs.
bool isLongCommand(const QString &command)
{
    return command.contains(QLatin1String("ap_environment"));
}

} // namespace

QString Configuration::phoneAddress() const
{
    QString address;
    QString broadcast;
    getWiFiAddress(address, broadcast);
    return address;
}

// Polls in slices until the deadline: a timeout of 250 ms gives at most 100, 100 and 50 ms. True
// can also mean an error or a hang-up on the socket, so callers must still check their next socket
// call.
bool Configuration::waitFor(int fd, short events, int timeoutMs) const
{
    // Fixed once on the monotonic clock, so neither interrupted polls nor a change of the system
    // time stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || m_stopping)
            return false;
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Gives a connected, non-blocking descriptor that the caller must close, or -1 with nothing left
// open.
int Configuration::connectSocket(const QString &ip, const Endpoints &limits)
{
    if (ip.isEmpty())
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(limits.commandPort);
    if (::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr) != 1) {
        m_networkError = true;
        return -1;
    }
    // Non-blocking mode makes connect, send and recv return at once, which leaves the waiting to
    // waitFor with its timeouts and stop check.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_networkError = true;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        ::close(fd);
        m_networkError = true;
        return -1;
    }
    if (!waitFor(fd, POLLOUT, limits.connectTimeoutMs)) {
        ::close(fd);
        return -1;
    }
    // Writable may also mean refused: that is a connection that failed at once.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        m_networkError = true;
        return -1;
    }
    return fd;
}

// Runs one command from connection to reply. The outcome separates NotConnected, where nothing was
// sent, from Failed, where writing or reading broke off. Replied can still come with an empty
// result, because the bytes may not be valid UTF-8.
std::optional<QString> Configuration::exchange(const QString &ip, const QString &command, Outcome &outcome)
{
    outcome = Outcome::NotConnected;
    // Built before connecting, so a request over the size limit ends as NotConnected without a
    // socket being opened.
    const auto request = ReplyParser::request(phoneAddress(), command);
    if (!request)
        return std::nullopt;
    const Endpoints limits = endpoints();
    const int fd = connectSocket(ip, limits);
    if (fd < 0)
        return std::nullopt;
    outcome = Outcome::Failed;

    // Once the descriptor is open, failures have to leave through here; a plain return would leak
    // it.
    auto fail = [&]() -> std::optional<QString> {
        ::close(fd);
        m_networkError = true;
        return std::nullopt;
    };

    // One send may take only a part: if 300 of 500 bytes are accepted, the next round offers the
    // remaining 200 from offset 300.
    qsizetype written = 0;
    while (written < request->size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process by default.
        const ssize_t n = ::send(fd, request->constData() + written, request->size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, kWriteWaitMs))
                return fail();
        } else {
            return fail();
        }
    }

    // One read is the reply: the protocol has no terminator.
    char buffer[ReplyParser::MaxReplyBytes];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitFor(fd, POLLIN, isLongCommand(command) ? limits.longReadMs : limits.shortReadMs))
            return fail();
        n = ::recv(fd, buffer, sizeof buffer, 0);
    }
    // Zero means the device closed the connection without sending a byte.
    if (n <= 0)
        return fail();
    ::close(fd);
    outcome = Outcome::Replied;
    return ReplyParser::decodeUtf8(QByteArray(buffer, n));
}

// The warning prints the command through loggableCommand, so keys reach the log but values such as
// passwords do not.
std::optional<QString> Configuration::sendCommandTo(const QString &ip, const QString &command)
{
    Outcome outcome;
    std::optional<QString> reply = exchange(ip, command, outcome);
    if (!reply) {
        qCWarning(lcDevice).noquote()
            << "Command" << ReplyParser::loggableCommand(command) << "to" << ip
            << (outcome == Outcome::NotConnected ? "could not be sent" : "got no reply");
    }
    return reply;
}

std::optional<QString> Configuration::sendCommand(const QString &command)
{
    return sendCommandTo(serverIP(), command);
}

// The reply must hold ruleKey just before "ok". False stands alike for a refused value, a failed
// exchange and a setting the device did not accept.
bool Configuration::setCommand(const QString &word, const QList<Field> &fields, const QString &ruleKey)
{
    const auto command = ReplyParser::buildCommand(word, fields);
    if (!command) {
        qCWarning(lcDevice) << "Command" << word << "refused: a value holds a quote or a control character";
        return false;
    }
    const auto reply = sendCommand(*command);
    return reply && ReplyParser::setRuleAccepts(*reply, ruleKey);
}

// ---- Set commands ----

bool Configuration::setSSID(const QString &name)
{
    return setCommand(QStringLiteral("set"), {{QStringLiteral("ssid"), name}}, QStringLiteral("ssid"));
}

bool Configuration::setBroadcastStatus(bool visible)
{
    return setCommand(QStringLiteral("set"),
        {{QStringLiteral("broadcast_status"), visible ? QStringLiteral("on") : QStringLiteral("off")}},
        QStringLiteral("broadcast_status"));
}

bool Configuration::setWirelessChannel(int channel)
{
    return setCommand(QStringLiteral("set"), {{QStringLiteral("wireless_channel"), QString::number(channel)}},
        QStringLiteral("wireless_channel"));
}

bool Configuration::setWPA2Password(const QString &password)
{
    return setCommand(QStringLiteral("set"), {{QStringLiteral("wpa2_password"), password}},
        QStringLiteral("wpa2_password"));
}

// A secured network gets a password field even if it is empty; an open one gets none. A null
// password is replaced in the caller's object, so accessPoint can come back changed.
bool Configuration::setAccessPoint(AccessPoint &accessPoint)
{
    QList<Field> fields = {{QStringLiteral("ap_environment"), accessPoint.ssid}};
    if (accessPoint.security != 0) {
        if (accessPoint.password.isNull())
            accessPoint.password = QLatin1String("");
        fields.append({QStringLiteral("ap_environment_password"), accessPoint.password});
    }
    return setCommand(QStringLiteral("set"), fields, QStringLiteral("ap_environment"));
}

bool Configuration::rebootDevice()
{
    return setCommand(
        QStringLiteral("set"), {{QStringLiteral("reboot"), QStringLiteral("1")}}, QStringLiteral("reboot"));
}

bool Configuration::setShutdownTime(int minutes)
{
    return setCommand(QStringLiteral("set"), {{QStringLiteral("shutdown_time"), QString::number(minutes)}},
        QStringLiteral("shutdown_time"));
}

bool Configuration::setSystemTime()
{
    const QDateTime local = Clock::current()->now().toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Month, day, hour, minute and year without separators, each padded with zeros to keep its
    // position: 9 March at 07:05 starts with 03090705, followed by the four-digit year.
    const QString stamp = QString::asprintf(
        "%02d%02d%02d%02d%04d", date.month(), date.day(), time.hour(), time.minute(), date.year());
    return setCommand(
        QStringLiteral("set"), {{QStringLiteral("system_time"), stamp}}, QStringLiteral("system_time"));
}

bool Configuration::removeSSID(const QString &name)
{
    return setCommand(
        QStringLiteral("remove"), {{QStringLiteral("multiple_ssid"), name}}, QStringLiteral("multiple_ssid"));
}

namespace {

QList<Field> mobile3GFields(const QString &apn, const QString &pin, const QString &dialNumber,
    const QString &username, const QString &password)
{
    return {{QStringLiteral("3g_user"), username}, {QStringLiteral("3g_pass"), password},
        {QStringLiteral("3g_apn"), apn}, {QStringLiteral("3g_pin"), pin},
        {QStringLiteral("3g_dial"), dialNumber}};
}

} // namespace

std::optional<QString> Configuration::mobile3GCommand(const QString &apn, const QString &pin,
    const QString &dialNumber, const QString &username, const QString &password)
{
    return ReplyParser::buildCommand(
        QStringLiteral("set"), mobile3GFields(apn, pin, dialNumber, username, password));
}

bool Configuration::setMobile3GDongle(const QString &apn, const QString &pin, const QString &dialNumber,
    const QString &username, const QString &password)
{
    return setCommand(
        QStringLiteral("set"), mobile3GFields(apn, pin, dialNumber, username, password), k3GKeys);
}

bool Configuration::doSyncOnServer(const QString &ip)
{
    // The value "1" passes isValidValue, so this command is certain to exist when it is
    // dereferenced below.
    const auto command =
        ReplyParser::buildCommand(QStringLiteral("set"), {{QStringLiteral("do_sync"), QStringLiteral("1")}});
    // Held until the reply is in, so syncs started from several threads on this object run one at
    // a time.
    std::lock_guard lock(m_syncMutex);
    const auto reply = sendCommandTo(ip, *command);
    return reply && ReplyParser::setRuleAccepts(*reply, QStringLiteral("do_sync"));
}

// ---- Get commands ----

bool Configuration::getSSID(QString &name)
{
    const auto reply = sendCommand(QStringLiteral("get ssid"));
    const auto value =
        reply ? ReplyParser::getValue(*reply, QStringLiteral("ssid"), Reading::Quoted) : std::nullopt;
    if (!value)
        return false;
    name = *value;
    return true;
}

bool Configuration::getBroadcastStatus(bool &visible)
{
    const auto reply = sendCommand(QStringLiteral("get broadcast_status"));
    const auto value = reply
        ? ReplyParser::getValue(*reply, QStringLiteral("broadcast_status"), Reading::Rest)
        : std::nullopt;
    if (!value)
        return false;
    visible = value->startsWith(QLatin1String("on"));
    return true;
}

// Gives -1 when there is no reply or no such key. A value without a leading number gives 0,
// because leadingInt finds nothing to read.
int Configuration::getWirelessChannel()
{
    const auto reply = sendCommand(QStringLiteral("get wireless_channel"));
    const auto value = reply
        ? ReplyParser::getValue(*reply, QStringLiteral("wireless_channel"), Reading::Rest)
        : std::nullopt;
    return value ? ReplyParser::leadingInt(*value) : -1;
}

int Configuration::getBattery()
{
    const auto reply = sendCommand(QStringLiteral("get battery"));
    const auto value =
        reply ? ReplyParser::getValue(*reply, QStringLiteral("battery"), Reading::Rest) : std::nullopt;
    return value ? ReplyParser::leadingInt(*value) : -1;
}

bool Configuration::getWPA2Status(int &securityMode)
{
    const auto reply = sendCommand(QStringLiteral("get wpa2_status"));
    const auto value =
        reply ? ReplyParser::getValue(*reply, QStringLiteral("wpa2_status"), Reading::Quoted) : std::nullopt;
    if (!value)
        return false;
    // A word that securityCode does not know leaves securityMode untouched, yet the call still
    // reports success.
    if (const auto code = ReplyParser::securityCode(*value))
        securityMode = *code;
    return true;
}

bool Configuration::getWPA2Password(QString &password)
{
    // The Exact reading keeps quotes that belong to the password; Quoted would strip them at
    // either end.
    const auto reply = sendCommand(QStringLiteral("get wpa2_password"));
    const auto value =
        reply ? ReplyParser::getValue(*reply, QStringLiteral("wpa2_password"), Reading::Exact) : std::nullopt;
    if (!value)
        return false;
    password = *value;
    return true;
}

std::optional<QString> Configuration::getFirmwareVersion()
{
    const auto reply = sendCommand(QStringLiteral("get firmware_version"));
    return reply ? ReplyParser::getValue(*reply, QStringLiteral("firmware_version"), Reading::Quoted)
                 : std::nullopt;
}

// Calls exchange itself to tell two failures apart: -1 when the outcome is NotConnected, 0 when a
// connection was made but no usable value came back.
int Configuration::getShutdownTime()
{
    Outcome outcome;
    const auto reply = exchange(serverIP(), QStringLiteral("get shutdown_time"), outcome);
    if (outcome == Outcome::NotConnected)
        return -1;
    const auto value =
        reply ? ReplyParser::getValue(*reply, QStringLiteral("shutdown_time"), Reading::Rest) : std::nullopt;
    return value ? ReplyParser::leadingInt(*value) : 0;
}

std::optional<AccessPoint> Configuration::getAccessPoint()
{
    const auto reply =
        sendCommand(QStringLiteral("get ap_environment ap_environment_security ap_environment_status"));
    return reply ? ReplyParser::parseAccessPoint(*reply) : std::nullopt;
}

std::optional<QStringList> Configuration::getStoredAccessPoints()
{
    const auto reply = sendCommand(QStringLiteral("get multiple_ssid"));
    return reply ? ReplyParser::parseStoredNetworks(*reply) : std::nullopt;
}

bool Configuration::getMobile3GDongle(
    QString &apn, QString &pin, QString &dialNumber, QString &username, QString &password)
{
    const auto reply = sendCommand(QLatin1String("get ") + k3GKeys);
    // Filled with the caller's values first, so a setting missing from the reply keeps what the
    // caller had.
    ReplyParser::Mobile3G settings {apn, pin, dialNumber, username, password};
    if (!reply || !ReplyParser::parseMobile3G(*reply, settings))
        return false;
    apn = settings.apn;
    pin = settings.pin;
    dialNumber = settings.dialNumber;
    username = settings.username;
    password = settings.password;
    return true;
}

// Sends up to three commands: the scan, the stored names and the current network. If one of the
// later two fails, the scan is still returned without the marks it would have given; an empty scan
// skips both.
std::optional<AccessPointList> Configuration::listWiFiAccessPoints()
{
    const auto reply = sendCommand(QStringLiteral("get wifi_ap_environment"));
    auto points = reply ? ReplyParser::parseScan(*reply) : std::nullopt;
    if (!points || points->isEmpty())
        return points;
    const QStringList stored = getStoredAccessPoints().value_or(QStringList());
    const auto current = getAccessPoint();
    for (AccessPoint &point : *points) {
        point.stored = stored.contains(point.ssid);
        point.connected = current && point.ssid == current->ssid;
    }
    return points;
}

// ---- Composite operations ----

bool Configuration::loadRouterInfo(RouterInfo &info)
{
    m_networkError = false;
    bool complete = true;

    if (const auto version = getFirmwareVersion())
        info.firmwareVersion = *version;
    else
        complete = false;
    // The getter stands on the left of &&, so it runs even after an earlier failure; with the
    // sides swapped, one failure would skip the getters that follow.
    complete = getSSID(info.ssid) && complete;
    complete = getBroadcastStatus(info.visible) && complete;
    if (const int channel = getWirelessChannel(); channel != -1)
        info.channel = channel;
    else
        complete = false;
    if (const int battery = getBattery(); battery != -1)
        info.battery = battery;
    else
        complete = false;
    // The shutdown time, the password, the upstream network and the 3G settings do not count
    // towards the result. The shutdown time is stored as returned, -1 and 0 included.
    if (apiLevel() > 1)
        info.shutdownTime = getShutdownTime();
    complete = getWPA2Status(info.status) && complete;
    getWPA2Password(info.password);
    if (const auto upstream = getAccessPoint()) {
        info.wifiAP = upstream->ssid;
        info.wifiSecured = upstream->security != 0;
        info.wifiStatus = upstream->connected;
    }
    if (model() == QLatin1String("zkw2"))
        getMobile3GDongle(info.apn, info.apn_pin, info.apn_dial_number, info.apn_username, info.apn_password);
    return complete;
}

// Packs the non-empty entries of SetupInfo into one set command, then checks the reply key by key.
// Sending ssid and wpa2_password, for example, needs both " ssid ok" and " wpa2_password ok" in
// the reply.
bool Configuration::easySetup()
{
    SetupInfo *setup = SetupInfo::instance();
    QList<Field> fields;
    if (!setup->ssid().isEmpty())
        fields.append({QStringLiteral("ssid"), setup->ssid()});
    if (!setup->password().isEmpty())
        fields.append({QStringLiteral("wpa2_password"), setup->password()});
    if (!setup->apssid().isEmpty()) {
        fields.append({QStringLiteral("ap_environment"), setup->apssid()});
        if (!setup->appassword().isEmpty())
            fields.append({QStringLiteral("ap_environment_password"), setup->appassword()});
    }
    const auto command = ReplyParser::buildCommand(QStringLiteral("set"), fields);
    if (!command)
        return false;
    const auto reply = sendCommand(*command);
    if (!reply)
        return false;
    // With no fields the command is the bare word "set". There is no key to look up, so "ok"
    // anywhere in the reply will do.
    if (fields.isEmpty())
        return reply->contains(QLatin1String("ok"));
    // Every setting sent must be acknowledged; the upstream password goes with its network.
    for (const auto &field : fields) {
        if (field.first != QLatin1String("ap_environment_password") &&
            !ReplyParser::setRuleAccepts(*reply, field.first))
            return false;
    }
    return true;
}
