/*
 * Checks the texts that the file info page and the share menu show for a URL. The rules are called
 * directly, with a URL and, where they matter, a directory entry and a media record that may both
 * be absent. The fixture registers one SD card in the shared settings, from which the location
 * name and the path shown to the user are derived. Rows are joined into one string, so a single
 * comparison covers their number, order and text.
 */
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/FileInfo.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QString titles(const FileInfoRules::Section &section)
{
    QStringList list;
    for (const auto &row : section.rows)
        list << row.title;
    return list.join(QLatin1Char('|'));
}

QString values(const FileInfoRules::Section &section)
{
    QStringList list;
    for (const auto &row : section.rows)
        list << row.value;
    return list.join(QLatin1Char('|'));
}

class FileInfoRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto sd = std::make_shared<StorageInfo>();
        sd->type = StorageTypeSD;
        sd->name = QStringLiteral("SD Card");
        sd->url = QUrl(QStringLiteral("webdav://198.18.0.1/sdcard/"));
        Setting::sharedInstance()->storages = {sd};
    }
    // The settings object outlives the test, so the card is removed again for the tests that
    // follow.
    void TearDown() override { Setting::sharedInstance()->storages.clear(); }
};

} // namespace

// Folders have no Type or Size row. A second section appears for the song and the mp4 clip but not
// for the avi clip, so being a video is not enough to get one.
TEST_F(FileInfoRulesTest, RowsFollowTheKindOfItem)
{
    struct Case
    {
        const char *url;
        bool withEntry;
        const char *rows;
        // Null for a folder, which has no Type row to check.
        const char *type;
        int sections;
        // Empty when no second section is expected.
        const char *mediaTitle;
    };
    const Case cases[] = {
        {"webdav://198.18.0.1/sdcard/DCIM/", true, "Name|Date Created|Date Modified|Location|Path", nullptr,
            1, ""},
        {"webdav://198.18.0.1/sdcard/a/song.mp3", true,
            "Name|Type|Size|Date Created|Date Modified|Location|Path", "MP3 Audio", 2, "Audio Info"},
        {"webdav://198.18.0.1/sdcard/notes.txt", true,
            "Name|Type|Size|Date Created|Date Modified|Location|Path", "TXT File", 1, ""},
        {"webdav://198.18.0.1/sdcard/clip.avi", true,
            "Name|Type|Size|Date Created|Date Modified|Location|Path", "AVI File", 1, ""},
        {"webdav://198.18.0.1/sdcard/clip.mp4", false,
            "Name|Type|Size|Date Created|Date Modified|Location|Path", "MP4 Video", 2, "Video Info"},
        {"webdav://198.18.0.1/sdcard/x.pdf", true, "Name|Type|Size|Date Created|Date Modified|Location|Path",
            "PDF Document", 1, ""},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        // Stays null for cases without an entry: the same rows must be there before the directory
        // entry is known.
        FileItemPtr entry;
        if (c.withEntry) {
            // For a folder the URL ends in a slash and fileName() is empty, so the entry has no
            // name. That does no harm here, as only the row titles are compared for folders.
            entry = FileItem::itemWithName(url.fileName());
            entry->isDirectory = url.path().endsWith(QLatin1Char('/'));
        }
        const auto sections = FileInfoRules::sections(url, entry, nullptr);
        ASSERT_EQ(int(sections.size()), c.sections) << c.url;
        EXPECT_EQ(titles(sections.first()).toStdString(), c.rows) << c.url;
        if (c.type) {
            // Row 1 is Type, right after Name; in a folder the same place holds Date Created.
            EXPECT_EQ(sections.first().rows.value(1).value.toStdString(), c.type) << c.url;
        }
        // value(1) gives a default section when there is only one, and its empty title matches the
        // empty text in the table.
        EXPECT_EQ(sections.value(1).title.toStdString(), c.mediaTitle) << c.url;
    }
    // No entry yet: size and dates wait; no media record: every media row waits.
    const auto photo =
        FileInfoRules::sections(QUrl(QStringLiteral("webdav://198.18.0.1/sdcard/DCIM/a.jpg")), {}, {});
    // The last two values do not wait, because they come from the URL and the registered card: its
    // name, and the folder with the card's own /sdcard prefix taken off.
    EXPECT_EQ(values(photo.first()).toStdString(),
        "a.jpg|JPG Image|Loading...|Loading...|Loading...|SD Card|/DCIM");
    ASSERT_EQ(photo.size(), 2);
    EXPECT_EQ(photo[1].title.toStdString(), "Photo Info (EXIF)");
    EXPECT_EQ(values(photo[1]).toStdString(),
        "Loading...|Loading...|Loading...|Loading...|Loading...|Loading...|Loading...");
}

