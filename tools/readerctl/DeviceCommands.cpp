/*
 * Supplies the readerctl commands that query and change a reader's settings, and hands them to the
 * caller as a table of names, argument hints and handler functions. A handler first checks its
 * arguments, then calls the shared default Configuration, and returns ExitUsage for a malformed
 * command line, ExitFailed when the reader did not deliver, or ExitOk. Results go to context.out
 * and messages about problems to context.err. The get and set handlers check their whole argument
 * list before contacting the reader, so a mistyped key has no partial effect. The discover handler
 * instead waits for notifications in a local event loop.
 */
#include "Commands.h"

#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "device/SetupInfo.h"
#include "platform/NotificationCenter.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace {

// The position in this list is the numeric security code, so the order must not change: code 2
// reads as "wpa", code 4 as "wpa2_mixed".
const QStringList kSecurityWords = {QStringLiteral("none"), QStringLiteral("wep"), QStringLiteral("wpa"),
    QStringLiteral("wpa2"), QStringLiteral("wpa2_mixed")};
// runGet uses a key's position here as the index into the list it builds from the dongle's reply,
// so both must keep the order user, pass, apn, pin, dial. This differs from the parameter order of
// getMobile3GDongle().
const QStringList k3GKeys = {QStringLiteral("3g_user"), QStringLiteral("3g_pass"), QStringLiteral("3g_apn"),
    QStringLiteral("3g_pin"), QStringLiteral("3g_dial")};

