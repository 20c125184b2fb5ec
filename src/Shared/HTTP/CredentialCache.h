#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

// The process-wide Basic credentials of the readers, one entry per host, filled by the login
// pop-up once the reader accepted them. Requests to that host carry them; no other host ever does.
class CredentialCache
{
public:
    struct Credential
    {
        QString user;
        QString password;
        bool operator==(const Credential &) const = default;
    };

    static void store(const QString &host, const Credential &credential);
    static std::optional<Credential> lookup(const QString &host);
    // Forgets the host's entry, but only while it still holds `rejected` (it was found wrong).
    static void forgetIfUnchanged(const QString &host, const Credential &rejected);
    static void forget(const QString &host);
    static void clear();

    // Sets "Authorization" when the cache holds the request URL's host, removes it otherwise;
    // answers the credential that was applied.
    static std::optional<Credential> apply(QNetworkRequest &request);
    // "Basic " and the Base64 text of user ":" password (RFC 7617).
    static QByteArray authorizationValue(const Credential &credential);
    static QString hostKey(const QUrl &url);
};
