#pragma once

#include "Shared/MediaPlayer/Subtitle.h"

#include <QString>
#include <optional>

// The cue drawn over the picture for a playback time. It is asked on every frame the player shows,
// so a cue appears with the first frame at or after its start and leaves with the first frame after
// its end; a cue that has not started yet is never shown early.
class SubtitleTrack
{
public:
    // `cues` sorted by start, as the subtitle engine gives them.
    void setCues(SubtitleList cues);
    void clear();
    bool isEmpty() const { return m_cues.isEmpty(); }

    // The held cue while start <= time <= start + duration; otherwise the earliest-starting cue that
    // covers `time` becomes the held one. Empty text when no cue covers `time`.
    QString textAt(double time);
    const std::optional<Subtitle> &current() const { return m_held; }

private:
    static bool covers(const Subtitle &cue, double time)
    {
        return cue.start <= time && time <= cue.start + cue.duration;
    }

    SubtitleList m_cues;
    double m_longest = 0; // the longest duration: how far back a covering cue can start
    std::optional<Subtitle> m_held;
};