Configuration *config()
{
    return Configuration::defaultConfiguration();
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// A code outside the list, negative ones included, falls back to its decimal text: 3 gives "wpa2",
// 9 gives "9".
QString securityWord(int code)
{
    return kSecurityWords.value(code, QString::number(code));
}

// Returns ExitUsage itself, so a handler can report the problem and leave in one return statement.
int usageError(ReaderctlContext &context, const QString &problem)
{
    *context.err << "readerctl: " << problem << Qt::endl;
    return ExitUsage;
}

// The whole text must be a decimal int. "11" stores 11 and returns true; "11a", an empty text or a
// value too large for int returns false and leaves 0 in *out.
bool toNumber(const QString &text, int *out)
{
    bool ok = false;
    *out = text.toInt(&ok);
    return ok;
}

// The prefix is put before each of the four keys; runDiscover passes an empty one, so its lines
// start directly with the key.
void printServer(ReaderctlContext &context, const ServerItem &item, const char *prefix)
{
    *context.out << prefix << "ip=" << item.ip << Qt::endl
                 << prefix << "title=" << item.title << Qt::endl
                 << prefix << "model=" << item.model << Qt::endl
                 << prefix << "apiLevel=" << item.apiLevel << Qt::endl;
}

// One search pass; every detection and disk event is printed as it comes, then the current reader.
int runDiscover(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(context, QStringLiteral("discover takes no arguments"));
    QObject owner;
    QEventLoop loop;
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // The callbacks capture loop and context by reference, so they may run only while this
    // function is active. They are registered before the search starts because a notification
    // posted earlier would reach none of them.
    center->addObserver(
        &owner, QStringLiteral("KaVessaDeviceDetectedNotification"), [&](const QVariant &object) {
            // The variant yields a null pointer if it holds some other type, hence the test before
            // the item is printed.
            const ServerItemPtr item = object.value<ServerItemPtr>();
            if (item)
                *context.out << "detected ip=" << item->ip << " title=" << item->title << Qt::endl;
        });
    center->addObserver(&owner, QStringLiteral("KaVessaRemovableDiskMountedNotification"),
        [&](const QVariant &object) { *context.out << "disk-event ip=" << object.toString() << Qt::endl; });
    // quit() makes exec() return 0, which is how a normal end is told apart from the guard's
    // exit(1) below.
    center->addObserver(
        &owner, QStringLiteral("DeviceSearchEndedNotification"), [&](const QVariant &) { loop.quit(); });
    // A pass takes about 3.6 s; the guard only keeps a broken pass from hanging the tool.
    QTimer::singleShot(30000, &loop, [&] {
        *context.err << "readerctl: the search did not end" << Qt::endl;
        loop.exit(1);
    });
    config()->search();
    // Non-zero here means the 30-second guard fired; its message has already been printed.
    if (loop.exec() != 0)
        return ExitFailed;
    // Success is judged by the current reader in Setting, not by the events printed above. Lines
    // may have been printed and the command still fails if no reader is current or the current one
    // has no title.
    const ServerItemPtr current = Setting::sharedInstance()->serverItem();
    if (!current || current->title.isEmpty()) {
        *context.err << "readerctl: no reader found" << Qt::endl;
        return ExitFailed;
    }
    printServer(context, *current, "");
    return ExitOk;
}

// Maps each key to a small function that fills a string and returns whether the read worked.
// Values are printed in the order the keys were given; a key that fails is reported, and the rest
// are still read.
int runGet(ReaderctlContext &context, const QStringList &keys)
{
    if (keys.isEmpty())
        return usageError(context, QStringLiteral("get needs at least one KEY"));
    using Reader = std::function<bool(QString &)>;
    Configuration *c = config();
    // The dongle's five values come in one reply, read once for all of its keys.
    std::optional<QStringList> dongle;
    // The optional has three states: unset means the dongle was not asked yet, an empty list means
    // it was asked and failed, and five entries mean success. Remembering the failure too means
    // that "get 3g_user 3g_pin" sends one request even when it goes wrong.
    auto dongleValue = [&](int index, QString &value) {
        if (!dongle) {
            QString apn, pin, dial, user, pass;
            if (c->getMobile3GDongle(apn, pin, dial, user, pass))
                dongle = QStringList {user, pass, apn, pin, dial};
            else
                dongle = QStringList();
        }
        if (dongle->isEmpty())
            return false;
        value = dongle->at(index);
        return true;
    };
    // A function may leave text in its argument even when it returns false; the output loop prints
    // the value only on true.
    const QHash<QString, Reader> readers = {
        {QStringLiteral("ssid"), [c](QString &v) { return c->getSSID(v); }},
        {QStringLiteral("broadcast_status"),
            [c](QString &v) {
                bool visible = false;
                // A failed read would leave visible at false and the text at "off", so ok has to
                // be returned separately.
                const bool ok = c->getBroadcastStatus(visible);
                v = visible ? QStringLiteral("on") : QStringLiteral("off");
                return ok;
            }},
        {QStringLiteral("wireless_channel"),
            [c](QString &v) {
                // A negative number is the failure signal here, as it is for battery and
                // shutdown_time below; 0 counts as a valid reading.
                const int channel = c->getWirelessChannel();
                v = QString::number(channel);
                return channel >= 0;
            }},
        {QStringLiteral("battery"),
            [c](QString &v) {
                const int level = c->getBattery();
                v = QString::number(level);
                return level >= 0;
            }},
        {QStringLiteral("shutdown_time"),
            [c](QString &v) {
                const int minutes = c->getShutdownTime();
                v = QString::number(minutes);
                return minutes >= 0;
            }},
        {QStringLiteral("wpa2_status"),
            [c](QString &v) {
                // Starting at -1 keeps an unset code distinct from code 0, which means "none". A
                // negative code becomes an empty value instead of the text "-1".
                int code = -1;
                const bool ok = c->getWPA2Status(code);
                v = code < 0 ? QString() : securityWord(code);
                return ok;
            }},
        {QStringLiteral("wpa2_password"), [c](QString &v) { return c->getWPA2Password(v); }},
        {QStringLiteral("firmware_version"),
            [c](QString &v) {
                // Only a missing optional is a failure; a version that is present but empty is
                // printed as an empty value.
                const std::optional<QString> version = c->getFirmwareVersion();
                v = version.value_or(QString());
                return version.has_value();
            }},
        {QStringLiteral("ap_environment"),
            [c](QString &v) {
                const std::optional<AccessPoint> ap = c->getAccessPoint();
                v = ap ? ap->ssid : QString();
                return ap.has_value();
            }},
    };
    // All keys are checked before any is read, so "get ssid foo" ends with a usage error and
    // prints no ssid.
    for (const QString &key : keys) {
        if (!readers.contains(key) && !k3GKeys.contains(key))
            return usageError(context, QStringLiteral("unknown key %1").arg(key));
    }
    int status = ExitOk;
    for (const QString &key : keys) {
        QString value;
        // The 3G keys bypass the table and share the cached reply: "3g_pin" has index 3 and picks
        // the fourth entry, pin. The other keys are certain to be in the table after the check
        // above.
        const bool ok =
            k3GKeys.contains(key) ? dongleValue(int(k3GKeys.indexOf(key)), value) : readers.value(key)(value);
        if (ok) {
            *context.out << key << '=' << value << Qt::endl;
        } else {
            *context.err << "readerctl: " << key << " could not be read" << Qt::endl;
            // The failure is remembered rather than returned, so one unreadable key does not hide
            // the values of those after it.
            status = ExitFailed;
        }
    }
    return status;
}

// Works in three passes: split the assignments, turn them into a queue of checked steps, then run
// the queue. A usage error in the first two passes returns before any step has run, leaving the
// reader unchanged.
int runSet(ReaderctlContext &context, const QStringList &assignments)
{
    if (assignments.isEmpty())
        return usageError(context, QStringLiteral("set needs at least one KEY=VALUE"));
    // fields keeps the command-line order and any repeated keys; values serves lookups from one
    // key to another, and there the last duplicate wins.
    QList<QPair<QString, QString>> fields;
    QHash<QString, QString> values;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Rejects both a missing '=' (index -1) and an empty key (index 0). The split is at the
        // first '=', so "ssid=a=b" sets the name "a=b", and "ssid=" passes an empty value.
        if (eq <= 0)
            return usageError(context, QStringLiteral("%1 is not KEY=VALUE").arg(assignment));
        fields.append({assignment.left(eq), assignment.mid(eq + 1)});
        values.insert(fields.last().first, fields.last().second);
    }

    Configuration *c = config();
    // Each step is one command on its own connection; checked before anything is sent.
    QList<QPair<QString, std::function<bool()>>> steps;
    bool dongleQueued = false;
    for (const auto &field : std::as_const(fields)) {
        const QString &key = field.first;
        // The steps run after this loop has ended, so they capture copies of value and number, not
        // references to loop variables.
        const QString value = field.second;
        int number = 0;
        if (key == QLatin1String("ssid")) {
            steps.append({key, [c, value] { return c->setSSID(value); }});
        } else if (key == QLatin1String("broadcast_status")) {
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return usageError(context, QStringLiteral("broadcast_status takes on or off"));
            steps.append({key, [c, value] { return c->setBroadcastStatus(value == QLatin1String("on")); }});
        } else if (key == QLatin1String("wireless_channel") || key == QLatin1String("shutdown_time")) {
            if (!toNumber(value, &number))
                return usageError(context, QStringLiteral("%1 takes a number").arg(key));
            if (key == QLatin1String("wireless_channel"))
                steps.append({key, [c, number] { return c->setWirelessChannel(number); }});
            else
                steps.append({key, [c, number] { return c->setShutdownTime(number); }});
        } else if (key == QLatin1String("wpa2_password")) {
            steps.append({key, [c, value] { return c->setWPA2Password(value); }});
        } else if (key == QLatin1String("ap_environment")) {
            // The password is looked up in values, so it may stand before or after ap_environment
            // on the command line.
            const bool withPassword = values.contains(QStringLiteral("ap_environment_password"));
            AccessPoint ap;
            ap.ssid = value;
            ap.password = values.value(QStringLiteral("ap_environment_password"));
            // The presence of the password key decides, not its text: "ap_environment_password="
            // with nothing after it still gives 2.
            ap.security = withPassword ? 2 : 0;
            // mutable lets the step pass its own captured copy as a non-const object.
            steps.append({key, [c, ap]() mutable { return c->setAccessPoint(ap); }});
        } else if (key == QLatin1String("ap_environment_password")) {
            // Queues no step of its own, since the ap_environment branch picks the password up; it
            // only makes sure that branch will run.
            if (!values.contains(QStringLiteral("ap_environment")))
                return usageError(context, QStringLiteral("ap_environment_password needs ap_environment"));
        } else if (key == QLatin1String("reboot")) {
            steps.append({key, [c] { return c->rebootDevice(); }});
        } else if (key == QLatin1String("system_time")) {
            if (value != QLatin1String("now"))
                return usageError(
                    context, QStringLiteral("system_time takes now (the clock of this machine)"));
            steps.append({key, [c] { return c->setSystemTime(); }});
        } else if (key == QLatin1String("do_sync")) {
            const QString ip = context.readerIP;
            steps.append({key, [c, ip] { return c->doSyncOnServer(ip); }});
        } else if (k3GKeys.contains(key)) {
            // The first 3G key queues one step that covers all five, and later ones are skipped.
            // "3g_user=a 3g_pin=1" therefore gives a single result line named "3g".
            if (dongleQueued)
                continue;
            dongleQueued = true;
            // Keys not given keep the reader's current values.
            steps.append({QStringLiteral("3g"), [c, values] {
                              QString apn, pin, dial, user, pass;
                              c->getMobile3GDongle(apn, pin, dial, user, pass);
                              // A value given on the command line wins even when it is empty; the
                              // reader's current one is used only if the key is absent from
                              // values.
                              auto pick = [&values](const char *key, const QString &current) {
                                  return values.value(QLatin1String(key), current);
                              };
                              // The arguments follow the order apn, pin, dial, user, pass, unlike
                              // k3GKeys. All are strings, so the compiler would not notice a swap.
                              return c->setMobile3GDongle(pick("3g_apn", apn), pick("3g_pin", pin),
                                  pick("3g_dial", dial), pick("3g_user", user), pick("3g_pass", pass));
                          }});
        } else {
            return usageError(context, QStringLiteral("unknown key %1").arg(key));
        }
    }
    int status = ExitOk;
    // Steps run in command-line order, and a failure does not stop the later ones. Each prints its
    // own result, and a single failure is enough to make the exit code ExitFailed.
    for (const auto &[name, step] : std::as_const(steps)) {
        if (step()) {
            *context.out << name << " ok" << Qt::endl;
        } else {
            *context.err << "readerctl: " << name << " failed" << Qt::endl;
            status = ExitFailed;
        }
    }
    return status;
}

