#pragma once

#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/CredentialStore.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// What a benchmark against one reader needs: a throw-away documents and temporary folder, an
// in-memory credential store, and the reader at `baseUrl` (e.g. http://127.0.0.1:8080) as the
// current server. Settings and the store are released when it goes.
class BenchReader
{
public:
    explicit BenchReader(const QString &baseUrl) : m_base(baseUrl)
    {
        AppPaths::setDocumentsOverride(m_home.path() + QStringLiteral("/Documents"));
        AppPaths::setTemporaryOverride(m_home.path() + QStringLiteral("/tmp"));
        CredentialStore::setCurrent(&m_store);
        auto reader = std::make_shared<ServerItem>();
        reader->ip = reader->name = m_base.host();
        reader->host = baseUrl;
        Setting::sharedInstance()->setServerItem(reader);
    }
    ~BenchReader()
    {
        // Every worker is joined and the process objects end before the store goes.
        AppServices::resetForTesting();
        CredentialStore::setCurrent(nullptr);
    }
    BenchReader(const BenchReader &) = delete;
    BenchReader &operator=(const BenchReader &) = delete;

    // The reader's folder at `path` (decoded, e.g. "/big/") as the application addresses it.
    QUrl folder(const QString &path) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("webdav"));
        url.setHost(m_base.host());
        url.setPath(path, QUrl::DecodedMode);
        return url;
    }

private:
    QTemporaryDir m_home;
    MemoryCredentialStore m_store;
    const QUrl m_base;
};
