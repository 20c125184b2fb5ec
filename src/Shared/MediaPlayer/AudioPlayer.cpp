/*
 * Plays a list of URLs one song at a time through a single backend. play() resumes a paused song
 * or calls startSong(), which resets the song's state, fetches its record, may leave the start to
 * the media worker, and otherwise loads the source and starts the progress timer. The timer's
 * ticks poll the backend, read tags once it is ready and count failures. The end of an item and
 * repeated failure both reach nextSong() through deferForCurrentSong(), which compares two
 * generation numbers to drop reports about a song already left.
 */
#include "Shared/MediaPlayer/AudioPlayer.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppServices.h"
#include "platform/Logging.h"
#include "platform/NotificationNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <random>

namespace {

const QString stateChanged = Notifications::APStateChanged;
const QString metaDataUpdated = Notifications::APMetaDataUpdated;
const QString progressChanged = Notifications::APAudioProgressChanged;
constexpr int progressIntervalMs = 800;
// Ticks an item may stay unloaded: the 30 s bound of every network wait.
constexpr int loadingTickLimit = 30000 / progressIntervalMs;

// Looks the media center up at each call, so making this object does not touch it.
class MediaCenterLibrary final : public AudioPlayerLibrary
{
public:
    MediaMetadataPtr metadataForURL(const QUrl &itemUrl) override
    {
        return MediaCenter::defaultCenter()->metadataForURL(itemUrl);
    }
    void saveMetadata(const QUrl &itemUrl, bool force) override
    {
        MediaCenter::defaultCenter()->saveMetadata(itemUrl, force);
    }
    bool deferPlayWhileProcessing() override
    {
        return MediaCenter::defaultCenter()->deferPlayWhileProcessing();
    }
    void setAudioPlayerHooks(std::function<bool()> isPlaying, std::function<void()> play) override
    {
        MediaCenter::defaultCenter()->setAudioPlayerHooks(std::move(isPlaying), std::move(play));
    }
};

// Both overrides are read when the shared player is made; a player that exists keeps the ones it
// was given.
PlayerBackendFactory s_backendFactory;
std::shared_ptr<AudioPlayerLibrary> s_library;

void post(const QString &name)
{
    Setting::postNotificationOnMainThread(name);
}

QString thumbnailPath(const QUrl &itemUrl)
{
    return Setting::sharedInstance()->getMediaThumbnailPath(itemUrl);
}

bool writePng(const QImage &image, const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile replaces the target only in commit(), so a failed encoding leaves an earlier
    // thumbnail as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG"))
        return false;
    return file.commit();
}

} // namespace

AudioPlayer *AudioPlayer::sharedPlayer()
{
    static const AppServices::Recipe<AudioPlayer> recipe {[] {
        PlayerBackendFactory backend =
            s_backendFactory ? s_backendFactory : PlayerBackendFactory(createMediaPlayerBackend);
        std::shared_ptr<AudioPlayerLibrary> library =
            s_library ? s_library : std::make_shared<MediaCenterLibrary>();
        return std::unique_ptr<AudioPlayer>(new AudioPlayer(std::move(backend), std::move(library)));
    }};
    return AppServices::obtain(AppServices::Player, recipe);
}

void AudioPlayer::setFactoriesForTesting(
    PlayerBackendFactory backend, std::shared_ptr<AudioPlayerLibrary> library)
{
    s_backendFactory = std::move(backend);
    s_library = std::move(library);
}

void AudioPlayer::resetForTesting()
{
    AppServices::reset(AppServices::Player);
}

AudioPlayer::AudioPlayer(PlayerBackendFactory backend, std::shared_ptr<AudioPlayerLibrary> library)
    : m_backendFactory(std::move(backend)), m_library(std::move(library))
{
    const Setting *setting = Setting::sharedInstance();
    m_repeatType = setting->musicRepeatType;
    m_shuffleOn = setting->musicShuffleOn;
}

// The hooks capture this player, so they must be emptied before it goes. Without installed hooks
// the library is left alone.
AudioPlayer::~AudioPlayer()
{
    if (m_hooksInstalled)
        m_library->setAudioPlayerHooks({}, {});
}

QList<QUrl> AudioPlayer::items() const
{
    std::lock_guard lock(m_itemsMutex);
    return m_items;
}

