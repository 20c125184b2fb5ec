#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

// The process-wide Basic credentials of the readers, one entry per origin (scheme, host and port),
// filled by the login pop-up once the reader accepted them. Requests to that origin carry them; no
// other origin ever does, not even another port of the same address.
class CredentialCache
{
public:
    struct Credential
    {
        QString user;
        QString password;
        bool operator==(const Credential &) const = default;
    };

    // Entries are keyed by hostKey() of a URL of the origin.
    static void store(const QString &origin, const Credential &credential);
    static std::optional<Credential> lookup(const QString &origin);
    // Forgets the origin's entry, but only while it still holds `rejected` (it was found wrong).
    static void forgetIfUnchanged(const QString &origin, const Credential &rejected);
    static void forget(const QString &origin);
    static void clear();

    // Sets "Authorization" when the cache holds the request URL's origin, removes it otherwise;
    // answers the credential that was applied.
    static std::optional<Credential> apply(QNetworkRequest &request);
    // "Basic " and the Base64 text of user ":" password (RFC 7617).
    static QByteArray authorizationValue(const Credential &credential);
    // "http://127.0.0.1:8080": scheme and host in lower case, the port always written.
    static QString hostKey(const QUrl &url);
    // The key of a reader's HTTP base URL ("http://IP:8080").
    static QString hostKey(const QString &baseUrl) { return hostKey(QUrl(baseUrl)); }
};
