#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <atomic>

// What FFmpeg tells about one song or video.
struct MediaExtraction
{
    bool opened = false; // the source could be opened and its streams read
    bool cancelled = false; // cut short by Options::cancel: the fields may be partial
    double duration = 0.0; // seconds
    bool hasVideo = false;
    int width = 0; // of the last video track
    int height = 0;
    QString title;
    QString artist;
    QString album;
    QString year;
    // The attached picture as the file stores it (JPEG, PNG, ...), empty when there is none. It is
    // decoded only by whoever shows or writes it: reading tags should not pay for a picture.
    QByteArray artworkData;
    QImage frame; // the grabbed video frame, null when none came

    // The attached picture decoded; null when there is none or it does not decode.
    QImage artwork() const { return artworkData.isEmpty() ? QImage() : QImage::fromData(artworkData); }
};

// Reads tags, duration, the last video track's size, the artwork and one frame through FFmpeg.
// Shared by the media library and the screens. Safe to call from several threads at once.
class MediaExtractor
{
public:
    struct Options
    {
        bool grabFrame = false; // decode the frame at duration x 59/139
        const std::atomic<bool> *cancel = nullptr; // aborts blocking network reads
    };

    // `source` is a local file URL or an http(s) request URL. The reader's cached Basic
    // credentials go along to the reader's host only.
    static MediaExtraction extract(const QUrl &source, const Options &options);
    static MediaExtraction extract(const QUrl &source) { return extract(source, Options()); }

    // The grab time of a video of `duration` time-base units: duration x 59/139, whole units.
    static qint64 frameTimestamp(qint64 duration);
    // Scaled by 360 / shorter side when that side exceeds 360 pixels.
    static QImage scaledFrame(const QImage &frame);

private:
    static MediaExtraction extractUnchecked(const QUrl &source, const Options &options);
};
