/*
 * Holds the credentials in one hash table behind one mutex and turns an entry into a request's
 * Authorization header. apply() builds the key with hostKey(), gets a copy through lookup() and
 * writes the header after the lock is released. That copy is also its result, which
 * forgetIfUnchanged() can later compare with the entry.
 */
#include "Shared/HTTP/CredentialCache.h"

#include <QHash>
#include <mutex>

namespace {

std::mutex cacheMutex;
// Hands out a reference without locking, so the caller must hold cacheMutex for as long as it uses
// the table.
QHash<QString, CredentialCache::Credential> &entries()
{
    static QHash<QString, CredentialCache::Credential> table;
    return table;
}

QString normalizedHost(const QString &host)
{
    return host.toLower();
}

} // namespace

void CredentialCache::store(const QString &host, const Credential &credential)
{
    if (host.isEmpty())
        return;
    std::lock_guard lock(cacheMutex);
    entries().insert(normalizedHost(host), credential);
}

std::optional<CredentialCache::Credential> CredentialCache::lookup(const QString &host)
{
    std::lock_guard lock(cacheMutex);
    const auto it = entries().constFind(normalizedHost(host));
    if (it == entries().constEnd())
        return std::nullopt;
    return *it;
}

void CredentialCache::forgetIfUnchanged(const QString &host, const Credential &rejected)
{
    // Find, comparison and erase share one lock; otherwise a credential stored in between by
    // another thread could be erased.
    std::lock_guard lock(cacheMutex);
    const auto it = entries().find(normalizedHost(host));
    if (it != entries().end() && *it == rejected)
        entries().erase(it);
}

void CredentialCache::forget(const QString &host)
{
    std::lock_guard lock(cacheMutex);
    entries().remove(normalizedHost(host));
}

void CredentialCache::clear()
{
    std::lock_guard lock(cacheMutex);
    entries().clear();
}

std::optional<CredentialCache::Credential> CredentialCache::apply(QNetworkRequest &request)
{
    // A URL without scheme or host gives an empty key, which store() refuses, so the lookup finds
    // nothing.
    const std::optional<Credential> credential = lookup(hostKey(request.url()));
    if (!credential) {
        request.setRawHeader("Authorization", QByteArray());
        return std::nullopt;
    }
    request.setRawHeader("Authorization", authorizationValue(*credential));
    return credential;
}

QByteArray CredentialCache::authorizationValue(const Credential &credential)
{
    const QByteArray pair = credential.user.toUtf8() + ':' + credential.password.toUtf8();
    return "Basic " + pair.toBase64();
}

QString CredentialCache::hostKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || url.host().isEmpty())
        return {};
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // An IPv6 host gets brackets, so "::1" on port 80 ends in "[::1]:80" and the port stays
    // distinct.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}
