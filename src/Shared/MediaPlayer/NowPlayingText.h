#pragma once

#include <QString>

// The texts and numbers the now-playing screen and the song rows show, as pure functions.
namespace NowPlayingText {

// "mm:ss" of `seconds`: minutes uncapped and no hours (100 minutes 5 seconds read "100:05").
QString playedTime(double seconds);
// "-mm:ss" of what remains of `duration`; "-00:00" while the duration is unknown (0 or less) and
// once the position has run past it.
QString remainingTime(double seconds, double duration);
// The slider's fraction: position over duration, at most 1; 0 while the duration is unknown.
double progress(double seconds, double duration);
// "artist - album" when both are there, else whichever one is, else empty.
QString artistAndAlbum(const QString &artist, const QString &album);
// The repeat cycle none -> all -> one -> none.
int nextRepeatType(int repeatType);

} // namespace NowPlayingText
