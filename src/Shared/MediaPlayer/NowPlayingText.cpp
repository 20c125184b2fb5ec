/*
 * Formats playback positions, track lengths and artist lines for display, and steps the repeat
 * mode.
 */
#include "Shared/MediaPlayer/NowPlayingText.h"

#include "Shared/MediaPlayer/AudioPlayer.h"

#include <cmath>

namespace NowPlayingText {

namespace {

QString minutesAndSeconds(double seconds)
{
    // Negative, infinite and NaN values count as 0, which also keeps the integer conversion in
    // range. Fractions are cut off: 65.9 reads "01:05".
    const qint64 whole = seconds > 0 && std::isfinite(seconds) ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString playedTime(double seconds)
{
    return minutesAndSeconds(seconds);
}

QString remainingTime(double seconds, double duration)
{
    // Written as a negated comparison so that a NaN duration is caught too.
    if (!(duration > 0))
        return QStringLiteral("-00:00");
    // Single precision, like the position the player reports against the tagged length.
    const float remaining = float(duration - seconds);
    // At 59.5 of 200 seconds, 140.5 remain and read "-02:20". A negative remainder becomes zero in
    // the helper.
    return QLatin1Char('-') + minutesAndSeconds(remaining);
}

double progress(double seconds, double duration)
{
    if (!(duration > 0) || !(seconds > 0))
        return 0.0;
    return std::min(seconds / duration, 1.0);
}

QString artistAndAlbum(const QString &artist, const QString &album)
{
    if (!artist.isEmpty() && !album.isEmpty())
        return QStringLiteral("%1 - %2").arg(artist, album);
    return artist.isEmpty() ? album : artist;
}

int nextRepeatType(int repeatType)
{
    switch (repeatType) {
    case AudioPlayer::RepeatNone:
        return AudioPlayer::RepeatAll;
    case AudioPlayer::RepeatAll:
        return AudioPlayer::RepeatOne;
    // Covers RepeatOne and unknown values.
    default:
        return AudioPlayer::RepeatNone;
    }
}

} // namespace NowPlayingText