int runForget(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 1)
        return usageError(context, QStringLiteral("forget takes one network name"));
    if (!config()->removeSSID(args.first())) {
        *context.err << "readerctl: forget failed" << Qt::endl;
        return ExitFailed;
    }
    *context.out << "ok" << Qt::endl;
    return ExitOk;
}

// The setup wizard's final request: every answer given goes out in one set command.
int runSetup(ReaderctlContext &context, const QStringList &assignments)
{
    // The answers reach easySetup() through this shared object, not as arguments. It is cleared
    // first so that values set earlier cannot mix with the ones given now.
    SetupInfo *info = SetupInfo::instance();
    info->clear();
    // Doubles as the list of accepted keys: a new setup field needs an entry here and a mention in
    // the usage texts.
    const QHash<QString, void (SetupInfo::*)(const QString &)> setters = {
        {QStringLiteral("ssid"), &SetupInfo::setSsid},
        {QStringLiteral("password"), &SetupInfo::setPassword},
        {QStringLiteral("apssid"), &SetupInfo::setApssid},
        {QStringLiteral("appassword"), &SetupInfo::setAppassword},
    };
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Without an '=' eq is -1 and left() returns the whole text, so the bare word "ssid" would
        // pass the key lookup; the eq <= 0 test is what rejects it.
        const QString key = assignment.left(eq);
        if (eq <= 0 || !setters.contains(key))
            return usageError(context, QStringLiteral("setup takes ssid=, password=, apssid=, appassword="));
        (info->*setters.value(key))(assignment.mid(eq + 1));
    }
    if (!config()->easySetup()) {
        *context.err << "readerctl: setup failed" << Qt::endl;
        return ExitFailed;
    }
    *context.out << "ok" << Qt::endl;
    return ExitOk;
}

