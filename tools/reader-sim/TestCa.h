#pragma once

#include <QHostAddress>
#include <QString>

// A throw-away certificate authority kept in one folder ("ca.pem", "ca.key"), made with the
// openssl tool the first time it is needed, and the reader certificates it signs.
namespace TestCa {

// Creates the authority in `dir` unless it is already there.
bool ensure(const QString &dir, QString *error);
// Issues (or reuses) a certificate for `address` signed by the authority of `dir`.
bool issue(
    const QString &dir, const QHostAddress &address, QString *certPath, QString *keyPath, QString *error);

} // namespace TestCa
