/*
 * Runs the loads and guards the list they produce. Each load takes a new generation number in
 * beginLoad, which also clears the list; runLoad then reads, parses and stores, and drops its
 * result as soon as that number is out of date. Web resources are fetched synchronously through a
 * local event loop that handles redirects itself and polls for cancellation and the deadline.
 * m_mutex covers the list, while m_generation and m_stopping are atomics, so a fetch can check
 * them without the lock.
 */
#include "Shared/MediaPlayer/SubtitleEngine.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppServices.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kPollIntervalMs = 20;

std::atomic<qint64> loadTimeLimitOverrideMs {0};

std::chrono::milliseconds loadTimeLimit()
{
    // Zero or a negative override selects the normal limit.
    const qint64 override = loadTimeLimitOverrideMs;
    return override > 0 ? std::chrono::milliseconds(override) : SubtitleEngine::kLoadTimeLimit;
}

bool isWebUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Credentials are chosen for each hop by its own host, so a redirect elsewhere carries none.
void authorize(QNetworkRequest &request)
{
    request.setRawHeader("Authorization", QByteArray());
    Setting::setAuthentication(request, request.url());
    // Consulted only when Setting left no Authorization header, so a header from Setting takes
    // precedence.
    if (request.rawHeader("Authorization").isEmpty())
        CredentialCache::apply(request);
}

std::optional<QByteArray> readLocalFile(const QString &path)
{
    // Only regular files: a FIFO or a device would block the read or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > SubtitleEngine::kMaxSubtitleSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than the limit, so a file that grew after the size check is refused
    // instead of being cut off at 33554432 bytes.
    QByteArray data = file.read(SubtitleEngine::kMaxSubtitleSize + 1);
    if (data.size() > SubtitleEngine::kMaxSubtitleSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> fetchOnThisThread(QUrl url, const std::function<bool()> &cancelled)
{
    using Clock = std::chrono::steady_clock;
    // Set once before the loop, so all redirect hops share one time limit.
    const Clock::time_point deadline = Clock::now() + loadTimeLimit();
    QNetworkAccessManager manager;
    // Hop 0 is the original request, so at most six requests are sent; a redirect answered to the
    // sixth ends in failure.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        QNetworkRequest request(url);
        // With automatic redirects the later hops would bypass the scheme check and the choice of
        // credentials below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // An uncompressed body keeps Content-Length and the counted bytes comparable with the size
        // limit.
        request.setRawHeader("Accept-Encoding", "identity");
        authorize(request);

        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QByteArray data;
        bool failed = false;
        // abort() makes the reply emit finished, which quits the loop; the flag distinguishes this
        // from a normal end.
        const auto fail = [&] {
            failed = true;
            reply->abort();
        };
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > SubtitleEngine::kMaxSubtitleSize)
                fail();
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            // Draining while data arrives enforces the limit even when the server announces no
            // length.
            data += reply->readAll();
            if (data.size() > SubtitleEngine::kMaxSubtitleSize)
                fail();
        });
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        poll.setInterval(kPollIntervalMs);
        // The timer notices cancellation and the deadline even when the server sends nothing and
        // no reply signal fires.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if ((cancelled && cancelled()) || Clock::now() >= deadline)
                fail();
        });
        poll.start();
        // A reply that has already finished would not emit finished again, and the loop would have
        // nothing to quit it.
        if (!reply->isFinished())
            loop.exec();
        poll.stop();
        if (failed)
            return std::nullopt;

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirect(status) && reply->hasRawHeader("Location")) {
            // Location may be relative: "c.srt" received from "/a/b.srt" becomes "/a/c.srt". The
            // body of the redirect is dropped, as data belongs to one hop.
            url = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            if (!isWebUrl(url))
                return std::nullopt;
            continue;
        }
        // A redirect status without a Location header also ends here, being outside 200 to 299.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            return std::nullopt;
        data += reply->readAll();
        if (data.size() > SubtitleEngine::kMaxSubtitleSize)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

std::optional<QByteArray> fetch(const QUrl &url, const std::function<bool()> &cancelled)
{
    // A worker thread gets its event dispatcher with its first loop; what the network stack leaves
    // for deferred deletion is deleted here, not when the thread ends.
    QEventLoop dispatcher;
    std::optional<QByteArray> data = fetchOnThisThread(url, cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return data;
}

} // namespace

