/*
 * Gives the HTTP tests their common ground: a way to run blocking code off the main thread,
 * checksums and repeatable data, a scripted login prompt, and a fixture. The fixture installs its
 * services and prompt in SetUp() and removes them in TearDown(), because both are reached through
 * process-wide state. A test calls useReader() to make a server current, and itemUrl() then builds
 * URLs from that server.
 */
#include "HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <atomic>
#include <thread>

namespace HttpTestSupport {

void onWorker(const std::function<void()> &work)
{
    std::atomic<bool> done {false};
    std::thread thread([&] {
        work();
        done = true;
    });
    // Generous: only a hang in the code under test gets near it.
    TestSupport::waitUntil([&] { return done.load(); }, 120000);
    // The lambda refers to `done` and `work` in this frame, so the thread must end before the
    // function returns; destroying a joinable std::thread would also terminate the process.
    thread.join();
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened gives an empty result, which differs from an empty file, whose hash
// is still 64 hex digits.
QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The same seed gives the same bytes, and a shorter result is a prefix of a longer one.
QByteArray patternData(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        data[i] = char(state >> 24);
    }
    return data;
}

} // namespace HttpTestSupport

void ScriptedLoginPrompt::push(bool connect, const QString &password)
{
    std::lock_guard lock(m_mutex);
    m_answers.push({connect, password});
}

int ScriptedLoginPrompt::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

LoginPrompt::Request ScriptedLoginPrompt::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

void ScriptedLoginPrompt::askForPassword(const Request &request, LoginPrompt::Answer answer)
{
    // Within this class Answer is the nested struct, not the callback type LoginPrompt::Answer.
    // Its default has connect false, which is the reply once the queue is empty.
    Answer next;
    {
        std::lock_guard lock(m_mutex);
        ++m_shown;
        m_last = request;
        if (!m_answers.empty()) {
            next = m_answers.front();
            m_answers.pop();
        }
    }
    // The callback runs after the lock is released, so it may call push() or shown() without
    // deadlocking on the mutex.
    answer(next.connect, next.password);
}

void HttpTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The services keep to m_store by pointer; it is declared before m_services and so outlives
    // it.
    m_services.emplace(m_dir.path(), &m_store);
    Setting::sharedInstance();
    CredentialCache::clear();
    NetworkLimits::reset();
    LoginPrompt::setCurrent(&m_prompt);
}

void HttpTest::TearDown()
{
    // The prompt is a member of the fixture, so the global pointer to it must go before the
    // fixture does.
    LoginPrompt::setCurrent(nullptr);
    NetworkLimits::reset();
    CredentialCache::clear();
    m_services.reset();
}

ServerItemPtr HttpTest::useReader(const QString &baseUrl, const QString &password)
{
    auto reader = std::make_shared<ServerItem>();
    reader->password = password;
    const QUrl url(baseUrl);
    reader->title = QStringLiteral("Zembrik-Test");
    reader->name = url.host();
    reader->ip = url.host();
    reader->host = baseUrl;
    reader->port = url.port();
    Setting::sharedInstance()->setServerItem(reader);
    return reader;
}

QUrl HttpTest::itemUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("webdav"));
    // Needs a current server item, so useReader() comes first.
    url.setHost(Setting::sharedInstance()->serverItem()->ip);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}
