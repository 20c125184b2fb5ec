#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <memory>
#include <optional>

// A dotted version of up to four numbers.
struct Version
{
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;

    // None for an empty text.
    static std::optional<Version> versionFromText(const QString &text);
    // -1, 0 or 1: the order of the texts "%05d%05d%05d%05d" of the two versions.
    int compare(const Version &other) const;
};

// The one byte-size text of every screen ("1.5 MB", "1023 B", "Unknown").
QString getBytesString(qint64 bytes);
// Leading "-" and decimal digits, wrapping on overflow; no digits give 0.
qint64 int64Value(QStringView text);
// Escaping of a stream link handed to another player (space becomes "+").
QString urlByAddingPercentEscapes(const QString &text);
// Standard Base64 (RFC 4648) with padding and no line breaks.
QString base64EncodingString(const QByteArray &bytes);
// The value of one hexadecimal digit, or -1.
int hexDigitValue(QChar c);
// "025abd", "80ffffff" or "0xFF025abd"; none for anything else.
std::optional<QColor> colorWithString(const QString &text);
