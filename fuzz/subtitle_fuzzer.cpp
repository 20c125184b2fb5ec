// Feeds arbitrary bytes through the subtitle decoder and both parsers, then looks cues up.

#include "Shared/MediaPlayer/SubtitleEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    // The first byte picks the extension, so each parser sees the other's inputs too.
    const bool srt = size > 0 && (bytes[0] & 1);
    const SubtitleList cues =
        SubtitleEngine::parseSubtitleData(data, srt ? QStringLiteral("f.srt") : QStringLiteral("f.ass"));
    for (qsizetype i = 1; i < cues.size(); ++i) {
        if (cues[i].start < cues[i - 1].start || !std::isfinite(cues[i].start))
            std::abort();
    }
    for (const Subtitle &cue : cues) {
        const std::optional<Subtitle> found = SubtitleEngine::findSubtitle(cues, cue.start);
        // A cue with a negative duration is never shown, so only a sane one must be found.
        if (cue.duration >= 0 && !found)
            std::abort();
    }
    if (const std::optional<QString> text = SubtitleEngine::decodeSubtitleData(data)) {
        const QString stripped = SubtitleEngine::trimFormatInSubtitle(*text);
        if (stripped.size() > text->size())
            std::abort();
        SubtitleEngine::secondsForSRTTime(*text);
        SubtitleEngine::secondsForSSATime(*text);
    }
    return 0;
}