// Leaves m_playingIndex as it is, which may then lie past the end of a shorter list; play() and
// startSong() check it for that reason.
void AudioPlayer::setItems(const QList<QUrl> &items)
{
    std::lock_guard lock(m_itemsMutex);
    m_items = items;
}

int AudioPlayer::songCount() const
{
    std::lock_guard lock(m_itemsMutex);
    return int(m_items.size());
}

void AudioPlayer::changeState()
{
    post(stateChanged);
    emit playbackStateChanged();
}

// Does nothing while the index is outside the list. Called during a song that is not paused, it
// starts that song again from the beginning.
void AudioPlayer::play()
{
    const int count = songCount();
    if (m_playingIndex < 0 || m_playingIndex >= count)
        return;
    // Only a started song resumes: a pause while a start waits for the media worker must not bring
    // back the previous song's item.
    if (m_paused && m_player && m_playing) {
        startProgressTimer();
        m_player->play();
        m_paused = false;
        m_playing = true;
        Setting::sharedInstance()->resumeMusic = false;
        changeState();
        return;
    }
    startSong();
}

void AudioPlayer::startSong()
{
    clearNowPlayingInfo();
    m_nowPlayingInfoUpdated = false;
    m_playing = false;
    m_paused = false;
    m_canPlay = false;
    m_tagsRead = false;
    m_errorCount = 0;
    m_loadingTicks = 0;
    // From here on reports from the item still in the backend count as stale, because
    // m_itemGeneration keeps the old number until the new source is set.
    ++m_songGeneration;
    m_metadata.reset();
    m_albumCover = QImage();
    post(metaDataUpdated);
    changeState();
    // Silences the old item and withdraws an earlier deferred start before the library is asked
    // again below.
    stop();

    QUrl url;
    {
        // The index is checked again because the list may have changed since play() counted it.
        // The lock covers just the check and the copy, not the library and backend calls that
        // follow.
        std::lock_guard lock(m_itemsMutex);
        if (m_playingIndex < 0 || m_playingIndex >= m_items.size())
            return;
        url = m_items.at(m_playingIndex);
    }
    m_metadata = m_library->metadataForURL(url);
    // An item the library keeps no record for still gets one to show its tags.
    if (!m_metadata)
        m_metadata = std::make_shared<MediaMetadata>(url.path());
    m_contentURL = url;

    // Met only now, so that a player made at start-up does not load the library.
    if (!m_hooksInstalled) {
        m_library->setAudioPlayerHooks([this] { return m_playing.load(); }, [this] { play(); });
        m_hooksInstalled = true;
    }
    Setting *setting = Setting::sharedInstance();
    setting->stopProcessingMedia = true;
    // The worker reading a song or video restarts us through the play hook when it is done.
    if (m_library->deferPlayWhileProcessing())
        return;

    // The backend is made at the first start that is not deferred and then reused, so its end
    // handler is set once and has to work for whatever song is loaded.
    if (!m_player) {
        m_player = m_backendFactory();
        m_player->setEndOfItemHandler([this] { deferForCurrentSong([this] { nextSong(false); }); });
    }
    const StreamRequest request = streamRequest(url);
    m_player->setSource(request.url, request.authorization);
    // The backend now holds the current song, so its reports count again.
    m_itemGeneration = m_songGeneration;
    startProgressTimer();
    m_playing = true;
    m_player->play();
    // Set before changeState(), so that a listener asking for currentTime() gets the backend's
    // time and not 0.
    m_canPlay = true;
    changeState();

    // A record filled earlier can be shown at once; otherwise the title and cover wait for
    // readTags().
    if (m_metadata->updated()) {
        loadCoverFromThumbnail();
        post(metaDataUpdated);
    }
}

// m_playing stays true here, which is how play() tells a paused song from a start that was still
// waiting. The deferred start is withdrawn even when there is no backend yet.
void AudioPlayer::pause()
{
    cancelDeferredStart();
    if (!m_player)
        return;
    m_player->pause();
    m_paused = true;
    stopProgressTimer();
    changeState();
}

