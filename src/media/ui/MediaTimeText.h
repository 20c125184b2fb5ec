#pragma once

#include <QString>

// Times as the media screens write them: "MM:SS" below an hour, "H:MM:SS" from an hour on.
namespace MediaTimeText {

// Whole seconds (negative counts as 0).
QString durationText(qint64 seconds);
// A time in seconds, or "--:--" when it is not known (negative, NaN or infinite).
QString timeText(double seconds);
// The time left of `duration` after `position`, with a leading "-"; never negative, "--:--" while the
// duration is unknown (0 or less).
QString remainingText(double position, double duration);

} // namespace MediaTimeText
