/*
 * Holds the settings of a simulated reader, turns them to and from JSON, and answers the text
 * requests that read or change them. Two tables of member pointers describe the saved values, so
 * writing and merging run over the same rows. CommandProcessor::handle() checks and splits a
 * request, then passes the remainder to get(), set() or remove(), which build the reply body;
 * set() sends each field through setOne(), where values are checked before they are stored. The
 * processor works on settings owned by its caller and reports through `changed` that they need
 * saving, since it writes no file itself.
 */
#include "ReaderState.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstddef>
#include <variant>

namespace {

// The wire form of a flag; setOne() takes the same two words back for broadcast_status.
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The leading space lets the callers append fields one after another. A quote inside the value is
// not escaped: the value A"B goes out as key="A"B", a form parseFields() can still read.
QByteArray quoted(const QString &key, const QString &value)
{
    return " " + key.toUtf8() + "=\"" + value.toUtf8() + "\"";
}

// Empty text and signs do not match, so "-1" is refused here, before toInt() could turn it into a
// number.
bool isDecimal(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

const QStringList kSecurityWords = {QStringLiteral("none"), QStringLiteral("wep"), QStringLiteral("wpa"),
    QStringLiteral("wpa2"), QStringLiteral("wpa2_mixed")};

// One saved value: its key (inside the object `group` when there is one) and where it lives.
template<typename S>
struct SavedField
{
    // Null puts the value at the top level of the JSON object.
    const char *group;
    const char *key;
    // The alternative held here decides which assign() overload reads the value back, so a setting
    // of another type needs both a new alternative and a new overload.
    std::variant<QString S::*, int S::*, bool S::*> member;
};

// The saved form of the plain values; the scan list and the stored names are handled on their own.
const SavedField<ReaderSettings> kSettingsFields[] = {
    {nullptr, "ssid", &ReaderSettings::ssid},
    {nullptr, "model", &ReaderSettings::model},
    {nullptr, "firmware_version", &ReaderSettings::firmwareVersion},
    {nullptr, "visible", &ReaderSettings::visible},
    {nullptr, "channel", &ReaderSettings::channel},
    {nullptr, "security", &ReaderSettings::security},
    {nullptr, "wpa2_password", &ReaderSettings::wpa2Password},
    {nullptr, "shutdown_time", &ReaderSettings::shutdownTime},
    {nullptr, "battery", &ReaderSettings::battery},
    {"upstream", "ssid", &ReaderSettings::upstreamSsid},
    {"upstream", "password", &ReaderSettings::upstreamPassword},
    {"upstream", "secured", &ReaderSettings::upstreamSecured},
    {"upstream", "connected", &ReaderSettings::upstreamConnected},
    {"3g", "user", &ReaderSettings::g3User},
    {"3g", "pass", &ReaderSettings::g3Pass},
    {"3g", "apn", &ReaderSettings::g3Apn},
    {"3g", "pin", &ReaderSettings::g3Pin},
    {"3g", "dial", &ReaderSettings::g3Dial},
    {nullptr, "system_time", &ReaderSettings::systemTime},
    {nullptr, "reboots", &ReaderSettings::reboots},
    {nullptr, "syncs", &ReaderSettings::syncs},
    {"usb", "password", &ReaderSettings::usbPassword},
    {"usb", "status", &ReaderSettings::usbStatus},
};

// A scan entry that lacks one of these keys keeps the default of ScannedNetwork, for example a
// signal of 50.
const SavedField<ScannedNetwork> kScanFields[] = {
    {nullptr, "ssid", &ScannedNetwork::ssid},
    {nullptr, "security", &ScannedNetwork::security},
    {nullptr, "signal", &ScannedNetwork::signal},
    {nullptr, "password", &ScannedNetwork::password},
};

// N is deduced from the table, so a new row is saved without a count to update. Grouped values are
// gathered on the side first and inserted as whole objects at the end.
template<typename S, std::size_t N>
QJsonObject fieldsToJson(const S &s, const SavedField<S> (&fields)[N])
{
    QJsonObject json;
    QHash<QString, QJsonObject> groups;
    for (const SavedField<S> &f : fields) {
        // The first field of a group creates its object and later ones find it again, so the four
        // "upstream" rows end up in one object.
        QJsonObject &target = f.group ? groups[QLatin1String(f.group)] : json;
        std::visit([&](auto member) { target.insert(QLatin1String(f.key), s.*member); }, f.member);
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

// The overloads convert without checking the JSON type. A key that is present with another type
// still overwrites the setting: "channel": "6", a string, gives 0, not 6 and not the former value.
void assign(const QJsonValue &v, QString &out)
{
    out = v.toString();
}

void assign(const QJsonValue &v, int &out)
{
    out = v.toInt();
}

void assign(const QJsonValue &v, bool &out)
{
    out = v.toBool();
}

// Keys missing from `json` (or its groups) leave the value as it is.
template<typename S, std::size_t N>
void mergeFields(S &s, const QJsonObject &json, const SavedField<S> (&fields)[N])
{
    for (const SavedField<S> &f : fields) {
        // A missing group reads as an empty object, so none of its keys is found and its settings
        // stay untouched.
        const QJsonObject o = f.group ? json.value(QLatin1String(f.group)).toObject() : json;
        if (o.contains(QLatin1String(f.key)))
            std::visit([&](auto member) { assign(o.value(QLatin1String(f.key)), s.*member); }, f.member);
    }
}

} // namespace

// Starts with one network that needs a password and one open one, so both ways of joining in
// setOne() can be tried without a state file. Home-Net is already among the stored names, but no
// network is joined.
ReaderSettings ReaderSettings::defaults()
{
    ReaderSettings s;
    s.scan = {{QStringLiteral("Home-Net"), QStringLiteral("WPA2"), 80, QStringLiteral("home-pass")},
        {QStringLiteral("Cafe Free"), QStringLiteral("NONE"), 40, {}}};
    s.stored = {QStringLiteral("Home-Net")};
    return s;
}

// Writes the shape that merge() reads, so a saved object merged into fresh settings restores them.
// A value added to one side by hand, as the two lists are, must be added to the other.
QJsonObject ReaderSettings::toJson() const
{
    QJsonObject json = fieldsToJson(*this, kSettingsFields);
    QJsonArray scanList;
    for (const ScannedNetwork &n : scan)
        scanList.append(fieldsToJson(n, kScanFields));
    json.insert(QStringLiteral("scan"), scanList);
    json.insert(QStringLiteral("stored"), QJsonArray::fromStringList(stored));
    return json;
}

// Can be applied several times in a row, and the later object wins key by key. The two lists are
// the exception: they are replaced as a whole, not joined.
void ReaderSettings::merge(const QJsonObject &json)
{
    mergeFields(*this, json, kSettingsFields);
    if (json.contains(QStringLiteral("scan"))) {
        // Cleared as soon as the key is present, so an empty array removes the default networks
        // too.
        scan.clear();
        const QJsonArray list = json.value(QStringLiteral("scan")).toArray();
        for (const QJsonValue &v : list) {
            // Each entry starts from the defaults of the struct and not from the network formerly
            // at that place.
            ScannedNetwork n;
            mergeFields(n, v.toObject(), kScanFields);
            scan.append(n);
        }
    }
    if (json.contains(QStringLiteral("stored"))) {
        stored.clear();
        const QJsonArray list = json.value(QStringLiteral("stored")).toArray();
        for (const QJsonValue &v : list)
            stored.append(v.toString());
    }
}

// Each key needs white space before it, so the text must begin with a space. In ` ssid="A"B"
// x="1"` the quote after A is followed by B, which is neither a key nor the end, so the match runs
// on and gives ssid the value A"B. Text that fits no field is skipped without an error, and a
// value may be empty or span several lines.
QList<QPair<QString, QString>> parseFields(const QString &text)
{
    // A value ends at the quote that is followed by the next key or by the end.
    static const QRegularExpression field(
        QStringLiteral("\\s+([A-Za-z0-9_]+)=\"(.*?)\"(?=\\s+[A-Za-z0-9_]+=\"|\\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<QPair<QString, QString>> fields;
    auto it = field.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        fields.append({m.captured(1), m.captured(2)});
    }
    return fields;
}

// For `ka-vessac=app set ssid="A"` the word is `set`, the rest is ` ssid="A"` and the reply is
// `ka-vessas=set ssid ok` with a line feed. A default Result, with its empty reply, tells the
// caller to send nothing.
CommandProcessor::Result CommandProcessor::handle(const QByteArray &request, bool secured)
{
    Result result;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding happens at this assignment, so the error flag may be read only after it.
    const QString text = utf8.decode(request);
    if (utf8.hasError() || !text.startsWith(QLatin1String("ka-vessac=")))
        return result; // not ours: the reader stays silent

    // What stands between the equals sign and the first space is not looked at. A request without
    // a space has an empty command and is answered as unsupported.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? QString() : text.mid(space + 1);
    const qsizetype wordEnd = command.indexOf(QLatin1Char(' '));
    const QString word = wordEnd < 0 ? command : command.left(wordEnd);
    // Keeps its leading space, which parseFields() needs in order to see the first key.
    const QString rest = wordEnd < 0 ? QString() : command.mid(wordEnd);

    QByteArray body;
    if (word == QLatin1String("get")) {
        body = get(rest.split(QLatin1Char(' '), Qt::SkipEmptyParts), secured);
    } else if (word == QLatin1String("set")) {
        body = set(parseFields(rest), secured, &result.changed);
    } else if (word == QLatin1String("remove")) {
        body = remove(parseFields(rest), &result.changed);
    } else {
        body = " unsupported";
    }
    // Bodies bring their own leading space. A get with no known key has an empty body, yet the
    // reply is still `ka-vessas=get` and so is sent, unlike the silence for a foreign request.
    result.reply = "ka-vessas=" + word.toUtf8() + body + "\n";
    return result;
}

// Answers in the order of the request, and a key asked for twice is answered twice.
QByteArray CommandProcessor::get(const QStringList &keys, bool secured) const
{
    const ReaderSettings &s = m_settings;
    QByteArray out;
    for (const QString &key : keys) {
        if (key == QLatin1String("ssid")) {
            out += quoted(key, s.ssid);
        } else if (key == QLatin1String("broadcast_status")) {
            out += quoted(key, onOff(s.visible));
        } else if (key == QLatin1String("wireless_channel")) {
            out += quoted(key, QString::number(s.channel));
        } else if (key == QLatin1String("battery")) {
            out += quoted(key, QString::number(s.battery));
        } else if (key == QLatin1String("shutdown_time")) {
            out += quoted(key, QString::number(s.shutdownTime));
        } else if (key == QLatin1String("wpa2_status")) {
            out += quoted(key, s.security);
        } else if (key == QLatin1String("wpa2_password")) {
            out += quoted(key, s.wpa2Password);
        } else if (key == QLatin1String("firmware_version")) {
            out += quoted(key, s.firmwareVersion);
        } else if (key == QLatin1String("ap_environment")) {
            out += quoted(key, s.upstreamSsid);
        } else if (key == QLatin1String("ap_environment_security")) {
            // Leaving a network clears the name but not upstreamSecured, so the name is tested
            // first to keep the old flag out of the reply.
            out += quoted(key, onOff(!s.upstreamSsid.isEmpty() && s.upstreamSecured));
        } else if (key == QLatin1String("ap_environment_status")) {
            out += quoted(key, onOff(!s.upstreamSsid.isEmpty() && s.upstreamConnected));
        } else if (key == QLatin1String("wifi_ap_environment")) {
            // The key stands once, unquoted, before a list numbered from 1. With the default
            // networks this gives `wifi_ap_environment=1.SSID="Home-Net" Security="WPA2"
            // Signal="80" 2.SSID="Cafe Free" Security="NONE" Signal="40"`.
            out += " wifi_ap_environment=";
            int index = 1;
            for (const ScannedNetwork &n : s.scan) {
                out += (index > 1 ? " " : "") + QByteArray::number(index) + ".SSID=\"" + n.ssid.toUtf8() +
                    "\" Security=\"" + n.security.toUtf8() + "\" Signal=\"" + QByteArray::number(n.signal) +
                    "\"";
                ++index;
            }
        } else if (key == QLatin1String("multiple_ssid")) {
            // Same numbered form as the scan list, with names alone.
            out += " multiple_ssid=";
            for (qsizetype i = 0; i < s.stored.size(); ++i)
                out +=
                    (i > 0 ? " " : "") + QByteArray::number(i + 1) + ".SSID=\"" + s.stored[i].toUtf8() + "\"";
        } else if (key == QLatin1String("3g_user")) {
            out += quoted(key, s.g3User);
        } else if (key == QLatin1String("3g_pass")) {
            out += quoted(key, s.g3Pass);
        } else if (key == QLatin1String("3g_apn")) {
            out += quoted(key, s.g3Apn);
        } else if (key == QLatin1String("3g_pin")) {
            out += quoted(key, s.g3Pin);
        } else if (key == QLatin1String("3g_dial")) {
            out += quoted(key, s.g3Dial);
        } else if (key == QLatin1String("security_usb_status") && secured) {
            // Without TLS the condition fails and the key is left out like an unknown one.
            out += quoted(key, QString::number(s.usbStatus));
        }
        // Keys the reader does not know are left out of the reply.
    }
    return out;
}

// Gives one "ok" or "fail" for each setting, and a refused field does not stop those after it. The
// index also moves inside the loop body, because some neighbouring fields are answered together.
QByteArray CommandProcessor::set(const QList<QPair<QString, QString>> &fields, bool secured, bool *changed)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString &key = fields[i].first;
        if (key.startsWith(QLatin1String("3g_"))) {
            // The dongle's fields form one setting, answered once under all their keys.
            QStringList keys;
            bool ok = true;
            // Takes the whole run of 3g_ fields. setOne() stands before `&& ok`, so the fields
            // after a refused one are still passed on; one unknown 3g_ key turns the common answer
            // to "fail".
            for (; i < fields.size() && fields[i].first.startsWith(QLatin1String("3g_")); ++i) {
                keys.append(fields[i].first);
                ok = setOne(fields[i].first, fields[i].second, {}, secured) && ok;
            }
            // The inner loop stopped on the first field after the run; stepping back lets the
            // outer loop's increment land on that field instead of skipping it.
            --i;
            *changed = *changed || ok;
            out += " " + keys.join(QLatin1Char(' ')).toUtf8() + (ok ? " ok" : " fail");
            continue;
        }
        const QString value = fields[i].second;
        QString extra;
        if (key == QLatin1String("ap_environment") && i + 1 < fields.size() &&
            fields[i + 1].first == QLatin1String("ap_environment_password")) {
            // A password is taken only when it directly follows the network name, and it gets no
            // answer of its own. In another place it reaches setOne() as a key of its own and
            // fails. `key` and `value` were bound before the step, so they still belong to the
            // network.
            extra = fields[++i].second;
        }
        const bool ok = setOne(key, value, extra, secured);
        *changed = *changed || ok;
        out += " " + key.toUtf8() + (ok ? " ok" : " fail");
    }
    return out;
}

// Each refusal returns before anything is stored, so "fail" means that the field changed nothing.
// `extra` carries the password for ap_environment and is ignored by the other keys. Keys that can
// only be read, such as battery, end in the last branch and fail.
bool CommandProcessor::setOne(const QString &key, const QString &value, const QString &extra, bool secured)
{
    ReaderSettings &s = m_settings;
    if (key == QLatin1String("ssid")) {
        // The limit counts UTF-8 bytes, not characters: 17 letters of two bytes each make 34 and
        // are refused.
        if (value.isEmpty() || value.toUtf8().size() > 32)
            return false;
        s.ssid = value;
    } else if (key == QLatin1String("broadcast_status")) {
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return false;
        s.visible = value == QLatin1String("on");
    } else if (key == QLatin1String("wireless_channel")) {
        // Channel 0 is accepted and 14 is refused.
        if (!isDecimal(value) || value.toInt() > 13)
            return false;
        s.channel = value.toInt();
    } else if (key == QLatin1String("wpa2_password")) {
        // An empty password opens the network. One of 8 to 63 characters closes an open network
        // with wpa2 but leaves another mode, such as wpa2_mixed, as it was.
        if (value.isEmpty()) {
            s.security = QStringLiteral("none");
        } else if (value.size() < 8 || value.size() > 63) {
            return false;
        } else if (s.security == QLatin1String("none")) {
            s.security = QStringLiteral("wpa2");
        }
        s.wpa2Password = value;
    } else if (key == QLatin1String("shutdown_time")) {
        if (!isDecimal(value))
            return false;
        s.shutdownTime = value.toInt();
    } else if (key == QLatin1String("system_time")) {
        // Kept as text: the digits are not checked to form a real date, and no clock is set.
        if (value.size() != 12 || !isDecimal(value))
            return false;
        s.systemTime = value;
    } else if (key == QLatin1String("reboot")) {
        if (value != QLatin1String("1"))
            return false;
        // Only counts. SimulatedReader::process() compares the count before and after the request
        // and starts the restart itself.
        ++s.reboots;
    } else if (key == QLatin1String("do_sync")) {
        ++s.syncs;
    } else if (key == QLatin1String("ap_environment")) {
        // Leaves the network but keeps its name in the stored list.
        if (value.isEmpty()) {
            s.upstreamSsid.clear();
            s.upstreamConnected = false;
            return true;
        }
        // Joining works when the network is in range and the password, if it needs one, is right.
        const ScannedNetwork *seen = nullptr;
        // Runs to the end, so of several entries with the same name the last one counts.
        for (const ScannedNetwork &n : s.scan) {
            if (n.ssid == value)
                seen = &n;
        }
        const bool open = seen && seen->security.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
        s.upstreamSsid = value;
        s.upstreamPassword = extra;
        s.upstreamSecured = !extra.isEmpty() || (seen && !open);
        // The command succeeds even if joining does not: Home-Net with a wrong password is
        // answered "ok" and stored, while ap_environment_status then reads "off". A network that
        // is not in the scan is never connected.
        s.upstreamConnected = seen && (open || seen->password.isEmpty() || seen->password == extra);
        // Keeps a name from being listed twice when the same network is joined again.
        if (!s.stored.contains(value))
            s.stored.append(value);
    } else if (key == QLatin1String("3g_user")) {
        s.g3User = value;
    } else if (key == QLatin1String("3g_pass")) {
        s.g3Pass = value;
    } else if (key == QLatin1String("3g_apn")) {
        s.g3Apn = value;
    } else if (key == QLatin1String("3g_pin")) {
        s.g3Pin = value;
    } else if (key == QLatin1String("3g_dial")) {
        s.g3Dial = value;
    } else if (key == QLatin1String("security_usb_password_verify") && secured) {
        // With status 0 there is no lock, so even a matching password is refused. Giving the right
        // password again after unlocking still succeeds.
        if (s.usbStatus == 0 || value != s.usbPassword)
            return false;
        s.usbStatus = 2;
    } else {
        return false;
    }
    return true;
}

// Stored network names are the one thing that can be removed; other keys, and names that are not
// stored, answer "fail". The current upstream connection is left alone, even when its name is the
// one removed.
QByteArray CommandProcessor::remove(const QList<QPair<QString, QString>> &fields, bool *changed)
{
    QByteArray out;
    for (const auto &[key, value] : fields) {
        bool ok = false;
        if (key == QLatin1String("multiple_ssid"))
            ok = m_settings.stored.removeAll(value) > 0;
        *changed = *changed || ok;
        out += " " + key.toUtf8() + (ok ? " ok" : " fail");
    }
    return out;
}