// The backend keeps its source and is only paused, but with both flags cleared the next play()
// starts the song over. Clearing m_canPlay also makes seek() do nothing and currentTime() return
// 0.
void AudioPlayer::stop()
{
    cancelDeferredStart();
    if (!m_player)
        return;
    m_canPlay = false;
    m_playing = false;
    m_paused = false;
    m_player->pause();
    stopProgressTimer();
    changeState();
}

void AudioPlayer::cancelDeferredStart()
{
    // A listener who stopped or paused does not want the song to start once the worker is done.
    Setting::sharedInstance()->waitForPlayingAudio = false;
}

void AudioPlayer::playOrPause()
{
    if (!m_playing || m_paused)
        play();
    else
        pause();
}

// Maps r to an index from 0 to n - 1. With n = 5 and r = 0.3333 the product is about 1666.5, cut
// to 1666, and 1666 % 5 gives 1. The remainder also keeps the result in range when r rounds up to
// 1 as a float: 5000 % 5 is 0.
int AudioPlayer::shuffleIndex(double r, int n)
{
    if (n <= 0)
        return 0;
    const float product = float(r) * float(qint64(n) * 1000);
    return int(qint64(product) % n);
}

// m_random, when set, replaces the generator and should give numbers from 0 up to 1 as well.
double AudioPlayer::drawRandom()
{
    if (m_random)
        return m_random();
    static std::mt19937 generator {std::random_device {}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

// `user` is false when a song ended or failed, and true for a skip the listener asked for, which
// RepeatOne does not hold back.
void AudioPlayer::nextSong(bool user)
{
    const int n = songCount();
    const int i = m_playingIndex;
    // Drawn on every call, even with shuffle off or an empty list, so a fixed sequence from
    // m_random stays in step with the calls.
    const double r = drawRandom();
    if (n == 0)
        return;
    // Loads the same source again without startSong(), so the record, tags and cover stay. The
    // tick count restarts to give the new load its full wait, and the request is built anew to
    // pick up the credential cached by now.
    if (!user && m_repeatType == RepeatOne) {
        if (m_player) {
            m_loadingTicks = 0;
            const StreamRequest request = streamRequest(m_contentURL);
            m_player->setSource(request.url, request.authorization);
            m_player->play();
        }
        return;
    }
    int target = 0;
    if (m_shuffleOn) {
        // Avoids playing the same song twice in a row: with n = 3 and i = 2, a draw of 2 becomes 3
        // and wraps to 0 below. A list of one song wraps back to itself. RepeatNone is not looked
        // at here, so shuffled play has no last song.
        const int k = shuffleIndex(r, n);
        target = k == i ? k + 1 : k;
    } else {
        target = i + 1;
        if (m_repeatType == RepeatNone && i >= n - 1) {
            // Must come before stop(), after which seek() would be ignored. A listener's skip on
            // the last song just goes back to its start.
            seek(0);
            if (!user) {
                stop();
                post(progressChanged);
            }
            return;
        }
    }
    if (target >= n)
        target = 0;
    m_playingIndex = target;
    // Without this a paused song would make play() resume the old item instead of starting the new
    // index.
    stop();
    play();
}

// The mirror of nextSong(): under RepeatNone the first song goes back to its start, otherwise the
// index wraps to the end. With shuffle on, i = 0 and a draw of 0, the target becomes -1 and then n
// - 1.
void AudioPlayer::prevSong(bool user)
{
    Q_UNUSED(user);
    const int n = songCount();
    const int i = m_playingIndex;
    const double r = drawRandom();
    if (n == 0)
        return;
    int target = 0;
    if (m_shuffleOn) {
        const int k = shuffleIndex(r, n);
        target = k == i ? k - 1 : k;
    } else {
        if (m_repeatType == RepeatNone && i <= 0) {
            seek(0);
            return;
        }
        target = i - 1;
    }
    if (target < 0)
        target = n - 1;
    m_playingIndex = target;
    stop();
    play();
}

void AudioPlayer::seek(double seconds)
{
    if (!m_player || !m_canPlay)
        return;
    // Whole seconds, with halves rounded away from zero: 12.5 becomes 13.
    const double target = std::round(seconds);
    m_player->seek(target);
    // The lock screen counts on from where the song now is.
    if (m_nowPlayingInfo.valid)
        m_nowPlayingInfo.elapsedPlaybackTime = target;
    emit seeked(target);
}

double AudioPlayer::currentTime() const
{
    if (!m_player || !m_canPlay)
        return 0.0;
    return m_player->currentTime();
}

void AudioPlayer::startProgressTimer()
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(progressIntervalMs);
        connect(m_timer.get(), &QTimer::timeout, this, &AudioPlayer::updateProgress);
    }
    // Starting an active timer again would restart its interval and delay the next tick.
    if (!m_timer->isActive())
        m_timer->start();
}

