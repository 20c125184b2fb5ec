/*
 * Turns menu positions into sort codes, orders video entries by such a code and words their
 * durations. The comparator of sortVideos reduces the three-way result of compareVideos to "less
 * than".
 */
#include "media/ui/videos/VideoLibraryRules.h"

#include "media/ui/MediaTimeText.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace VideoLibraryRules {

namespace {

// The user's collation, ignoring case; made again when the default locale changes.
const QCollator &collator()
{
    // Kept per thread, so rebuilding it after a locale change needs no lock.
    thread_local QCollator instance;
    thread_local QLocale locale(QLocale::c());
    thread_local bool made = false;
    // The flag forces the first build even when the default locale equals the C locale that
    // `locale` starts with.
    if (!made || locale != QLocale()) {
        locale = QLocale();
        instance = QCollator(locale);
        instance.setCaseSensitivity(Qt::CaseInsensitive);
        made = true;
    }
    return instance;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

template<class T>
int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int sortTypeForIndex(int index)
{
    // Position 2 gives 256 + 4 = 260, the date; 4 gives -1.
    return index >= 0 && index <= 3 ? 256 + 2 * index : -1;
}

int compareVideos(const MediaMetadata &a, const MediaMetadata &b, int sortType)
{
    switch (sortType) {
    case 256:
        return sign(collator().compare(QFileInfo(a.path()).fileName(), QFileInfo(b.path()).fileName()));
    case 258:
        return order(a.fileSize(), b.fileSize());
    case 260:
        return order(a.fields().modifiedDate, b.fields().modifiedDate);
    case 262:
        return sign(collator().compare(QFileInfo(a.path()).suffix(), QFileInfo(b.path()).suffix()));
    default:
        return 0;
    }
}

void sortVideos(MediaMetadataList &entries, int sortType)
{
    // Stable, so equal entries keep their incoming order, and an unknown code such as -1 changes
    // nothing. The list must hold no null pointers.
    std::stable_sort(
        entries.begin(), entries.end(), [sortType](const MediaMetadataPtr &a, const MediaMetadataPtr &b) {
            return compareVideos(*a, *b, sortType) < 0;
        });
}

QString durationLabel(const MediaMetadata &entry)
{
    if (!entry.updated())
        return QStringLiteral("--:--");
    // A negative duration counts as 0, and the cast drops the fraction: 61.9 becomes 61.
    return MediaTimeText::durationText(qint64(std::max(0.0, entry.duration())));
}

} // namespace VideoLibraryRules
