#pragma once

#include <QList>
#include <QString>

// One timed cue of a subtitle file.
struct Subtitle
{
    QString text; // lines separated by "\r\n" (SRT) or "\n" (SSA/ASS); may be empty
    double start = 0; // seconds
    double duration = 0; // seconds: end minus start

    // -1 when this cue starts earlier than `other`, otherwise 1: two cues never compare equal.
    int compare(const Subtitle &other) const { return start < other.start ? -1 : 1; }
    bool operator==(const Subtitle &) const = default;
};

using SubtitleList = QList<Subtitle>;