void AudioPlayer::stopProgressTimer()
{
    if (m_timer)
        m_timer->stop();
}

// Runs at each timer tick. The progress notification goes out even when there is no started song
// to look at.
void AudioPlayer::updateProgress()
{
    // Only a started song is looked at: a deferred start still holds the previous song's item.
    if (m_player && m_metadata && m_playing) {
        // A local copy, because a load that takes too long is turned into a failure below. The
        // limit is 30000 / 800, cut to 37, so the 38th unloaded tick in a row is the first to
        // count as failed.
        PlayerBackend::Status status = m_player->status();
        // A stream that never loads must not hold the list for ever: past the network wait bound its
        // ticks count as failed ones.
        if (status != PlayerBackend::Status::Unknown)
            m_loadingTicks = 0;
        else if (++m_loadingTicks > loadingTickLimit)
            status = PlayerBackend::Status::Failed;
        switch (status) {
        case PlayerBackend::Status::Failed:
            // Four failed ticks are counted and the fifth moves on, about four seconds in all; a
            // ready tick in between starts the count again.
            if (m_errorCount > 3) {
                m_errorCount = 0;
                deferForCurrentSong([this] { nextSong(false); });
            } else {
                ++m_errorCount;
            }
            break;
        case PlayerBackend::Status::ReadyToPlay:
            m_errorCount = 0;
            // Skips the scan when the record already has its tags and a length. A record without a
            // length is scanned once per song.
            if (!m_tagsRead && !(m_metadata->updated() && m_metadata->duration() > 0)) {
                readTags();
            } else if (m_tagsRead && m_metadata->duration() <= 0 && m_player->duration() > 0) {
                // A stream that announced its length late: keep the length, not the whole scan again.
                const double duration = m_player->duration();
                m_metadata->update([duration](MediaMetadataFields &fields) { fields.duration = duration; });
                m_library->saveMetadata(m_contentURL, true);
                // The lock screen shows the new length too.
                if (m_nowPlayingInfoUpdated)
                    setNowPlayingInfo();
            }
            // Comes after readTags(), so that the first information shown for the song already
            // carries its tags and cover.
            if (!m_nowPlayingInfoUpdated) {
                setNowPlayingInfo();
                m_nowPlayingInfoUpdated = true;
            }
            break;
        case PlayerBackend::Status::Unknown:
            break;
        }
    }
    post(progressChanged);
}

void AudioPlayer::readTags()
{
    // Set before the work, so that a failure is not repeated at every tick.
    m_tagsRead = true;
    try {
        const double duration = m_player->duration();
        const QList<PlayerTagSet> formats = m_player->metadataFormats();
        // Only the last suffix is cut off: "a.b.mp3" gives "a.b".
        const QString fallbackTitle = QFileInfo(m_contentURL.fileName()).completeBaseName();
        // A later format overwrites an earlier one, key by key.
        m_metadata->update([&](MediaMetadataFields &fields) {
            fields.duration = duration;
            for (const PlayerTagSet &tags : formats) {
                if (!tags.title.isEmpty())
                    fields.title = tags.title;
                if (!tags.artist.isEmpty())
                    fields.artist = tags.artist;
                if (!tags.album.isEmpty())
                    fields.album = tags.album;
                if (!tags.id3Year.isEmpty())
                    fields.year = tags.id3Year;
                // A release date only fills an empty year, so it never replaces one from the
                // record or an earlier format, while the id3Year of a later format still replaces
                // it.
                if (fields.year.isEmpty() && !tags.releaseDate.isEmpty())
                    fields.year = tags.releaseDate;
            }
            if (fields.title.isEmpty())
                fields.title = fallbackTitle;
            fields.updated = true;
        });
        // The last format with a readable picture wins, and a ready image goes before raw data.
        // The cover is kept in memory even if the thumbnail cannot be written.
        for (const PlayerTagSet &tags : formats) {
            QImage image = tags.artworkImage;
            if (image.isNull() && !tags.artworkData.isEmpty())
                image = QImage::fromData(tags.artworkData);
            if (!image.isNull()) {
                writePng(image, thumbnailPath(m_contentURL));
                m_albumCover = image;
            }
        }
        m_library->saveMetadata(m_contentURL, true);
        m_canPlay = true;
        changeState();
        post(metaDataUpdated);
    } catch (const std::exception &error) {
        // The song plays on without tags.
        qCWarning(lcMedia) << "Cannot read the tags of" << loggableUrl(m_contentURL) << ':' << error.what();
    } catch (...) {
        qCWarning(lcMedia) << "Cannot read the tags of" << loggableUrl(m_contentURL);
    }
}

