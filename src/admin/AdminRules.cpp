/*
 * Checks typed settings before they are sent to the reader and prepares the texts and rows a
 * screen shows for them. A check yields a Problem ready for display, or none when the value
 * passes; its tests run in a fixed order and only the first failure is reported. Names, join
 * passwords and dongle fields share the character test of ReplyParser::isValidValue(), while the
 * reader's own password has separate rules here.
 */
#include "admin/AdminRules.h"

#include "device/Configuration.h"
#include "device/ReplyParser.h"
#include "platform/Localization.h"

#include <algorithm>
#include <iterator>

namespace AdminRules {

namespace {

constexpr int MinPasswordLength = 8;
constexpr int MaxPassphraseLength = 63;
constexpr int HexKeyLength = 64;

bool isPrintableAscii(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7f;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

Problem invalidCharacter(const char *fieldLabel)
{
    return {localized("Invalid character in %@").replace(QLatin1String("%@"), localized(fieldLabel)),
        localized("Error")};
}

std::optional<Problem> wpa2PasswordProblem(const QString &password)
{
    if (password.isEmpty())
        return Problem {localized("Password could not be empty!"), localized("Error")};
    // Testing the characters before the length means that size() below counts ASCII characters, so
    // it equals the byte count.
    const bool printable = std::all_of(password.cbegin(), password.cend(), isPrintableAscii);
    if (!printable || password.contains(u'"'))
        return invalidCharacter("Password");
    if (password.size() < MinPasswordLength || password.size() > HexKeyLength)
        return Problem {localized("Password length should be between 8 to 64 characters!"), localized("Tip")};
    // 64 characters are taken as the key itself, which only hexadecimal digits can spell.
    if (password.size() > MaxPassphraseLength && !std::all_of(password.cbegin(), password.cend(), isHexDigit))
        return Problem {
            localized("A password of 64 characters must consist of hexadecimal digits (0-9, A-F)."),
            localized("Error")};
    return std::nullopt;
}

bool fitsSSIDField(const QString &text)
{
    // Counts encoded bytes, not characters: 16 two-byte letters fill the 32 bytes, and a 17th
    // makes 34.
    return text.toUtf8().size() <= MaxSSIDBytes;
}

std::optional<QString> readerNameToSend(const QString &typed, std::optional<Problem> &problem)
{
    problem.reset();
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(u'"'))
        problem = Problem {localized("SSID could not contain \" character!"), localized("Error")};
    else if (!ReplyParser::isValidValue(name))
        problem = invalidCharacter("Name");
    else if (!fitsSSIDField(name))
        problem = Problem {localized("The name is too long."), localized("Error")};
    // The name is returned even when `problem` is set, so the caller has to look at both: none
    // means that nothing was left to send, and a name may be sent only without a problem.
    return name;
}

bool canJoinNetwork(const QString &ssid)
{
    return !ssid.isEmpty() && ReplyParser::isValidValue(ssid);
}

QString otherNetworkName(const QString &typed)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && blank(typed.at(begin)))
        ++begin;
    while (end > begin && blank(typed.at(end - 1)))
        --end;
    // Blanks inside the name stay. For a text of blanks only, begin has reached end, so the result
    // is empty.
    return typed.mid(begin, end - begin);
}

std::optional<Problem> joinProblem(const QString &ssid, const QString &password, bool sendsPassword)
{
    if (!ReplyParser::isValidValue(ssid))
        return invalidCharacter("Name");
    // The password is looked at only when it is going to be sent, so text left in the field cannot
    // block the join.
    if (sendsPassword && !ReplyParser::isValidValue(password))
        return invalidCharacter("Password");
    return std::nullopt;
}

std::optional<Problem> mobile3GProblem(const Mobile3GFields &fields, const QString &phoneAddress)
{
    const std::pair<const QString *, const char *> labelled[] = {{&fields.apn, "APN"}, {&fields.pin, "PIN"},
        {&fields.dialNumber, "Dial Number"}, {&fields.username, "Username"}, {&fields.password, "Password"}};
    for (const auto &[value, label] : labelled) {
        if (!ReplyParser::isValidValue(*value))
            return invalidCharacter(label);
    }
    const auto command = Configuration::mobile3GCommand(
        fields.apn, fields.pin, fields.dialNumber, fields.username, fields.password);
    // The command and the request are built only to learn whether they can be; both are discarded
    // here and nothing is sent.
    if (!command || !ReplyParser::request(phoneAddress, *command))
        return Problem {localized("The settings are too long for the reader: it takes at most 2,048 bytes."),
            localized("Error")};
    return std::nullopt;
}

std::optional<int> shutdownCheckedRow(const QString &value)
{
    bool ok = false;
    const int minutes = value.trimmed().toInt(&ok);
    if (!ok || minutes < 0)
        return std::nullopt;
    // Integer division after the half-hour row: 30 / 60 + 1 = 1, 60 gives 2 and 300 gives 6. 360
    // gives 7, past the seven entries, and is refused below.
    const int row = minutes == 0 ? 0 : minutes / 60 + 1;
    if (row >= int(std::size(ShutdownChoices)))
        return std::nullopt;
    return row;
}

QString shutdownDetail(int minutes)
{
    if (minutes < 0)
        return localized("Loading...");
    if (minutes == 0)
        return localized("Never");
    return localized("%d minutes").replace(QLatin1String("%d"), QString::number(minutes));
}

} // namespace AdminRules
