/*
 * Sorts song lists with precomputed collation keys. Sorter copies each record's fields, gets a
 * group key and a name key through its cache, sorts these pairs and writes the songs back in the
 * new order. The free sort function does the same with a temporary Sorter, so its keys are not
 * kept for the next call.
 */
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
    // "music/a.mp3" gives "a.mp3"; a path without a slash is used whole.
    const qsizetype slash = fields.path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fields.path : fields.path.mid(slash + 1);
}

QCollator defaultCollator()
{
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

namespace {

// An unknown type falls back to sorting by song.
int validType(int type)
{
    return type == ByArtist || type == ByAlbum ? type : BySong;
}

struct Ordered
{
    QCollatorSortKey group;
    QCollatorSortKey name;
    MediaMetadataPtr song;
};

void sortEntries(std::vector<Ordered> &entries, MediaMetadataList &songs)
{
    std::sort(entries.begin(), entries.end(), [](const Ordered &a, const Ordered &b) {
        const int byGroup = a.group.compare(b.group);
        if (byGroup != 0)
            return byGroup < 0;
        return a.name.compare(b.name) < 0;
    });
    // The list's own pointers were moved into the entries, so each slot is refilled here; both
    // must have the same size.
    for (qsizetype i = 0; i < songs.size(); ++i)
        songs[i] = std::move(entries[size_t(i)].song);
}

} // namespace

void sort(MediaMetadataList &songs, int type, const QCollator &collator)
{
    Sorter(collator).sort(songs, type);
}

// The key of the empty text stands in as the group when sorting by song, so the groups tie and the
// name decides.
Sorter::Sorter(const QCollator &collator) : m_collator(collator), m_noGroup(collator.sortKey(QString())) { }

const QCollatorSortKey &Sorter::keyFor(Key &slot, const QString &text)
{
    // The null check matters for empty texts: a fresh slot's text is already empty and would
    // match, though no key has been made.
    if (!slot.key || slot.text != text) {
        slot.text = text;
        slot.key = std::make_shared<const QCollatorSortKey>(m_collator.sortKey(text));
    }
    return *slot.key;
}

void Sorter::sort(MediaMetadataList &songs, int type)
{
    type = validType(type);
    // Comparing sort keys is far cheaper than collating the texts at every comparison, and a
    // record's fields are copied under its lock only once.
    std::vector<Ordered> entries;
    entries.reserve(size_t(songs.size()));
    for (MediaMetadataPtr &song : songs) {
        const MediaMetadataFields fields = song->fields();
        // This reference holds only until the next insertion into the hash, so the keys are copied
        // into the entry within the same pass.
        Keys &keys = m_keys[song.get()];
        keys.song = song;
        const QCollatorSortKey &name = keyFor(keys.name, displayName(fields));
        const QCollatorSortKey &group = type == ByArtist ? keyFor(keys.artist, fields.artist)
            : type == ByAlbum                            ? keyFor(keys.album, fields.album)
                                                         : m_noGroup;
        entries.push_back({group, name, std::move(song)});
    }
    sortEntries(entries, songs);
}

// Songs that were never sorted have no keys and are passed over.
void Sorter::retainOnly(const MediaMetadataList &songs)
{
    QHash<const MediaMetadata *, Keys> kept;
    kept.reserve(songs.size());
    for (const MediaMetadataPtr &song : songs) {
        auto it = m_keys.find(song.get());
        if (it != m_keys.end())
            kept.insert(song.get(), std::move(it.value()));
    }
    m_keys = std::move(kept);
}

MediaGrid::GridGeometry rowGeometry(double width)
{
    MediaGrid::GridGeometry geometry;
    // The limits are exclusive: a width of 1000 gives two columns of 500, and 1001 gives three of
    // 333.
    geometry.columns = width > 1000 ? 3 : width > 600 ? 2 : 1;
    geometry.cell = QSizeF(std::floor(std::max(0.0, width) / geometry.columns), 44);
    return geometry;
}

} // namespace MusicSort
