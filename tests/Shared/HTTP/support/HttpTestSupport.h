#pragma once

#include "ApacheServer.h"
#include "ScriptedServer.h"

#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/Setting/ServerItem.h"
#include "platform/CredentialStore.h"
#include "support/ScopedServices.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <queue>

namespace HttpTestSupport {

// Runs `work` on a new worker thread while the main thread keeps its event loop turning
// (batches, pop-ups and progress reports arrive there).
void onWorker(const std::function<void()> &work);

QByteArray sha256(const QByteArray &data);
QByteArray fileSha256(const QString &path);
// Bytes that are not all alike, of the given length.
QByteArray patternData(qsizetype size, quint32 seed = 1);

} // namespace HttpTestSupport

// Answers the login pop-up from a script; when the script is used up it answers "Cancel".
class ScriptedLoginPrompt : public LoginPrompt
{
public:
    struct Answer
    {
        bool connect = false;
        QString password;
    };

    void push(bool connect, const QString &password = {});
    int shown() const;
    Request lastRequest() const;

    void askForPassword(const Request &request, LoginPrompt::Answer answer) override;

private:
    mutable std::mutex m_mutex;
    std::queue<Answer> m_answers;
    int m_shown = 0;
    Request m_last;
};

// Every test gets its own documents and temporary folders, a fresh Setting, an empty credential
// cache, the default bounds and a scripted login pop-up.
class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a reader at `baseUrl` ("http://127.0.0.1:PORT"), user "admin", the current one.
    ServerItemPtr useReader(const QString &baseUrl, const QString &password = {});
    // The item URL of a path on the current reader ("/DCIM/a.jpg").
    static QUrl itemUrl(const QString &path);
    QString localPath(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    MemoryCredentialStore m_store;
    std::optional<ScopedServices> m_services;
    ScriptedLoginPrompt m_prompt;
};
