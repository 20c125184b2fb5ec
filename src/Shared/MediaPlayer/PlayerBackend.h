#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;

// The tags of one metadata format an item offers (ID3, iTunes, ...); empty texts are absent keys.
struct PlayerTagSet
{
    QString title;
    QString artist;
    QString album;
    QString id3Year;
    QString releaseDate;
    // The first artwork: raw image bytes, or an image already decoded by the backend.
    QByteArray artworkData;
    QImage artworkImage;
};

// The platform audio player the music player drives: one item at a time, paused at its end.
// The music player owns it and calls it on the main thread only; tests put a fake in its place.
class PlayerBackend
{
public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    virtual ~PlayerBackend() = default;

    // Replaces the current item with a new one for `url`; playback starts only with play().
    // `authorization` (an "Authorization" header value, or empty) goes with the requests to the
    // URL's host and never with a redirect elsewhere.
    virtual void setSource(const QUrl &url, const QByteArray &authorization) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    // Seconds; 0 while unknown.
    virtual double duration() const = 0;
    virtual Status status() const = 0;
    // The metadata formats of the current item, in the item's order. May throw.
    virtual QList<PlayerTagSet> metadataFormats() const = 0;

    // The output the sound goes to, for the volume and route controls; nullptr when the backend
    // has none (a test's fake).
    virtual QAudioOutput *audioOutput() { return nullptr; }

    // Called on the main thread when the current item played to its end.
    void setEndOfItemHandler(std::function<void()> handler) { m_endOfItem = std::move(handler); }

protected:
    void notifyEndOfItem() const
    {
        if (m_endOfItem)
            m_endOfItem();
    }

private:
    std::function<void()> m_endOfItem;
};

using PlayerBackendFactory = std::function<std::unique_ptr<PlayerBackend>()>;

// The Qt Multimedia player (QMediaPlayer with a QAudioOutput).
std::unique_ptr<PlayerBackend> createMediaPlayerBackend();

// Serves the platform player on loopback, because it cannot set request headers: a request for a
// registered URL goes on to its host with the authorization; a redirect to another origin is
// handed back to the player, so the authorization never follows it. Lives on the main thread.
class StreamRelay : public QObject
{
    Q_OBJECT
public:
    explicit StreamRelay(QObject *parent = nullptr);
    ~StreamRelay() override;

    // A loopback URL standing for `target` (empty when the relay cannot listen).
    QUrl relayUrl(const QUrl &target, const QByteArray &authorization);
    void forget(const QUrl &relayUrl);

    struct Entry
    {
        QUrl target;
        QByteArray authorization;
    };
    // The entry of a request path "/<token>/<name>", if registered.
    std::optional<Entry> entryForPath(const QByteArray &path) const;

private:
    QTcpServer m_server;
    QHash<QByteArray, Entry> m_entries;
};
