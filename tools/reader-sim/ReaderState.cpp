#include "ReaderState.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QByteArray quoted(const QString &key, const QString &value)
{
    return " " + key.toUtf8() + "=\"" + value.toUtf8() + "\"";
}

bool isDecimal(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

const QStringList kSecurityWords = {QStringLiteral("none"), QStringLiteral("wep"), QStringLiteral("wpa"),
    QStringLiteral("wpa2"), QStringLiteral("wpa2_mixed")};

} // namespace

ReaderSettings ReaderSettings::defaults()
{
    ReaderSettings s;
    s.scan = {{QStringLiteral("Home-Net"), QStringLiteral("WPA2"), 80, QStringLiteral("home-pass")},
        {QStringLiteral("Cafe Free"), QStringLiteral("NONE"), 40, {}}};
    s.stored = {QStringLiteral("Home-Net")};
    return s;
}

QJsonObject ReaderSettings::toJson() const
{
    QJsonArray scanList;
    for (const ScannedNetwork &n : scan) {
        scanList.append(
            QJsonObject {{QStringLiteral("ssid"), n.ssid}, {QStringLiteral("security"), n.security},
                {QStringLiteral("signal"), n.signal}, {QStringLiteral("password"), n.password}});
    }
    return QJsonObject {
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("model"), model},
        {QStringLiteral("firmware_version"), firmwareVersion},
        {QStringLiteral("visible"), visible},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("security"), security},
        {QStringLiteral("wpa2_password"), wpa2Password},
        {QStringLiteral("shutdown_time"), shutdownTime},
        {QStringLiteral("battery"), battery},
        {QStringLiteral("upstream"),
            QJsonObject {{QStringLiteral("ssid"), upstreamSsid},
                {QStringLiteral("password"), upstreamPassword}, {QStringLiteral("secured"), upstreamSecured},
                {QStringLiteral("connected"), upstreamConnected}}},
        {QStringLiteral("scan"), scanList},
        {QStringLiteral("stored"), QJsonArray::fromStringList(stored)},
        {QStringLiteral("3g"),
            QJsonObject {{QStringLiteral("user"), g3User}, {QStringLiteral("pass"), g3Pass},
                {QStringLiteral("apn"), g3Apn}, {QStringLiteral("pin"), g3Pin},
                {QStringLiteral("dial"), g3Dial}}},
        {QStringLiteral("system_time"), systemTime},
        {QStringLiteral("reboots"), reboots},
        {QStringLiteral("syncs"), syncs},
        {QStringLiteral("usb"),
            QJsonObject {{QStringLiteral("password"), usbPassword}, {QStringLiteral("status"), usbStatus}}},
    };
}

void ReaderSettings::merge(const QJsonObject &json)
{
    auto text = [&](const QJsonObject &o, const char *key, QString &out) {
        if (o.contains(QLatin1String(key)))
            out = o.value(QLatin1String(key)).toString();
    };
    auto number = [&](const QJsonObject &o, const char *key, int &out) {
        if (o.contains(QLatin1String(key)))
            out = o.value(QLatin1String(key)).toInt();
    };
    auto flag = [&](const QJsonObject &o, const char *key, bool &out) {
        if (o.contains(QLatin1String(key)))
            out = o.value(QLatin1String(key)).toBool();
    };
    text(json, "ssid", ssid);
    text(json, "model", model);
    text(json, "firmware_version", firmwareVersion);
    flag(json, "visible", visible);
    number(json, "channel", channel);
    text(json, "security", security);
    text(json, "wpa2_password", wpa2Password);
    number(json, "shutdown_time", shutdownTime);
    number(json, "battery", battery);
    const QJsonObject up = json.value(QStringLiteral("upstream")).toObject();
    text(up, "ssid", upstreamSsid);
    text(up, "password", upstreamPassword);
    flag(up, "secured", upstreamSecured);
    flag(up, "connected", upstreamConnected);
    if (json.contains(QStringLiteral("scan"))) {
        scan.clear();
        const QJsonArray list = json.value(QStringLiteral("scan")).toArray();
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            ScannedNetwork n;
            text(o, "ssid", n.ssid);
            text(o, "security", n.security);
            number(o, "signal", n.signal);
            text(o, "password", n.password);
            scan.append(n);
        }
    }
    if (json.contains(QStringLiteral("stored"))) {
        stored.clear();
        const QJsonArray list = json.value(QStringLiteral("stored")).toArray();
        for (const QJsonValue &v : list)
            stored.append(v.toString());
    }
    const QJsonObject g3 = json.value(QStringLiteral("3g")).toObject();
    text(g3, "user", g3User);
    text(g3, "pass", g3Pass);
    text(g3, "apn", g3Apn);
    text(g3, "pin", g3Pin);
    text(g3, "dial", g3Dial);
    text(json, "system_time", systemTime);
    number(json, "reboots", reboots);
    number(json, "syncs", syncs);
    const QJsonObject usb = json.value(QStringLiteral("usb")).toObject();
    text(usb, "password", usbPassword);
    number(usb, "status", usbStatus);
}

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

