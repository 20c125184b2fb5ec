#include "Shared/MediaPlayer/MusicSort.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

struct Song
{
    const char *title;
    const char *artist;
    const char *album;
    const char *file = "x.mp3";
};

MediaMetadataList records(const QList<Song> &songs)
{
    MediaMetadataList list;
    for (const Song &song : songs) {
        auto record =
            std::make_shared<MediaMetadata>(QStringLiteral("/Music/") + QString::fromUtf8(song.file));
        record->update([&](MediaMetadataFields &fields) {
            fields.title = QString::fromUtf8(song.title);
            fields.artist = QString::fromUtf8(song.artist);
            fields.album = QString::fromUtf8(song.album);
        });
        list.append(record);
    }
    return list;
}

QStringList names(const MediaMetadataList &list)
{
    QStringList out;
    for (const MediaMetadataPtr &record : list)
        out.append(MusicSort::displayName(record->fields()));
    return out;
}

QCollator english()
{
    QCollator collator {QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

TEST(MusicSortTest, OrdersBySongArtistOrAlbumWithTheLocalesRules)
{
    // Shuffled input: the file-name fallback, case, accents and missing tags all in one list.
    const QList<Song> songs = {
        {"zebra", "ABBA", "Gold"},
        {"", "", "", "Gamma.mp3"},
        {"Éclair", "abba", ""},
        {"alpha", "", "Arrival"},
        {"Beta", "Cure", "arrival"},
        {"Eagle", "Cure", "Gold"},
        {"Fox", "Björk", "Post"},
    };
    struct Case
    {
        int type;
        QStringList expected;
    };
    const Case cases[] = {
        // Accents and case do not move a song to the end, and a title-less song goes by its file.
        {MusicSort::BySong, {"alpha", "Beta", "Eagle", "Éclair", "Fox", "Gamma.mp3", "zebra"}},
        // Songs without an artist come first, by name; "ABBA" and "abba" are one artist.
        {MusicSort::ByArtist, {"alpha", "Gamma.mp3", "Éclair", "zebra", "Fox", "Beta", "Eagle"}},
        {MusicSort::ByAlbum, {"Éclair", "Gamma.mp3", "alpha", "Beta", "Eagle", "zebra", "Fox"}},
        // An unknown order sorts by song.
        {7, {"alpha", "Beta", "Eagle", "Éclair", "Fox", "Gamma.mp3", "zebra"}},
    };
    for (const Case &c : cases) {
        MediaMetadataList list = records(songs);
        MusicSort::sort(list, c.type, english());
        EXPECT_EQ(names(list), c.expected) << "order " << c.type;
    }
}

TEST(MusicSortTest, NameIsTheTitleOrTheLastPathComponent)
{
    MediaMetadataFields fields;
    fields.path = QStringLiteral("/Volumes/USB/Music/Song One.flac");
    EXPECT_EQ(MusicSort::displayName(fields), QStringLiteral("Song One.flac"));
    fields.title = QStringLiteral("Tagged");
    EXPECT_EQ(MusicSort::displayName(fields), QStringLiteral("Tagged"));
}

TEST(MusicSortTest, RowsFillOneTwoOrThreeColumns)
{
    struct Case
    {
        double width;
        int columns;
        double cellWidth;
    };
    const Case cases[] = {{320, 1, 320}, {600, 1, 600}, {601, 2, 300}, {768, 2, 384}, {1000, 2, 500},
        {1024, 3, 341}, {1366, 3, 455}};
    for (const Case &c : cases) {
        const MediaGrid::GridGeometry geometry = MusicSort::rowGeometry(c.width);
        EXPECT_EQ(geometry.columns, c.columns) << c.width;
        EXPECT_EQ(geometry.cell, QSizeF(c.cellWidth, 44)) << c.width;
        EXPECT_EQ(geometry.columnSpacing, 0);
        EXPECT_EQ(geometry.rowSpacing, 0);
    }
    // Rows sit back to back: the fourth of a two-column list starts the second row.
    EXPECT_EQ(MusicSort::rowGeometry(768).cellRect(3), QRectF(384, 44, 384, 44));
}

TEST(MusicSortTest, ASorterKeepsKeysOnlyWhileTheTextsStayTheSame)
{
    MediaMetadataList list = records({{"b", "Y", ""}, {"a", "Z", ""}, {"c", "X", ""}});
    MusicSort::Sorter sorter(english());
    sorter.sort(list, MusicSort::BySong);
    EXPECT_EQ(names(list), QStringList({"a", "b", "c"}));
    sorter.sort(list, MusicSort::ByArtist);
    EXPECT_EQ(names(list), QStringList({"c", "b", "a"}));

    // Tags read later change a song's place at the next sort.
    list.first()->update([](MediaMetadataFields &fields) {
        fields.title = QStringLiteral("zz");
        fields.artist = QStringLiteral("Zz");
    });
    sorter.sort(list, MusicSort::ByArtist);
    EXPECT_EQ(names(list), QStringList({"b", "a", "zz"}));
    sorter.sort(list, MusicSort::BySong);
    EXPECT_EQ(names(list), QStringList({"a", "b", "zz"}));
}
