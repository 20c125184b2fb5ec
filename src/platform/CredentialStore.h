#pragma once

#include "platform/Installable.h"

#include <QMap>
#include <QString>
#include <optional>

// Secrets kept in the desktop's Secret Service (libsecret). Never a plain file.
class CredentialStore : public Installable<CredentialStore>
{
public:
    virtual ~CredentialStore() = default;

    // Upstream Wi-Fi passwords: one item per network name.
    virtual QMap<QString, QString> networkPasswords() = 0;
    virtual bool storeNetworkPassword(const QString &network, const QString &password) = 0;

    // Internet-password items looked up by server name (read only for the application).
    struct InternetPassword
    {
        QString account;
        QString securityDomain;
        std::optional<QString> password; // none when the item has no readable secret
    };
    virtual std::optional<InternetPassword> findInternetPassword(const QString &server) = 0;
};
// The libsecret store.
template<>
CredentialStore *Installable<CredentialStore>::fallback();

// An in-memory store for tests.
class MemoryCredentialStore : public CredentialStore
{
public:
    QMap<QString, QString> networkPasswords() override { return networks; }
    bool storeNetworkPassword(const QString &network, const QString &password) override
    {
        networks.insert(network, password);
        return true;
    }
    std::optional<InternetPassword> findInternetPassword(const QString &server) override
    {
        auto it = internet.find(server);
        if (it == internet.end())
            return std::nullopt;
        return *it;
    }

    QMap<QString, QString> networks;
    QMap<QString, InternetPassword> internet;
};
