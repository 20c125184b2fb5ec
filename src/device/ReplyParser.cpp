/*
 * Builds the text commands for the device and picks values out of its replies, keeping no state
 * between calls. buildCommand joins a word with checked key="value" fields, and request puts the
 * phone's address in front and applies the size limit. Replies to commands are searched for a key
 * with a space before it, and the text behind it is cut out and freed of its quotes. A parser that
 * can't find its key returns an empty optional or false, which keeps a missing answer apart from
 * an empty one.
 */
#include "device/ReplyParser.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <climits>

namespace ReplyParser {

namespace {

const QString kReplyPrefix = QStringLiteral("ka-vessas=");
const QString kPlusReplyPrefix = QStringLiteral("ka-vessa+=");

// mid() with both ends clamped into the text; an inverted range gives "".
QString slice(const QString &text, qsizetype from, qsizetype to)
{
    // Callers pass ends such as securityAt - 1 without checking them, so keys in an unexpected
    // order must end in an empty text here.
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, 0, text.size());
    if (to <= from)
        return {};
    return text.mid(from, to - from);
}

// Strips whole runs of quotes, not one pair: ""Home" gives Home. A text of nothing but quotes
// gives an empty one, since neither loop runs past the other's end.
QString trimQuotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

// Trimmed of white space, then of double quotes at both ends.
QString trimValue(const QString &text)
{
    return trimQuotes(text.trimmed());
}

// The text up to the last double quote at or after `from`, or to the end without one.
qsizetype lastQuoteOrEnd(const QString &text, qsizetype from)
{
    const qsizetype quote = text.lastIndexOf(u'"');
    return quote >= from ? quote : text.size();
}

// Reduces a scan field holding two or more quotes to the text between its first and last quote.
QString unquoteField(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.count(u'"') < 2)
        return trimmed;
    const qsizetype first = trimmed.indexOf(u'"');
    const qsizetype last = trimmed.lastIndexOf(u'"');
    return slice(trimmed, first + 1, last);
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // One invalid sequence refuses the whole text, so no replacement characters get into names or
    // passwords.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray probe(const QString &phoneAddress)
{
    return QByteArrayLiteral("ka-vessac=") + phoneAddress.toLatin1();
}

std::optional<DiscoveryReply> parseDiscoveryReply(const QByteArray &datagram)
{
    const qsizetype zero = datagram.indexOf('\0');
    const auto text = decodeUtf8(zero >= 0 ? datagram.left(zero) : datagram);
    if (!text || !(text->startsWith(kReplyPrefix) || text->startsWith(kPlusReplyPrefix)))
        return std::nullopt;

    DiscoveryReply reply;
    if (text->contains(QLatin1String("ssid="))) {
        // A value runs to the first quote that is followed by another key or the end, so inner
        // quotes survive: ssid="a"b" model="x" gives a"b and x. Keys match in either letter case,
        // but the comparisons below accept only lower case.
        static const QRegularExpression field(
            QStringLiteral("((ka\\-vessas|model|version|ssid)\\=)('|\")(.+?)('|\")"
                           "(?=((\\s+(ka\\-vessas|model|version|ssid)\\=)|$))"),
            QRegularExpression::CaseInsensitiveOption);
        auto it = field.globalMatch(*text);
        while (it.hasNext()) {
            const auto match = it.next();
            const QString key = match.captured(2);
            if (key == QLatin1String("ssid"))
                reply.ssid = match.captured(4);
            else if (key == QLatin1String("model"))
                reply.model = match.captured(4);
        }
        reply.apiLevel = reply.model == QLatin1String("zkw2") ? 2 : 1;
    }
    reply.diskEvent = text->contains(QLatin1String("connected"));
    return reply;
}

// A quote would end the value early inside key="value". The control ranges 0x00 to 0x1f and 0x7f
// to 0x9f are refused too; spaces and an empty value pass.
bool isValidValue(const QString &value)
{
    return std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'"' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
    });
}