SubtitleEngine *SubtitleEngine::engine()
{
    static const AppServices::Recipe<SubtitleEngine> recipe {
        .create = [] { return std::make_unique<SubtitleEngine>(); },
        .stop = [](SubtitleEngine &engine) { engine.stop(); },
    };
    return AppServices::obtain(AppServices::Subtitles, recipe);
}

SubtitleEngine::SubtitleEngine()
{
    // Loads run one after another; a load that a later one replaced is skipped or cancelled.
    m_worker.setMaxThreadCount(1);
}

SubtitleEngine::~SubtitleEngine()
{
    stop();
}

void SubtitleEngine::stop()
{
    // The flag comes first so that a running fetch sees itself cancelled; otherwise waitForDone
    // could block until the fetch ends or times out.
    m_stopping = true;
    m_worker.clear();
    m_worker.waitForDone();
}

void SubtitleEngine::setLoadTimeLimitForTesting(std::chrono::milliseconds limit)
{
    loadTimeLimitOverrideMs = limit.count();
}

quint64 SubtitleEngine::beginLoad()
{
    // Clearing and renumbering under one lock leaves no moment in which an older load could store
    // its cues between the two.
    std::lock_guard lock(m_mutex);
    m_subtitles.clear();
    return ++m_generation;
}

bool SubtitleEngine::isCurrent(quint64 generation) const
{
    return !m_stopping && m_generation == generation;
}

bool SubtitleEngine::runLoad(const QUrl &url, quint64 generation)
{
    if (url.isEmpty() || !isCurrent(generation))
        return false;
    const std::optional<QByteArray> data =
        readSubtitleResource(url, [this, generation] { return !isCurrent(generation); });
    if (!data)
        return false;
    // Parsed before taking the lock, so cue queries do not wait for it.
    SubtitleList list = parseSubtitleData(*data, url.fileName());
    std::lock_guard lock(m_mutex);
    // Checked again under the mutex that beginLoad takes: a newer load has either already changed
    // the number, and this list is dropped, or will clear the list afterwards.
    if (!isCurrent(generation))
        return false;
    m_subtitles = std::move(list);
    return !m_subtitles.isEmpty();
}

bool SubtitleEngine::loadSubtitleFile(const QUrl &url)
{
    // Precedes the checks, so a refused call also empties the list and invalidates an earlier
    // load.
    const quint64 generation = beginLoad();
    if (url.isEmpty())
        return false;
    if (isMainThread()) {
        qCWarning(lcMedia) << "SubtitleEngine: a subtitle file is never read on the main thread";
        return false;
    }
    return runLoad(url, generation);
}

void SubtitleEngine::loadSubtitleFileInBackground(
    const QUrl &url, QObject *context, std::function<void(bool loaded)> done)
{
    const quint64 generation = beginLoad();
    const QPointer<QObject> guard(context);
    // A null guard alone cannot tell a context that was never given from one that has been
    // destroyed.
    const bool guarded = context != nullptr;
    m_worker.start([this, url, generation, guard, guarded, done = std::move(done)] {
        const bool loaded = runLoad(url, generation);
        if (!done || !isCurrent(generation))
            return;
        // The guard is only read on the main thread, where the context lives.
        runOnMain([this, generation, guard, guarded, done, loaded] {
            // Another load may have begun between the worker's check and this call, so the
            // generation is compared once more.
            if ((!guarded || guard) && isCurrent(generation))
                done(loaded);
        });
    });
}

std::optional<Subtitle> SubtitleEngine::subtitleForTime(double time) const
{
    std::lock_guard lock(m_mutex);
    return findSubtitle(m_subtitles, time);
}

bool SubtitleEngine::subitleAvailable() const
{
    std::lock_guard lock(m_mutex);
    return !m_subtitles.isEmpty();
}

SubtitleList SubtitleEngine::subtitles() const
{
    std::lock_guard lock(m_mutex);
    return m_subtitles;
}

std::optional<QByteArray> SubtitleEngine::readSubtitleResource(
    const QUrl &url, const std::function<bool()> &cancelled)
{
    if (url.isLocalFile())
        return readLocalFile(url.toLocalFile());
    // The address Setting returns for a "webdav" item must still pass the scheme and host check
    // below.
    const QUrl web = url.scheme().compare(QLatin1String("webdav"), Qt::CaseInsensitive) == 0
        ? Setting::getWebDAVURL(url)
        : url;
    if (!isWebUrl(web) || web.host().isEmpty())
        return std::nullopt;
    return fetch(web, cancelled);
}