CommandProcessor::Result CommandProcessor::handle(const QByteArray &request, bool secured)
{
    Result result;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(request);
    if (utf8.hasError() || !text.startsWith(QLatin1String("ka-vessac=")))
        return result; // not ours: the reader stays silent

    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? QString() : text.mid(space + 1);
    const qsizetype wordEnd = command.indexOf(QLatin1Char(' '));
    const QString word = wordEnd < 0 ? command : command.left(wordEnd);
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
    result.reply = "ka-vessas=" + word.toUtf8() + body + "\n";
    return result;
}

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
            out += quoted(key, onOff(!s.upstreamSsid.isEmpty() && s.upstreamSecured));
        } else if (key == QLatin1String("ap_environment_status")) {
            out += quoted(key, onOff(!s.upstreamSsid.isEmpty() && s.upstreamConnected));
        } else if (key == QLatin1String("wifi_ap_environment")) {
            out += " wifi_ap_environment=";
            int index = 1;
            for (const ScannedNetwork &n : s.scan) {
                out += (index > 1 ? " " : "") + QByteArray::number(index) + ".SSID=\"" + n.ssid.toUtf8() +
                    "\" Security=\"" + n.security.toUtf8() + "\" Signal=\"" + QByteArray::number(n.signal) +
                    "\"";
                ++index;
            }
        } else if (key == QLatin1String("multiple_ssid")) {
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
            out += quoted(key, QString::number(s.usbStatus));
        }
        // Keys the reader does not know are left out of the reply.
    }
    return out;
}

QByteArray CommandProcessor::set(const QList<QPair<QString, QString>> &fields, bool secured, bool *changed)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString &key = fields[i].first;
        if (key.startsWith(QLatin1String("3g_"))) {
            // The dongle's fields form one setting, answered once under all their keys.
            QStringList keys;
            bool ok = true;
            for (; i < fields.size() && fields[i].first.startsWith(QLatin1String("3g_")); ++i) {
                keys.append(fields[i].first);
                ok = setOne(fields[i].first, fields[i].second, {}, secured) && ok;
            }
            --i;
            *changed = *changed || ok;
            out += " " + keys.join(QLatin1Char(' ')).toUtf8() + (ok ? " ok" : " fail");
            continue;
        }
        const QString value = fields[i].second;
        QString extra;
        if (key == QLatin1String("ap_environment") && i + 1 < fields.size() &&
            fields[i + 1].first == QLatin1String("ap_environment_password")) {
            extra = fields[++i].second;
        }
        const bool ok = setOne(key, value, extra, secured);
        *changed = *changed || ok;
        out += " " + key.toUtf8() + (ok ? " ok" : " fail");
    }
    return out;
}

bool CommandProcessor::setOne(const QString &key, const QString &value, const QString &extra, bool secured)
{
    ReaderSettings &s = m_settings;
    if (key == QLatin1String("ssid")) {
        if (value.isEmpty() || value.toUtf8().size() > 32)
            return false;
        s.ssid = value;
    } else if (key == QLatin1String("broadcast_status")) {
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return false;
        s.visible = value == QLatin1String("on");
    } else if (key == QLatin1String("wireless_channel")) {
        if (!isDecimal(value) || value.toInt() > 13)
            return false;
        s.channel = value.toInt();
    } else if (key == QLatin1String("wpa2_password")) {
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
        if (value.size() != 12 || !isDecimal(value))
            return false;
        s.systemTime = value;
    } else if (key == QLatin1String("reboot")) {
        if (value != QLatin1String("1"))
            return false;
        ++s.reboots;
    } else if (key == QLatin1String("do_sync")) {
        ++s.syncs;
    } else if (key == QLatin1String("ap_environment")) {
        if (value.isEmpty()) {
            s.upstreamSsid.clear();
            s.upstreamConnected = false;
            return true;
        }
        // Joining works when the network is in range and the password, if it needs one, is right.
        const ScannedNetwork *seen = nullptr;
        for (const ScannedNetwork &n : s.scan) {
            if (n.ssid == value)
                seen = &n;
        }
        const bool open = seen && seen->security.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
        s.upstreamSsid = value;
        s.upstreamPassword = extra;
        s.upstreamSecured = !extra.isEmpty() || (seen && !open);
        s.upstreamConnected = seen && (open || seen->password.isEmpty() || seen->password == extra);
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
        if (s.usbStatus == 0 || value != s.usbPassword)
            return false;
        s.usbStatus = 2;
    } else {
        return false;
    }
    return true;
}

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