// Without a thumbnail the cover stays empty, as startSong() left it.
void AudioPlayer::loadCoverFromThumbnail()
{
    if (const std::optional<Image> image = Setting::sharedInstance()->getMediaThumbnail(m_contentURL))
        m_albumCover = image->bitmap;
}

void AudioPlayer::setNowPlayingInfo()
{
    const MediaMetadataFields fields = m_metadata ? m_metadata->fields() : MediaMetadataFields();
    NowPlayingInfo info;
    info.valid = true;
    info.artist = fields.artist;
    info.title = fields.title;
    info.albumTitle = fields.album;
    info.playbackDuration = fields.duration;
    if (!m_albumCover.isNull()) {
        info.artwork = m_albumCover;
        const QString path = thumbnailPath(m_contentURL);
        // The image itself is passed on in either case; the file URL is added only when the
        // thumbnail exists on disk.
        if (!path.isEmpty() && QFileInfo::exists(path))
            info.artworkUrl = QUrl::fromLocalFile(path);
    }
    info.playbackRate = 1.0;
    info.elapsedPlaybackTime = currentTime();
    m_nowPlayingInfo = info;
    emit nowPlayingInfoChanged();
}

void AudioPlayer::clearNowPlayingInfo()
{
    m_nowPlayingInfo = NowPlayingInfo();
    emit nowPlayingInfoChanged();
}

void AudioPlayer::deferForCurrentSong(std::function<void()> fn)
{
    // The report comes from the item the player holds, which is still the song left behind while
    // the next one waits for the media worker: taken as the current song's, its end would stop or
    // move away from the start that waits. A report for a song the listener has left is dropped.
    const quint64 generation = m_itemGeneration;
    // Queued, so fn runs after the backend's callback or the timer tick has returned and may
    // change the source freely. Qt drops the call if the player is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            // If song 4 reports its end and the listener skips before this runs, the current
            // number is 5 and the report is dropped. Two reports from one song likewise move the
            // list on only once when the first has started another song.
            if (generation == m_songGeneration)
                fn();
        },
        Qt::QueuedConnection);
}

// Gives the URL to load and, for an item on the current reader only, the authorization from the
// credential cache. Local files pass unchanged.
AudioPlayer::StreamRequest AudioPlayer::streamRequest(const QUrl &itemUrl)
{
    if (itemUrl.isLocalFile())
        return {itemUrl, {}};
    StreamRequest request {Setting::getWebDAVURL(itemUrl), {}};
    if (itemUrl.scheme().compare(QLatin1String("webdav"), Qt::CaseInsensitive) != 0)
        return request;
    const ServerItemPtr server = Setting::sharedInstance()->serverItem();
    if (!server)
        return request;
    // host() is empty when the setting does not parse as a URL with a host part; the ip and then
    // the name stand in for it.
    QString readerHost = QUrl(server->host).host();
    if (readerHost.isEmpty())
        readerHost = server->ip.isEmpty() ? server->name : server->ip;
    // The credential must not go to a host other than the reader's. The empty check is needed
    // because two empty hosts would compare as equal.
    if (readerHost.isEmpty() || request.url.host().compare(readerHost, Qt::CaseInsensitive) != 0)
        return request;
    // With nothing cached the request goes out without authorization.
    if (const auto credential = CredentialCache::lookup(CredentialCache::hostKey(request.url)))
        request.authorization = CredentialCache::authorizationValue(*credential);
    return request;
}