// The word "set" with ssid Home and reboot 1 gives set ssid="Home" reboot="1"; without fields the
// word stands alone. One bad value refuses the whole command, while the word and the keys are not
// checked.
std::optional<QString> buildCommand(const QString &word, const QList<Field> &fields)
{
    QString command = word;
    for (const auto &[key, value] : fields) {
        if (!isValidValue(value))
            return std::nullopt;
        command += u' ' + key + QLatin1String("=\"") + value + u'"';
    }
    return command;
}

QString buildGetCommand(const QStringList &keys)
{
    return QLatin1String("get ") + keys.join(u' ');
}

QString loggableCommand(const QString &command)
{
    // Values only ever stand between quotes (a value holding a quote is refused): drop every quoted
    // part, and everything after a quote left open.
    static const QRegularExpression quoted(QStringLiteral("=?\"[^\"]*\""));
    QString text = command;
    text.remove(quoted);
    // From set ssid="Ho the cut leaves set ssid= and the loop below removes the leftover equals
    // sign.
    if (const qsizetype open = text.indexOf(u'"'); open >= 0)
        text.truncate(open);
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        while (word.endsWith(u'='))
            word.chop(1);
    }
    return words.join(u' ');
}

std::optional<QByteArray> request(const QString &phoneAddress, const QString &command)
{
    QByteArray bytes = (QLatin1String("ka-vessac=") + phoneAddress + u' ' + command).toUtf8();
    // The limit counts UTF-8 bytes, not characters, so a letter such as ä takes two.
    if (bytes.size() > MaxRequestBytes)
        return std::nullopt;
    return bytes;
}

// The key must stand between spaces, so "ssid" is not found inside "multiple_ssid". Only its first
// occurrence counts: " ssid ok" passes, " ssid error" does not.
bool setRuleAccepts(const QString &reply, const QString &key)
{
    const QString marker = u' ' + key + u' ';
    const qsizetype at = reply.indexOf(marker);
    if (at < 0)
        return false;
    return reply.mid(at + marker.size()).trimmed().startsWith(QLatin1String("ok"));
}

// Quoted and Exact run to the last quote of the whole reply, so they suit replies in which the
// wanted value comes last. From key=""ab" Quoted gives ab, while Exact gives "ab.
std::optional<QString> getValue(const QString &reply, const QString &key, Reading reading)
{
    const QString marker = u' ' + key + u'=';
    const qsizetype at = reply.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    switch (reading) {
    case Reading::Quoted:
        return trimValue(slice(reply, start, lastQuoteOrEnd(reply, start)));
    case Reading::Rest:
        return trimValue(reply.mid(start));
    case Reading::Exact:
        // The opening quote is skipped by position so that quotes inside the value survive.
        return slice(reply, start + 1, lastQuoteOrEnd(reply, start + 1)).trimmed();
    }
    return std::nullopt;
}