int runSettings(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(context, QStringLiteral("settings takes no arguments"));
    RouterInfo info;
    // The fields are printed whatever this returns, so a partly successful load still shows what
    // it got. The result decides only the error message and the exit code.
    const bool ok = config()->loadRouterInfo(info);
    QTextStream &out = *context.out;
    out << "firmwareVersion=" << info.firmwareVersion << Qt::endl
        << "ssid=" << info.ssid << Qt::endl
        << "visible=" << yesNo(info.visible) << Qt::endl
        << "channel=" << info.channel << Qt::endl
        << "battery=" << info.battery << Qt::endl
        << "shutdownTime=" << info.shutdownTime << Qt::endl
        << "status=" << securityWord(info.status) << Qt::endl
        << "password=" << info.password << Qt::endl
        << "wifiAP=" << info.wifiAP << Qt::endl
        << "wifiSecured=" << yesNo(info.wifiSecured) << Qt::endl
        << "wifiStatus=" << yesNo(info.wifiStatus) << Qt::endl
        << "apn=" << info.apn << Qt::endl
        << "apn_pin=" << info.apn_pin << Qt::endl
        << "apn_username=" << info.apn_username << Qt::endl
        << "apn_dial_number=" << info.apn_dial_number << Qt::endl
        << "apn_password=" << info.apn_password << Qt::endl;
    if (!ok)
        *context.err << "readerctl: some settings could not be read" << Qt::endl;
    return ok ? ExitOk : ExitFailed;
}