TEST_F(FileInfoRulesTest, TextsOfDurationsDatesAndPaths)
{
    // Fractions are cut off, not rounded, or 59.9 would show as 01:00.
    EXPECT_EQ(FileInfoRules::durationText(59.9).toStdString(), "00:59");
    EXPECT_EQ(FileInfoRules::durationText(3600).toStdString(), "1:00:00");
    // 3725 is 3600 + 2 * 60 + 5. The hour has no leading zero, while minutes and seconds have two
    // digits.
    EXPECT_EQ(FileInfoRules::durationText(3725).toStdString(), "1:02:05");
    EXPECT_EQ(FileInfoRules::durationText(-1).toStdString(), "00:00");
    // Built in the system's time zone, so the expected text is the same wherever the test runs.
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(13, 5, 9), QTimeZone::systemTimeZone());
    // The month is padded to two digits but the day is not, and the hour runs to 24.
    EXPECT_EQ(FileInfoRules::dateText(afternoon).toStdString(), "03/4/2026 13:05:09");
    EXPECT_TRUE(FileInfoRules::dateText({}).isEmpty());
    EXPECT_EQ(
        FileInfoRules::pathText(QUrl(QStringLiteral("webdav://198.18.0.1/sdcard/a.jpg"))).toStdString(), "/");
    // For a folder too, the path is that of its parent: A/B/ on the card gives /A.
    EXPECT_EQ(
        FileInfoRules::pathText(QUrl(QStringLiteral("webdav://198.18.0.1/sdcard/A/B/"))).toStdString(), "/A");
    // This host belongs to no registered storage, so there is no path to show.
    EXPECT_TRUE(FileInfoRules::pathText(QUrl(QStringLiteral("webdav://198.18.0.2/x.jpg"))).isEmpty());
    // The last argument marks a folder, and the new URL keeps its final slash.
    EXPECT_EQ(
        FileInfoRules::renamedUrl(QUrl(QStringLiteral("webdav://h/sdcard/A/")), QStringLiteral("B"), true),
        QUrl(QStringLiteral("webdav://h/sdcard/B/")));
}

// The avi clip gets the same menu as the song, without the Camera Roll entry that the mp4 clip
// has. The photo is the only kind here with the two social entries, and it has no Copy URL.
TEST_F(FileInfoRulesTest, ShareMenuByKind)
{
    const auto titlesOf = [](const char *url) {
        QStringList list;
        for (ShareEntry entry : FileInfoRules::shareEntries(QUrl(QString::fromUtf8(url))))
            list << shareEntryTitle(entry);
        return list.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(titlesOf("webdav://h/a.jpg"), "Facebook|Twitter|Camera Roll|Open in|Email");
    EXPECT_EQ(titlesOf("webdav://h/a.mp4"), "Camera Roll|Copy URL|Play in VLC|Open in|Email");
    EXPECT_EQ(titlesOf("webdav://h/a.mp3"), "Copy URL|Play in VLC|Open in|Email");
    EXPECT_EQ(titlesOf("webdav://h/a.avi"), "Copy URL|Play in VLC|Open in|Email");
    EXPECT_EQ(titlesOf("webdav://h/a.pdf"), "Open in|Email");
}
