#include "media/ui/videoplayer/SubtitleTrack.h"

#include <algorithm>

void SubtitleTrack::setCues(SubtitleList cues)
{
    m_cues = std::move(cues);
    m_held.reset();
    m_longest = 0;
    for (const Subtitle &cue : std::as_const(m_cues))
        m_longest = std::max(m_longest, cue.duration);
}

void SubtitleTrack::clear()
{
    m_cues.clear();
    m_held.reset();
    m_longest = 0;
}

QString SubtitleTrack::textAt(double time)
{
    if (m_held && covers(*m_held, time))
        return m_held->text;
    m_held.reset();
    // Cues after the last one starting at or before `time` cannot cover it; of the earlier ones only
    // those within the longest duration can.
    auto it = std::upper_bound(
        m_cues.cbegin(), m_cues.cend(), time, [](double t, const Subtitle &cue) { return t < cue.start; });
    auto first = it;
    while (first != m_cues.cbegin() && std::prev(first)->start >= time - m_longest)
        --first;
    for (auto cue = first; cue != it; ++cue) {
        if (covers(*cue, time)) {
            m_held = *cue;
            return cue->text;
        }
    }
    return {};
}
