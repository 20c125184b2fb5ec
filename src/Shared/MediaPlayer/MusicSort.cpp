#include "Shared/MediaPlayer/MusicSort.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

namespace MusicSort {

QString displayName(const MediaMetadataFields &fields)
{
    if (!fields.title.isEmpty())
        return fields.title;
    const qsizetype slash = fields.path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fields.path : fields.path.mid(slash + 1);
}

QCollator defaultCollator()
{
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void sort(MediaMetadataList &songs, int type, const QCollator &collator)
{
    if (type != BySong && type != ByArtist && type != ByAlbum)
        type = BySong;
    // Sort keys are made once per song: comparing them is far cheaper than collating the texts at
    // every comparison, and a record's fields are copied under its lock only once.
    struct Entry
    {
        QCollatorSortKey group;
        QCollatorSortKey name;
        MediaMetadataPtr song;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(songs.size()));
    for (MediaMetadataPtr &song : songs) {
        const MediaMetadataFields fields = song->fields();
        const QString group = type == ByArtist ? fields.artist : type == ByAlbum ? fields.album : QString();
        entries.push_back({collator.sortKey(group), collator.sortKey(displayName(fields)), std::move(song)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int byGroup = a.group.compare(b.group);
        if (byGroup != 0)
            return byGroup < 0;
        return a.name.compare(b.name) < 0;
    });
    for (qsizetype i = 0; i < songs.size(); ++i)
        songs[i] = std::move(entries[size_t(i)].song);
}

MediaGrid::GridGeometry rowGeometry(double width)
{
    MediaGrid::GridGeometry geometry;
    geometry.columns = width > 1000 ? 3 : width > 600 ? 2 : 1;
    geometry.cell = QSizeF(std::floor(std::max(0.0, width) / geometry.columns), 44);
    return geometry;
}

} // namespace MusicSort
