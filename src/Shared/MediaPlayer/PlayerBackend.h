#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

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
    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    // Seconds; 0 while unknown.
    virtual double duration() const = 0;
    virtual Status status() const = 0;
    // The metadata formats of the current item, in the item's order. May throw.
    virtual QList<PlayerTagSet> metadataFormats() const = 0;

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
