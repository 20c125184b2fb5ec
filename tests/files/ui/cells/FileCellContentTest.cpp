/*
 * Checks what a file cell shows: icon name, subtitle, name and picture. Most tests run a table of
 * cases through the static FileCellContent functions, through real FileCVC and FileTVC cells, or
 * both, so that the rules and the cells using them cannot drift apart. The helpers build an entry,
 * its media record and a plain picture in memory; no file named here is read from disk. Each case
 * carries a label that is printed when it fails.
 */
#include "files/ui/cells/FileCellContent.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/cells/FileTVC.h"

#include <gtest/gtest.h>

namespace {

FileItemPtr entry(const QString &name, qint64 size, bool folder = false)
{
    FileItemPtr item = FileItem::itemWithName(name);
    item->size = size;
    item->isDirectory = folder;
    return item;
}

// The fields are set inside update(), the record's own way of changing them. With `updated` false
// the other values are still stored, so a test can show that they are ignored until the record
// counts as read.
MediaMetadataPtr metadata(bool updated, double duration = 0, int width = 0, int height = 0)
{
    auto record = std::make_shared<MediaMetadata>(QStringLiteral("/usb1/x"));
    record->update([&](MediaMetadataFields &f) {
        f.updated = updated;
        f.duration = duration;
        f.width = width;
        f.height = height;
    });
    return record;
}

// A single flat colour lets a test recognise this picture by one pixel, even after cropping and
// scaling.
Image solid(int w, int h)
{
    Image image;
    image.bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.bitmap.fill(Qt::red);
    return image;
}

TEST(FileCellContentTest, IconsAndRowSubtitles)
{
    struct Case
    {
        const char *what;
        FileItemPtr item;
        MediaMetadataPtr meta;
        const char *tileIcon;
        const char *tableIcon;
        const char *subtitle;
    };
    // Sizes step by 1024: 3670016 / 1048576 is 3.5 MB, while 1000 stays in bytes. Durations drop
    // the fraction and show hours only when there are some: 245.7 s is 4:05, and 3725.9 s is 3600
    // + 2 * 60 + 5, so 1:02:05. A folder gets the folder icon and an empty subtitle whatever its
    // name ends in.
    const Case cases[] = {
        {"song with duration", entry("/Music/song.mp3", 3670016), metadata(true, 245.7), "file_music",
            "file_music_small", "3.5 MB, 4:05"},
        {"video over an hour", entry("clip.MP4", 1000), metadata(true, 3725.9), "file_movie",
            "file_movie_small", "1000 B, 1:02:05"},
        {"short song", entry("beep.wav", 10), metadata(true, 5), "file_music", "file_music_small",
            "10 B, 0:05"},
        {"photo dimensions", entry("photo.jpg", 2048), metadata(true, 0, 4000, 3000), "file_photo",
            "file_photo_small", "2.0 KB, 4000×3000"},
        {"media not yet read", entry("song.mp3", 3670016), metadata(false, 245.7), "file_music",
            "file_music_small", "3.5 MB"},
        {"other audio has no duration", entry("a.ogg", 10), metadata(true, 60), "file_music",
            "file_music_small", "10 B"},
        {"other video has no duration", entry("a.mkv", 10), metadata(true, 60), "file_movie",
            "file_movie_small", "10 B"},
        {"pdf without metadata", entry("doc.pdf", 2048), nullptr, "file_pdf", "file_normal_small",
            "2.0 KB, PDF"},
        {"pdf with metadata", entry("doc.pdf", 2048), metadata(true), "file_pdf", "file_normal_small",
            "2.0 KB, PDF"},
        {"word", entry("r.docx", 10), nullptr, "file_word", "file_normal_small", "10 B, Word"},
        {"excel", entry("r.xls", 10), nullptr, "file_excel", "file_normal_small", "10 B, Excel"},
        {"powerpoint", entry("r.pptx", 10), nullptr, "file_ppt", "file_normal_small", "10 B, PowerPoint"},
        {"keynote", entry("r.keys", 10), nullptr, "file_normal", "file_normal_small", "10 B, Keynotes"},
        {"web page", entry("index.html", 10), nullptr, "file_web", "file_normal_small", "10 B, Web Pages"},
        {"rich text", entry("notes.rtf", 10), nullptr, "file_normal", "file_normal_small", "10 B"},
        {"plain text", entry("notes.txt", 10), nullptr, "file_normal", "file_normal_small", "10 B"},
        {"no extension", entry("README", 0), nullptr, "file_normal", "file_normal_small", "0 B"},
        {"folder with a photo name", entry("Holiday.jpg", 0, true), nullptr, "file_folder",
            "file_folder_small", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileCellContent::iconName(*c.item, false), QString::fromUtf8(c.tileIcon)) << c.what;
        // Tiles and grid rows share one set of names, the small one made by adding a suffix. Table
        // rows have fewer icons: a PDF is file_pdf_small in a grid row but file_normal_small in
        // the table.
        EXPECT_EQ(FileCellContent::iconName(*c.item, true), QString::fromUtf8(c.tileIcon) + "_small")
            << c.what;
        EXPECT_EQ(FileCellContent::tableIconName(*c.item), QString::fromUtf8(c.tableIcon)) << c.what;
        EXPECT_EQ(FileCellContent::subtitle(*c.item, c.meta.get()), QString::fromUtf8(c.subtitle)) << c.what;

        // A tile never has a subtitle; a row shows the same text; so does a table row.
        FileCVC tile;
        tile.setFileItem(c.item, c.meta, std::nullopt);
        EXPECT_TRUE(tile.subtitle().isEmpty()) << c.what;
        FileCVC row;
        // A new FileCVC is a tile, so row mode has to be switched on explicitly.
        row.setIconMode(false);
        row.setFileItem(c.item, c.meta, std::nullopt);
        EXPECT_EQ(row.subtitle(), QString::fromUtf8(c.subtitle)) << c.what;
        FileTVC table;
        table.setFileItem(c.item, c.meta, std::nullopt);
        EXPECT_EQ(table.detailText(), QString::fromUtf8(c.subtitle)) << c.what;
    }
}

TEST(FileCellContentTest, NamesAreTheLastPathComponent)
{
    FileCVC cell;
    cell.setFileItem(entry("/Music/Live/song.mp3", 1), nullptr, std::nullopt);
    EXPECT_EQ(cell.name(), QStringLiteral("song.mp3"));
    // The slash at the end of a folder path must not yield an empty name: "/Photos/" gives
    // "Photos".
    cell.setFileItem(entry("/Photos/", 0, true), nullptr, std::nullopt);
    EXPECT_EQ(cell.name(), QStringLiteral("Photos"));

    // A table row falls back to the record's path when the entry has no name.
    FileTVC table;
    auto record = std::make_shared<MediaMetadata>(QStringLiteral("/sdcard/Videos/trip.mov"));
    table.setFileItem(entry("", 1), record, std::nullopt);
    EXPECT_EQ(table.text(), QStringLiteral("trip.mov"));
}

TEST(FileCellContentTest, ThumbnailsAreCroppedAndScaledDown)
{
    struct Case
    {
        const char *what;
        QSize thumbnail; // empty: none cached
        qreal side;
        QSizeF expected;
    };
    // The picture is cropped to a centred square or the like of its shorter edge, then shrunk to
    // `side` but never enlarged. 120 x 80 becomes 80 x 80 and then 33 x 33; 60 x 40 becomes 40 x
    // 40 and stays so, being below 72. Without a thumbnail the 64 x 64 icon comes back as it is.
    const Case cases[] = {
        {"row thumbnail 120 x 80", {120, 80}, FileCellContent::RowImageSide, {33, 33}},
        {"tile thumbnail 100 x 100", {100, 100}, FileCellContent::TileImageSide, {72, 72}},
        {"small tile thumbnail is only cropped", {60, 40}, FileCellContent::TileImageSide, {40, 40}},
        {"tall thumbnail exactly the side", {33, 90}, FileCellContent::RowImageSide, {33, 33}},
        {"no thumbnail keeps the icon", {}, FileCellContent::TileImageSide, {64, 64}},
    };
    const Image icon = solid(64, 64);
    for (const Case &c : cases) {
        std::optional<Image> thumbnail;
        // The case without a thumbnail holds a default QSize, which counts as empty, so the
        // optional stays unset.
        if (!c.thumbnail.isEmpty())
            thumbnail = solid(c.thumbnail.width(), c.thumbnail.height());
        const Image result = FileCellContent::cellImage(icon, thumbnail, c.side);
        EXPECT_EQ(result.size(), c.expected) << c.what;
    }
}

TEST(FileCellContentTest, ThumbnailOnlyForMediaFiles)
{
    const std::optional<Image> thumbnail = solid(120, 80);
    struct Case
    {
        const char *what;
        FileItemPtr item;
        bool usesThumbnail;
    };
    // The thumbnail is handed to every row here, so the entry alone decides. A folder called a.jpg
    // must not pass for a photo.
    const Case cases[] = {
        {"photo", entry("a.png", 1), true},
        {"song", entry("a.mp3", 1), true},
        {"video", entry("a.avi", 1), true},
        {"pdf", entry("a.pdf", 1), false},
        {"folder with a photo name", entry("a.jpg", 0, true), false},
    };
    for (const Case &c : cases) {
        FileCVC row;
        row.setIconMode(false);
        row.setFileItem(c.item, metadata(true), thumbnail);
        // The generated row icons are 33 points; only a thumbnail is 33 x 33 and red.
        const QImage bitmap = row.icon().bitmap;
        // Stops here on a null picture, since the pixel read below needs a real one.
        ASSERT_FALSE(bitmap.isNull()) << c.what;
        // The middle pixel is well inside the picture, away from edges that scaling could blend.
        const bool red = bitmap.pixelColor(bitmap.width() / 2, bitmap.height() / 2) == QColor(Qt::red);
        EXPECT_EQ(red, c.usesThumbnail) << c.what;
    }
}

} // namespace
