#pragma once

#include "device/AccessPoint.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Pure builders and readers of the reader's texts: discovery datagrams, command requests and replies.
// Every index is clamped to the text, so no reading runs past a reply.
namespace ReplyParser {

// Longest request the reader takes, in bytes.
constexpr int MaxRequestBytes = 2048;
// Longest reply read, in bytes.
constexpr int MaxReplyBytes = 2048;
// Longest discovery datagram read, in bytes.
constexpr int MaxDatagramBytes = 1024;

// Strict UTF-8: none when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// ---- Discovery ----
QByteArray probe(const QString &phoneAddress);

struct DiscoveryReply
{
    QString ssid; // empty when the reply carries none
    QString model;
    int apiLevel = 1;
    bool diskEvent = false; // the text contains "connected"
};
// A datagram with a reply prefix; none for anything else (wrong prefix, not UTF-8).
std::optional<DiscoveryReply> parseDiscoveryReply(const QByteArray &datagram);

// ---- Requests ----
using Field = QPair<QString, QString>;
// "word k1=\"v1\" k2=\"v2\"", or none when a value holds '"' or a control character.
std::optional<QString> buildCommand(const QString &word, const QList<Field> &fields);
// "get k1 k2".
QString buildGetCommand(const QStringList &keys);
// A command as it may be logged: its word and keys, never a value ("set ssid wpa2_password").
QString loggableCommand(const QString &command);
// "ka-vessac=<address> <command>" as UTF-8, or none when longer than MaxRequestBytes.
std::optional<QByteArray> request(const QString &phoneAddress, const QString &command);
// A value the command builder accepts.
bool isValidValue(const QString &value);

// ---- Replies ----
// The text after " key " begins with "ok".
bool setRuleAccepts(const QString &reply, const QString &key);

enum class Reading { Quoted, Rest, Exact };
// The value after " key=", read as named; none when the key is missing.
std::optional<QString> getValue(const QString &reply, const QString &key, Reading reading);

// Leading white space, an optional sign and decimal digits; 0 without digits; clamped to int.
int leadingInt(const QString &text);
// "none", "wep", "wpa", "wpa2", "wpa2_mixed" to 0..4; none for another word.
std::optional<int> securityCode(const QString &word);

// The reply to "get ap_environment ap_environment_security ap_environment_status".
std::optional<AccessPoint> parseAccessPoint(const QString &reply);
// The reply to "get multiple_ssid": stored network names in reply order.
std::optional<QStringList> parseStoredNetworks(const QString &reply);

struct Mobile3G
{
    QString apn;
    QString pin;
    QString dialNumber;
    QString username;
    QString password;
};
// The reply to "get 3g_user 3g_pass 3g_apn 3g_pin 3g_dial"; fields it does not name keep their value.
bool parseMobile3G(const QString &reply, Mobile3G &settings);

// The reply to "get wifi_ap_environment": networks sorted stronger first.
std::optional<AccessPointList> parseScan(const QString &reply);

} // namespace ReplyParser