// Reads a number at the start and ignores what follows: " -42 dBm" gives -42, and text without a
// number gives 0.
int leadingInt(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Capping at INT_MAX + 1 keeps long digit strings from overflowing and still lets
        // -2147483648 through; the final clamp turns a positive 2147483648 into INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::optional<int> securityCode(const QString &word)
{
    // The position in this list is the code, so "wpa2" gives 3 and reordering the words would
    // change the codes. Letter case must match.
    static const QStringList words = {QStringLiteral("none"), QStringLiteral("wep"), QStringLiteral("wpa"),
        QStringLiteral("wpa2"), QStringLiteral("wpa2_mixed")};
    const qsizetype code = words.indexOf(word);
    if (code < 0)
        return std::nullopt;
    return static_cast<int>(code);
}

std::optional<AccessPoint> parseAccessPoint(const QString &reply)
{
    // The equals sign at the end keeps this key from matching the two longer ones.
    const QString nameKey = QStringLiteral(" ap_environment=");
    const QString securityKey = QStringLiteral(" ap_environment_security=");
    const QString statusKey = QStringLiteral(" ap_environment_status=");
    const qsizetype nameAt = reply.indexOf(nameKey);
    const qsizetype securityAt = reply.indexOf(securityKey);
    const qsizetype statusAt = reply.indexOf(statusKey);
    if (nameAt < 0 || securityAt < 0 || statusAt < 0)
        return std::nullopt;

    // Each part drops its last character (the closing quote before the next key).
    const QString name = trimValue(slice(reply, nameAt + nameKey.size(), securityAt - 1));
    const QString security = trimValue(slice(reply, securityAt + securityKey.size(), statusAt - 1));
    const QString status = trimQuotes(slice(reply, statusAt + statusKey.size(), reply.size() - 1));
    if (name.isEmpty())
        return std::nullopt;

    AccessPoint point;
    point.ssid = name;
    point.security = security == QLatin1String("on") ? 2 : 0;
    point.connected = status.startsWith(QLatin1String("on"));
    return point;
}

std::optional<QStringList> parseStoredNetworks(const QString &reply)
{
    const qsizetype at = reply.indexOf(QLatin1String(" multiple_ssid="));
    // A missing key gives an empty optional, while a key without entries gives an empty list.
    if (at < 0)
        return std::nullopt;
    static const QRegularExpression entry(QStringLiteral("[0-9]+\\.SSID=\"(.+?)\""));
    QStringList names;
    auto it = entry.globalMatch(reply, at);
    while (it.hasNext())
        names.append(it.next().captured(1));
    return names;
}

bool parseMobile3G(const QString &reply, Mobile3G &settings)
{
    const qsizetype at = reply.indexOf(QLatin1String(" 3g_user="));
    if (at < 0)
        return false;
    // trimmed() also takes the space before 3g_user, which the pattern needs for the first entry,
    // so one is put back.
    const QString text = u' ' + reply.mid(at).trimmed();
    static const QRegularExpression entry(
        QStringLiteral("\\s3g_([^=]+)=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString name = match.captured(1);
        const QString value = match.captured(2);
        if (name == QLatin1String("user"))
            settings.username = value;
        else if (name == QLatin1String("pass"))
            settings.password = value;
        else if (name == QLatin1String("apn"))
            settings.apn = value;
        else if (name == QLatin1String("pin"))
            settings.pin = value;
        else if (name == QLatin1String("dial"))
            settings.dialNumber = value;
    }
    return true;
}

std::optional<AccessPointList> parseScan(const QString &reply)
{
    const QString key = QStringLiteral(" wifi_ap_environment=");
    const qsizetype at = reply.indexOf(key);
    if (at < 0)
        return std::nullopt;

    const QString ssidKey = QStringLiteral(".SSID=");
    const QString securityKey = QStringLiteral(" Security=");
    const QString signalKey = QStringLiteral(" Signal=");
    AccessPointList points;
    qsizetype begin = reply.indexOf(ssidKey, at + key.size());
    while (begin >= 0) {
        // This is the position of the dot in the next ".SSID=", so ending the record at next - 2
        // drops " 2" as well as "10"; in the second case trimmed() removes the space that is left.
        const qsizetype next = reply.indexOf(ssidKey, begin + ssidKey.size());
        // A record ends before the next record's index and the space in front of it.
        const QString record = slice(reply, begin, next < 0 ? reply.size() : next - 2).trimmed();
        const qsizetype securityAt = record.indexOf(securityKey);
        const qsizetype signalAt =
            securityAt < 0 ? -1 : record.indexOf(signalKey, securityAt + securityKey.size());
        // A record without both keys ends the loop; the points read before it are kept.
        if (securityAt < 0 || signalAt < 0)
            break;
        AccessPoint point;
        point.ssid = unquoteField(slice(record, ssidKey.size(), securityAt));
        const QString security = unquoteField(slice(record, securityAt + securityKey.size(), signalAt));
        point.signal = leadingInt(unquoteField(record.mid(signalAt + signalKey.size())));
        // Only the exact word NONE counts as open; other text, even an empty one, gives 3.
        point.security = security == QLatin1String("NONE") ? 0 : 3;
        points.append(point);
        begin = next;
    }
    // A stable sort, so points that compare equal keep the order of the reply.
    std::stable_sort(points.begin(), points.end(),
        [](const AccessPoint &a, const AccessPoint &b) { return a.compare(b) < 0; });
    return points;
}

} // namespace ReplyParser
