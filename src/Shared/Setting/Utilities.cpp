/*
 * Converts between text and values: version strings, byte counts, integers, escaped link text,
 * Base64 and colours. The functions keep no state of their own, so no order of calls matters.
 * Number parsers take the leading digits and stop at the first other character instead of failing,
 * while versions and colours come back as none when the text is unusable. Version::compare()
 * formats its four numbers as fixed-width text again to order them.
 */
#include "Shared/Setting/Utilities.h"

#include "platform/Localization.h"

#include <array>
#include <charconv>
#include <climits>

namespace {

// The leading decimal digits of a version part; 0 when there are none, clamped to int.
int leadingNumber(QStringView part)
{
    qint64 value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return int(value);
}

QString versionText(const Version &v)
{
    // Zero padding to five digits makes text order agree with number order for fields from 0 to
    // 99999: 2 against 10 compares as "00002" and "00010", where the bare digits would put 10
    // first.
    return QString::asprintf("%05d%05d%05d%05d", v.major, v.minor, v.build, v.revision);
}

// "%1.1f" without the user's locale: to_chars rounds exactly like the C library's printf in "C".
QString oneDecimal(double value)
{
    std::array<char, 64> buffer {};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

bool isEscapedPunctuation(char32_t c)
{
    // Printable ASCII without space, letters, digits and the four characters * - . _, which
    // isKeptAsIs() takes. "%" (0x25) lies in the first range, so text that is already escaped is
    // escaped again: "%20" becomes "%2520".
    return (c >= 0x21 && c <= 0x29) || c == 0x2B || c == 0x2C || c == 0x2F || (c >= 0x3A && c <= 0x40) ||
        (c >= 0x5B && c <= 0x5E) || c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

bool isKeptAsIs(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_';
}

void appendEscapedByte(QString &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0xF]);
}

// A pair must begin with a hexadecimal digit; a non-digit second character ends the number early.
std::optional<int> hexPair(QStringView pair)
{
    // The caller must pass two characters, since both positions are read. "5a" gives 5 * 16 + 10 =
    // 90, "5g" gives 5 and "g5" gives none.
    const int high = hexDigitValue(pair[0]);
    if (high < 0)
        return std::nullopt;
    const int low = hexDigitValue(pair[1]);
    return low < 0 ? high : high * 16 + low;
}

} // namespace

std::optional<Version> Version::versionFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    Version version;
    int *fields[] = {&version.major, &version.minor, &version.build, &version.revision};
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char('.'));
    // Parts beyond the fourth are dropped and missing ones stay 0, so "2.0" gives 2, 0, 0, 0 and
    // "1.x.5.2.9" gives 1, 0, 5, 2.
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
        *fields[i] = leadingNumber(parts[i]);
    return version;
}

int Version::compare(const Version &other) const
{
    const int order = versionText(*this).compare(versionText(other));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString getBytesString(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    if (bytes < 0)
        return localized("Unknown");
    // The largest unit is tested first, so a value takes the biggest unit it fills: 1536 is below
    // mega but not below kilo, giving 1536 / 1024 = "1.5 KB".
    if (bytes >= giga)
        return oneDecimal(double(bytes) / double(giga)) + QStringLiteral(" GB");
    if (bytes >= mega)
        return oneDecimal(double(bytes) / double(mega)) + QStringLiteral(" MB");
    if (bytes < kilo)
        return QString::number(bytes) + QStringLiteral(" B");
    return oneDecimal(double(bytes) / double(kilo)) + QStringLiteral(" KB");
}

qint64 int64Value(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
    if (negative)
        i = 1;
    // Unsigned arithmetic wraps by definition, giving the two's-complement result on overflow.
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            break;
        value = value * 10u + quint64(c - '0');
    }
    if (negative)
        value = 0u - value;
    // For "-9223372036854775808" the magnitude 2^63 fits the unsigned type, and its negation
    // converts back to the smallest qint64.
    return qint64(value);
}

QString urlByAddingPercentEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (const char32_t c : text.toUcs4()) {
        if (c == ' ') {
            out += QLatin1Char('+');
        } else if (isEscapedPunctuation(c)) {
            appendEscapedByte(out, static_cast<unsigned char>(c));
        } else if (isKeptAsIs(c)) {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            // Control characters, DEL and non-ASCII text end here, with one escape per UTF-8 byte:
            // "é" becomes "%C3%A9".
            const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
            for (const char byte : utf8)
                appendEscapedByte(out, static_cast<unsigned char>(byte));
        }
    }
    return out;
}

QString base64EncodingString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QColor> colorWithString(const QString &text)
{
    QStringView hex(text);
    if (hex.size() == 10 && (hex.startsWith(QLatin1String("0x")) || hex.startsWith(QLatin1String("0X"))))
        hex = hex.mid(2);
    if (hex.size() != 8 && hex.size() != 6)
        return std::nullopt;
    int alpha = 255;
    // Eight digits put alpha first: "80ffffff" is white with alpha 8 * 16 + 0 = 128. Six digits
    // keep alpha at 255.
    if (hex.size() == 8) {
        const auto a = hexPair(hex.mid(0, 2));
        if (!a)
            return std::nullopt;
        alpha = *a;
        hex = hex.mid(2);
    }
    const auto red = hexPair(hex.mid(0, 2));
    const auto green = hexPair(hex.mid(2, 2));
    const auto blue = hexPair(hex.mid(4, 2));
    if (!red || !green || !blue)
        return std::nullopt;
    return QColor(*red, *green, *blue, alpha);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
