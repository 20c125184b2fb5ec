#include "media/ui/MediaTimeText.h"

#include <cmath>

namespace MediaTimeText {

QString durationText(qint64 seconds)
{
    const qint64 s = seconds < 0 ? 0 : seconds;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", (s % 3600) / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString timeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--");
    return durationText(qint64(seconds));
}

QString remainingText(double position, double duration)
{
    if (!std::isfinite(duration) || duration <= 0)
        return QStringLiteral("--:--");
    const double left = std::isfinite(position) ? duration - std::max(position, 0.0) : duration;
    // Rounded up, so that the two labels add up to the duration and the last second reads -00:01.
    return QLatin1Char('-') + durationText(qint64(std::ceil(std::max(left, 0.0) - 1e-6)));
}

} // namespace MediaTimeText
