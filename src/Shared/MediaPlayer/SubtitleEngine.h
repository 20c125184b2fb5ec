#pragma once

#include "Shared/MediaPlayer/Subtitle.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// Reads one SRT or SSA/ASS file at a time into a list of cues sorted by start, and answers which
// cue belongs to a playback time. One engine per process; every load replaces the list.
// Reading never happens on the main thread: the player loads in the background (or from its own
// worker) and asks for cues from any thread.
class SubtitleEngine
{
public:
    // A larger resource is refused without being read.
    static constexpr qint64 kMaxSubtitleSize = 32 * 1024 * 1024;
    // A reader URL that has not been read completely within this time is given up.
    static constexpr std::chrono::milliseconds kLoadTimeLimit {30000};

    // The single engine, created on the first call.
    static SubtitleEngine *engine();

    SubtitleEngine();
    ~SubtitleEngine();
    SubtitleEngine(const SubtitleEngine &) = delete;
    SubtitleEngine &operator=(const SubtitleEngine &) = delete;

    // Empties the list, then reads the file (a local file, a "webdav" item URL or an http(s) URL)
    // and parses it by its extension. An empty URL only empties the list. Blocks until the file is
    // read; on the main thread it reads nothing and answers false. True when cues were loaded and
    // no later load replaced them meanwhile.
    bool loadSubtitleFile(const QUrl &url);
    // The same on the engine's worker thread: the list is emptied at once, and `done` (with the
    // result) runs on `context`'s thread, unless `context` has gone or a later load started.
    void loadSubtitleFileInBackground(
        const QUrl &url, QObject *context = nullptr, std::function<void(bool loaded)> done = {});

    // The first cue with start - 0.2 <= time <= start + duration; none when there is none.
    std::optional<Subtitle> subtitleForTime(double time) const;
    bool subitleAvailable() const;
    SubtitleList subtitles() const;

    // The steps of a load, usable on their own.
    // The whole resource, or none when it cannot be read, is larger than kMaxSubtitleSize, times
    // out, or `cancelled` answers true while it is fetched.
    static std::optional<QByteArray> readSubtitleResource(
        const QUrl &url, const std::function<bool()> &cancelled = {});
    // The text by the byte-order mark or the zero-byte pattern of the first six bytes; none when
    // the data does not decode.
    static std::optional<QString> decodeSubtitleData(const QByteArray &data);
    // Decodes and parses by the lower-case extension of `fileName` ("srt", "ssa", "ass"); sorted.
    static SubtitleList parseSubtitleData(const QByteArray &data, const QString &fileName);
    static SubtitleList parseSRT(QStringView text);
    static SubtitleList parseSSA(QStringView text);
    // The text without brace blocks ("{" to the next "}"); an unclosed "{" and what follows stay.
    static QString trimFormatInSubtitle(QStringView text);
    // "H:M:S,ms" and "H:MM:SS.cc"; any other shape, or a value out of range, gives 0.
    static double secondsForSRTTime(QStringView text);
    static double secondsForSSATime(QStringView text);
    static void sortSubtitles(SubtitleList &list);
    static std::optional<Subtitle> findSubtitle(const SubtitleList &list, double time);

    // Tests: a shorter bound for reader URLs; zero restores kLoadTimeLimit.
    static void setLoadTimeLimitForTesting(std::chrono::milliseconds limit);

private:
    void stop();
    quint64 beginLoad();
    bool runLoad(const QUrl &url, quint64 generation);
    bool isCurrent(quint64 generation) const;

    mutable std::mutex m_mutex;
    SubtitleList m_subtitles; // under m_mutex
    std::atomic<quint64> m_generation {0};
    std::atomic<bool> m_stopping {false};
    QThreadPool m_worker;
};
