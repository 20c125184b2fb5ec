#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/MediaPlayer/PlayerBackend.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// What the music player needs of the media library: the song records and the hand-off with the
// media download worker. The default goes to MediaCenter; tests put a double in its place.
class AudioPlayerLibrary
{
public:
    virtual ~AudioPlayerLibrary() = default;
    virtual MediaMetadataPtr metadataForURL(const QUrl &itemUrl) = 0;
    virtual void saveMetadata(const QUrl &itemUrl, bool force) = 0;
    // True when the worker reads a song or video: it then calls the play hook once it is done.
    virtual bool deferPlayWhileProcessing() = 0;
    virtual void setAudioPlayerHooks(std::function<bool()> isPlaying, std::function<void()> play) = 0;
};

// The lock-screen information of the current song; `valid` is false while it is cleared.
struct NowPlayingInfo
{
    bool valid = false;
    QString artist;
    QString title;
    QString albumTitle;
    double playbackDuration = 0.0;
    QImage artwork;
    QUrl artworkUrl; // the cover's file, when it has one
    double playbackRate = 0.0;
    double elapsedPlaybackTime = 0.0;
};

// The process-wide music player: a playlist of item URLs played one at a time with repeat and
// shuffle modes. Every operation runs on the main thread.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum RepeatType { RepeatNone = 0, RepeatAll = 1, RepeatOne = 2 };

    static AudioPlayer *sharedPlayer();
    ~AudioPlayer() override;
    // Tests: what the next sharedPlayer() is built with, and dropping the current one.
    static void setFactoriesForTesting(
        PlayerBackendFactory backend, std::shared_ptr<AudioPlayerLibrary> library);
    static void resetForTesting();

    void play();
    void pause();
    void stop();
    void playOrPause();
    void nextSong(bool user);
    void prevSong(bool user);
    void seek(double seconds);
    double currentTime() const;
    void changeState();
    int songCount() const;
    // The progress tick (every 0.8 s while a song plays): failures, tags, now-playing information.
    void updateProgress();

    QList<QUrl> items() const;
    void setItems(const QList<QUrl> &items);
    int playingIndex() const { return m_playingIndex; }
    void setPlayingIndex(int index) { m_playingIndex = index; }
    int repeatType() const { return m_repeatType; }
    void setRepeatType(int type) { m_repeatType = type; }
    bool shuffleOn() const { return m_shuffleOn; }
    void setShuffleOn(bool on) { m_shuffleOn = on; }
    bool playing() const { return m_playing; }
    bool paused() const { return m_paused; }
    bool canPlay() const { return m_canPlay; }
    QUrl contentURL() const { return m_contentURL; }
    MediaMetadataPtr metadata() const { return m_metadata; }
    QImage albumCover() const { return m_albumCover; }
    int errorCount() const { return m_errorCount; }
    bool nowPlayingInfoUpdated() const { return m_nowPlayingInfoUpdated; }
    const NowPlayingInfo &nowPlayingInfo() const { return m_nowPlayingInfo; }
    // The platform player; nullptr before the first start.
    PlayerBackend *player() const { return m_player.get(); }
    bool progressTimerActive() const { return m_timer && m_timer->isActive(); }

    // The request URL of an item and the "Authorization" value for it: a reader item carries the
    // cached credentials only when it goes to the current reader's host.
    struct StreamRequest
    {
        QUrl url;
        QByteArray authorization;
    };
    static StreamRequest streamRequest(const QUrl &itemUrl);
    // The shuffle pick of the playlist rule: trunc(r x n x 1000) mod n in single precision.
    static int shuffleIndex(double r, int n);
    // Tests: the pseudo-random numbers in [0, 1) drawn by nextSong and prevSong.
    void setRandomSource(std::function<double()> source) { m_random = std::move(source); }

signals:
    // Qt-side twins of the notifications, for the session-bus service.
    void playbackStateChanged();
    void nowPlayingInfoChanged();
    // A seek was sent to the platform player, to `seconds`.
    void seeked(double seconds);

private:
    AudioPlayer(PlayerBackendFactory backend, std::shared_ptr<AudioPlayerLibrary> library);

    void startSong();
    void cancelDeferredStart();
    void startProgressTimer();
    void stopProgressTimer();
    void readTags();
    void setNowPlayingInfo();
    void clearNowPlayingInfo();
    void loadCoverFromThumbnail();
    // Runs `fn` later on the main thread if the song whose item the player holds is still the
    // current one by then.
    void deferForCurrentSong(std::function<void()> fn);
    double drawRandom();

    PlayerBackendFactory m_backendFactory;
    std::shared_ptr<AudioPlayerLibrary> m_library;
    std::unique_ptr<PlayerBackend> m_player;
    std::unique_ptr<QTimer> m_timer;
    std::function<double()> m_random;

    mutable std::mutex m_itemsMutex; // the playlist's monitor
    QList<QUrl> m_items;
    int m_playingIndex = 0;
    int m_repeatType = RepeatNone;
    bool m_shuffleOn = false;
    std::atomic<bool> m_playing {false}; // also read by the media download worker
    bool m_paused = false;
    bool m_canPlay = false;
    QUrl m_contentURL;
    MediaMetadataPtr m_metadata;
    QImage m_albumCover;
    int m_errorCount = 0;
    int m_loadingTicks = 0; // consecutive ticks with the item still unloaded
    bool m_nowPlayingInfoUpdated = false;
    bool m_tagsRead = false;
    bool m_hooksInstalled = false;
    quint64 m_songGeneration = 0; // counts the songs asked for
    quint64 m_itemGeneration = 0; // the song whose item the player holds
    NowPlayingInfo m_nowPlayingInfo;
};
