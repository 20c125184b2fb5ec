#pragma once

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QCollator>
#include <QHash>
#include <QString>
#include <memory>

// The music library's orders: by song, by artist then song, by album then song. A song's name is
// its title, or its file name when the title is empty; every text compares case-insensitively in
// the user's locale, and a missing text as the empty one (so it sorts first).
namespace MusicSort {

enum Type { BySong = 0, ByArtist = 1, ByAlbum = 2 };

// The name a song is listed and sorted by.
QString displayName(const MediaMetadataFields &fields);
// The collator of the user's locale, case-insensitive.
QCollator defaultCollator();
// Sorts `songs` in place (equal songs keep no guaranteed order). Each record is read once.
void sort(MediaMetadataList &songs, int type, const QCollator &collator = defaultCollator());

// The same orders for a screen that sorts one library again and again: the collation keys of each
// song are kept with the texts they were made from, so a re-sort makes keys only for texts that
// changed or were never needed before.
class Sorter
{
public:
    explicit Sorter(const QCollator &collator = defaultCollator());
    void sort(MediaMetadataList &songs, int type);
    // Drops the keys of songs not in `songs`.
    void retainOnly(const MediaMetadataList &songs);

private:
    // A key and the text it was made from (null until first needed).
    struct Key
    {
        QString text;
        std::shared_ptr<const QCollatorSortKey> key;
    };
    struct Keys
    {
        MediaMetadataPtr song; // kept alive, so its address stays its own
        Key name, artist, album;
    };
    const QCollatorSortKey &keyFor(Key &slot, const QString &text);

    QCollator m_collator;
    QCollatorSortKey m_noGroup;
    QHash<const MediaMetadata *, Keys> m_keys;
};

// The library's rows: 44 points high, the whole width W in one column, two above 600, three above
// 1000 (each floor(W / n) wide), nothing between them.
MediaGrid::GridGeometry rowGeometry(double width);

} // namespace MusicSort