int runNetworks(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(context, QStringLiteral("networks takes no arguments"));
    // No value means the scan failed, while an empty list is a success that prints nothing.
    const std::optional<AccessPointList> list = config()->listWiFiAccessPoints();
    if (!list) {
        *context.err << "readerctl: the network scan failed" << Qt::endl;
        return ExitFailed;
    }
    // Fields are separated by tabs with the name first; security is printed as its raw number, not
    // as a word from kSecurityWords.
    for (const AccessPoint &ap : *list) {
        *context.out << ap.ssid << "\tsignal=" << ap.signal << "\tsecurity=" << ap.security
                     << "\tstored=" << yesNo(ap.stored) << "\tconnected=" << yesNo(ap.connected) << Qt::endl;
    }
    return ExitOk;
}

int runStoredNetworks(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(context, QStringLiteral("stored-networks takes no arguments"));
    // As with the scan, only a missing optional is an error; a reader with no stored networks
    // gives no output and ExitOk.
    const std::optional<QStringList> names = config()->getStoredAccessPoints();
    if (!names) {
        *context.err << "readerctl: the stored networks could not be read" << Qt::endl;
        return ExitFailed;
    }
    for (const QString &name : *names)
        *context.out << name << Qt::endl;
    return ExitOk;
}

int runUsbStatus(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return usageError(context, QStringLiteral("usb-status takes no arguments"));
    // The number is printed in every case, including the no-answer value, so a script can tell the
    // two outcomes apart by the exit code alone.
    const int status = config()->getUSBStatus();
    *context.out << status << Qt::endl;
    return status == SecuredUSBStatusNoAnswer ? ExitFailed : ExitOk;
}

int runUsbUnlock(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 1)
        return usageError(context, QStringLiteral("usb-unlock takes one CODE"));
    if (!config()->verifyUSBPassword(args.first())) {
        *context.err << "readerctl: the reader refused the code" << Qt::endl;
        return ExitFailed;
    }
    *context.out << "ok" << Qt::endl;
    return ExitOk;
}

} // namespace

// Entries that stop after the handler take CommandEntry's defaults for the remaining fields. The
// hints repeat the keys that runGet, runSet and runSetup accept, so both places must change
// together.
QList<CommandEntry> deviceCommands()
{
    return {
        {QStringLiteral("discover"), QString(), runDiscover, false, true},
        {QStringLiteral("get"),
            QStringLiteral(
                "KEY...  (ssid broadcast_status wireless_channel battery shutdown_time wpa2_status\n"
                "      wpa2_password firmware_version ap_environment 3g_user 3g_pass 3g_apn 3g_pin 3g_dial)"),
            runGet},
        {QStringLiteral("set"),
            QStringLiteral(
                "KEY=VALUE...  (ssid wireless_channel shutdown_time wpa2_password broadcast_status=on|off\n"
                "      ap_environment [ap_environment_password] reboot=1 system_time=now do_sync=1 3g_*)"),
            runSet},
        {QStringLiteral("forget"), QStringLiteral("NAME"), runForget},
        {QStringLiteral("setup"),
            QStringLiteral("[ssid=NAME] [password=TEXT] [apssid=NAME] [appassword=TEXT]"), runSetup},
        {QStringLiteral("settings"), QString(), runSettings},
        {QStringLiteral("networks"), QString(), runNetworks},
        {QStringLiteral("stored-networks"), QString(), runStoredNetworks},
        {QStringLiteral("usb-status"), QString(), runUsbStatus},
        {QStringLiteral("usb-unlock"), QStringLiteral("CODE"), runUsbUnlock},
    };
}
