#pragma once

#include <QString>
#include <optional>

// The checks a setting passes on this side before a command carries it to the reader, and the message
// a screen shows when one fails. Pure: no command is sent here.
namespace AdminRules {

// A message for the user: its text and title, both already looked up in the string tables.
struct Problem
{
    QString message;
    QString title;
};

// The reader's own network password: 8 to 63 printable ASCII characters (never '"'), or exactly 64
// hexadecimal digits. None when it may be sent.
std::optional<Problem> wpa2PasswordProblem(const QString &password);
inline bool isValidWPA2Password(const QString &password)
{
    return !wpa2PasswordProblem(password).has_value();
}

// "Invalid character in %@" filled with the field's label (looked up).
Problem invalidCharacter(const char *fieldLabel);

// Longest network name, in UTF-8 bytes.
constexpr int MaxSSIDBytes = 32;
// An edit of the name field is taken only while the text fits.
bool fitsSSIDField(const QString &text);
// The reader's new name, trimmed of white space at both ends; none when nothing is left (the return is
// refused without a message). `problem` is set when the name cannot be sent.
std::optional<QString> readerNameToSend(const QString &typed, std::optional<Problem> &problem);

// A network whose name the command could not carry is listed but never joined.
bool canJoinNetwork(const QString &ssid);
// "Other Network": name trimmed of spaces and tabs (line breaks stay), the password as typed.
QString otherNetworkName(const QString &typed);
// Why a network name or its password cannot be sent; none when both can.
std::optional<Problem> joinProblem(const QString &ssid, const QString &password, bool sendsPassword);

// The five dongle fields, in the order the screen shows them.
struct Mobile3GFields
{
    QString apn;
    QString pin;
    QString dialNumber;
    QString username;
    QString password;
};
// A field holding a character no command may carry, or a request over the reader's limit once
// addressed from `phoneAddress`.
std::optional<Problem> mobile3GProblem(const Mobile3GFields &fields, const QString &phoneAddress);

// The auto-shutdown list's rows: "Never", "30 min" ... "300 min" and the minutes each sends.
constexpr int ShutdownChoices[] = {0, 30, 60, 120, 180, 240, 300};
// The row that carries the checkmark for a stored value ("%d" of minutes): 0 for 0, else
// minutes / 60 + 1. None for a value that is not a number, is negative or lies past the list.
std::optional<int> shutdownCheckedRow(const QString &value);
// The settings row's detail: "Never" for 0, "%d minutes" otherwise, "Loading..." for a failed read.
QString shutdownDetail(int minutes);

} // namespace AdminRules
