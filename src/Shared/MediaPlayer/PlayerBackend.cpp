#include "Shared/MediaPlayer/PlayerBackend.h"

#include "Shared/MediaPlayer/MediaExtractor.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QMediaMetaData>
#include <QMediaPlayer>

namespace {

class MediaPlayerBackend final : public PlayerBackend
{
public:
    MediaPlayerBackend()
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                    m_loaded = true;
                else if (status == QMediaPlayer::InvalidMedia)
                    m_failed = true;
                else if (status == QMediaPlayer::EndOfMedia)
                    notifyEndOfItem();
            });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
            [this](QMediaPlayer::Error error, const QString &) {
                if (error != QMediaPlayer::NoError)
                    m_failed = true;
            });
    }

    void setSource(const QUrl &url) override
    {
        m_loaded = false;
        m_failed = false;
        // Setting the same URL again would be a no-op: a replayed song needs a fresh item.
        if (m_player.source() == url)
            m_player.setSource(QUrl());
        m_player.setSource(url);
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void seek(double seconds) override { m_player.setPosition(qint64(seconds) * 1000); }
    double currentTime() const override { return m_player.position() / 1000.0; }
    double duration() const override { return m_player.duration() / 1000.0; }

    Status status() const override
    {
        if (m_failed)
            return Status::Failed;
        // Like the platform's item status, "ready" sticks once the item has loaded.
        return m_loaded ? Status::ReadyToPlay : Status::Unknown;
    }

    QList<PlayerTagSet> metadataFormats() const override
    {
        const QMediaMetaData data = m_player.metaData();
        PlayerTagSet tags;
        tags.title = data.stringValue(QMediaMetaData::Title);
        tags.artist = data.stringValue(QMediaMetaData::ContributingArtist);
        if (tags.artist.isEmpty())
            tags.artist = data.stringValue(QMediaMetaData::AlbumArtist);
        tags.album = data.stringValue(QMediaMetaData::AlbumTitle);
        // The backend folds the year and release-date keys into one date.
        const QDateTime date = data.value(QMediaMetaData::Date).toDateTime();
        if (date.isValid())
            tags.releaseDate = QString::number(date.date().year());
        tags.artworkImage = data.value(QMediaMetaData::CoverArtImage).value<QImage>();
        if (tags.artworkImage.isNull())
            tags.artworkImage = data.value(QMediaMetaData::ThumbnailImage).value<QImage>();
        QList<PlayerTagSet> formats {tags};
        // The backend drops a bare ID3 year; a local file is read again with FFmpeg, which keeps it
        // (a stream is not: that read would block the main thread on the network).
        if (m_player.source().isLocalFile()) {
            const MediaExtraction extraction = MediaExtractor::extract(m_player.source());
            if (extraction.opened) {
                PlayerTagSet ffmpeg;
                ffmpeg.title = extraction.title;
                ffmpeg.artist = extraction.artist;
                ffmpeg.album = extraction.album;
                ffmpeg.id3Year = extraction.year;
                ffmpeg.artworkImage = extraction.artwork;
                formats.append(ffmpeg);
            }
        }
        return formats;
    }

private:
    // The output outlives the player that plays into it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    bool m_loaded = false;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<PlayerBackend> createMediaPlayerBackend()
{
    return std::make_unique<MediaPlayerBackend>();
}
