/*
 * Checks how the video library orders, labels, filters, selects and deletes videos, and how it
 * opens them in the player. The rule tests compare metadata records built in memory, while the
 * screen tests drive a VideoView and read the outcome from its grid model, the recording router
 * and the recording action sheet. The fixture puts one video in the documents folder, one below
 * the SD storage URL and one on a USB address that belongs to no storage. Services and the current
 * sheet presenter are shared by the whole process, so set-up and tear-down keep a fixed order.
 */
#include "media/ui/TransferBarCheck.h"
#include "support/RecordingRouter.h"
#include "support/RecordingSheetPresenter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/Setting.h"
#include "files/FileOpener.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/videos/VideoLibraryRules.h"
#include "media/ui/videos/VideoView.h"
#include "platform/ui/BarButtonItem.h"

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a record without a file on disk. A negative duration marks metadata as not read yet: -1
// gives updated = false and a duration of 0, while an explicit 0 gives updated = true and the same
// 0.
MediaMetadataPtr video(const QUrl &url, qint64 size = 0, const QDateTime &modified = {}, double duration = -1)
{
    auto record = std::make_shared<MediaMetadata>(url.path());
    record->setUrl(url);
    record->update([&](MediaMetadataFields &f) {
        f.fileSize = size;
        f.modifiedDate = modified;
        f.updated = duration >= 0;
        f.duration = std::max(0.0, duration);
    });
    return record;
}

// The path is decoded as UTF-8 because some cases use names such as "Émile.mp4". The records share
// the folder /v/, so they differ only by file name.
MediaMetadataPtr named(const char *path)
{
    return video(QUrl::fromLocalFile(QStringLiteral("/v/") + QString::fromUtf8(path)));
}

} // namespace

TEST(VideoLibraryRulesTest, OrdersByCollatedNameAndTypeSizeAndDate)
{
    // The user's collation; the test's own process may run in the C locale.
    const QLocale before;
    // The default locale belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which do not return early and skip that.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QDateTime early(QDate(2020, 1, 1), QTime(8, 0));
    const QDateTime late(QDate(2021, 1, 1), QTime(8, 0));
    // Expected is the sign of a against b: -1 puts a first, 1 puts b first, 0 is a tie. Types 256,
    // 258, 260 and 262 compare name, size, date and extension; an unknown type such as 300 ties
    // everything. The sizes 10 and 2 tell numbers from text, since as text "10" would come before
    // "2".
    const struct
    {
        MediaMetadataPtr a, b;
        int type;
        int expected;
    } cases[] = {
        // Names ignore case (a byte order would put "Beta" first) and follow the collation.
        {named("alpha.mp4"), named("Beta.mp4"), 256, -1},
        {named("Clip.MP4"), named("clip.mp4"), 256, 0},
        {named("Émile.mp4"), named("Zed.mp4"), 256, -1},
        {named("zed.mp4"), named("Émile.mp4"), 256, 1},
        // Sizes as signed numbers; equal sizes are equal.
        {video(QUrl(QStringLiteral("file:///a.mp4")), 10), video(QUrl(QStringLiteral("file:///b.mp4")), 2),
            258, 1},
        {video(QUrl(QStringLiteral("file:///a.mp4")), 7), video(QUrl(QStringLiteral("file:///b.mp4")), 7),
            258, 0},
        {video(QUrl(QStringLiteral("file:///a.mp4")), 0, early),
            video(QUrl(QStringLiteral("file:///b.mp4")), 0, late), 260, -1},
        // Types by extension, ignoring case; the name does not count.
        {named("z.m4v"), named("a.MP4"), 262, -1},
        {named("x.MOV"), named("y.mov"), 262, 0},
        {named("a.mp4"), named("b.mp4"), 300, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VideoLibraryRules::compareVideos(*c.a, *c.b, c.type), c.expected)
            << c.a->path().toStdString() << " vs " << c.b->path().toStdString() << " by " << c.type;
    EXPECT_EQ(VideoLibraryRules::sortTypeForIndex(0), 256);
    // Index 3 is the last of the four sort menu entries, so 4 is the first index out of range and
    // gives -1 instead of a type.
    EXPECT_EQ(VideoLibraryRules::sortTypeForIndex(3), 262);
    EXPECT_EQ(VideoLibraryRules::sortTypeForIndex(4), -1);
    QLocale::setDefault(before);
}

TEST(VideoLibraryRulesTest, DurationLabels)
{
    const QUrl url(QStringLiteral("file:///a.mp4"));
    EXPECT_EQ(VideoLibraryRules::durationLabel(*video(url)), QStringLiteral("--:--"))
        << "metadata not read yet";
    // Fractions are cut off, not rounded: 5.9 seconds reads 00:05.
    EXPECT_EQ(VideoLibraryRules::durationLabel(*video(url, 0, {}, 5.9)), QStringLiteral("00:05"));
    EXPECT_EQ(VideoLibraryRules::durationLabel(*video(url, 0, {}, 3599)), QStringLiteral("59:59"));
    // The hour field appears from 3600 seconds on and has no leading zero; 3599 is 59 * 60 + 59
    // and still fits minutes and seconds.
    EXPECT_EQ(VideoLibraryRules::durationLabel(*video(url, 0, {}, 3600)), QStringLiteral("1:00:00"));
    // A length of zero that was read is a real value and must not look like the "--:--" of unread
    // metadata.
    EXPECT_EQ(VideoLibraryRules::durationLabel(*video(url, 0, {}, 0)), QStringLiteral("00:00"));
}

class VideoLibraryScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The services must stand before Setting is asked for the documents path and given its SD
        // URL, as the videos below are built from both.
        m_services.emplace(m_root.path());
        ActionSheetPresenter::setCurrent(&m_sheets);
        Setting *setting = Setting::sharedInstance();
        setting->storageForType(StorageTypeSD)->url = QUrl(QStringLiteral("webdav://198.18.0.2/sdcard/"));
        const QString docs = setting->docPath;
        m_local = video(QUrl::fromLocalFile(docs + QStringLiteral("/b local.mp4")), 900);
        m_sd = video(QUrl(QStringLiteral("webdav://198.18.0.2/sdcard/a card.mp4")), 100);
        // Same host as the SD card but outside /sdcard/, so the SD storage does not claim it.
        m_usb = video(QUrl(QStringLiteral("webdav://198.18.0.2/usb1/c stick.mp4")), 50);
        m_view = std::make_unique<VideoView>();
        m_view->setViewController(&m_vc);
        m_view->resize(320, 480);
        // The library's order: by file name.
        m_view->setAllItems({m_sd, m_local, m_usb});
    }
    void TearDown() override
    {
        // The view goes first, while the presenter, the controller and the services it was set up
        // with still exist. Ending the video sessions changes Setting, so that comes before the
        // services are reset.
        m_view.reset();
        // The presenter is a member of this fixture, and the global pointer would dangle once the
        // fixture is gone.
        ActionSheetPresenter::setCurrent(nullptr);
        m_router.endVideoSessions();
        m_services.reset();
    }

    // Gives the URLs in grid order, so a comparison checks both which videos show and how they are
    // sorted.
    QList<QUrl> shown() const { return m_view->model()->urls(); }

    // Declared before the services so that it is destroyed after them.
    QTemporaryDir m_root;
    std::optional<ScopedServices> m_services;
    RecordingSheetPresenter m_sheets;
    RecordingRouter m_router;
    ViewController m_vc;
    std::unique_ptr<VideoView> m_view;
    MediaMetadataPtr m_local, m_sd, m_usb;
};

TEST_F(VideoLibraryScreenTest, FilterSortAndReloadOrder)
{
    // A video on a USB volume whose storage has no URL never shows.
    EXPECT_EQ(shown(), QList<QUrl>({m_sd->url(), m_local->url()}));
    // Filter 1 keeps the SD video and filter 2 the one in the documents folder. An empty choice
    // shows nothing; it does not mean "no filter".
    m_view->filterDone({1});
    EXPECT_EQ(shown(), QList<QUrl>({m_sd->url()}));
    m_view->filterDone({2});
    EXPECT_EQ(shown(), QList<QUrl>({m_local->url()}));
    m_view->filterDone({});
    EXPECT_TRUE(shown().isEmpty());
    m_view->filterDone({0, 1, 2});

    // "Size" from the sort menu; the next reload shows the library's order again.
    m_view->sort();
    EXPECT_EQ(m_sheets.sheet().buttonTitles,
        QStringList({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date"),
            QStringLiteral("Type")}));
    // Sizes sort upwards: the SD video has 100 bytes and the local one 900.
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Size")));
    EXPECT_EQ(m_view->sortType(), 258);
    EXPECT_EQ(shown(), QList<QUrl>({m_sd->url(), m_local->url()}));
    // The local video is passed first on purpose. Were the size order still applied, the 100 byte
    // SD video would move back to the front.
    m_view->setAllItems({m_local, m_sd, m_usb});
    EXPECT_EQ(shown(), QList<QUrl>({m_local->url(), m_sd->url()}));
}

TEST_F(VideoLibraryScreenTest, ATapOpensThePlayerWithTheShownListAndLeavesTheMusicAlone)
{
    Setting::sharedInstance()->resumeMusic = false;
    // The index counts within the shown list, where 1 is the local video; the hidden USB video
    // takes no place.
    m_view->tapped(1);
    ASSERT_EQ(m_router.count(RecordingRouter::Screen::VideoPlayer), 1);
    const RecordingRouter::Call call = m_router.last(RecordingRouter::Screen::VideoPlayer);
    EXPECT_EQ(call.urls, shown());
    EXPECT_EQ(call.index, 1);
    EXPECT_TRUE(call.subtitles.isEmpty());
    EXPECT_TRUE(Setting::sharedInstance()->playingVideo);
    EXPECT_TRUE(Setting::sharedInstance()->stopProcessingMedia);
    // playingVideo lasts as long as the session does, so ending it must clear the flag and bring
    // the count of active sessions to zero.
    m_router.endVideoSessions();
    EXPECT_FALSE(Setting::sharedInstance()->playingVideo);
    EXPECT_EQ(FileOpener::activeVideoSessions(), 0);
}

TEST_F(VideoLibraryScreenTest, EditModeSelectAllTitlesAndShareEntriesByCount)
{
    m_view->edit();
    BarButtonItem *left = m_vc.leftBarButtonItem();
    ASSERT_NE(left, nullptr);
    // The first title is spelled "Select All", but the one set after deselecting is "Select all";
    // the checks compare the exact case.
    EXPECT_EQ(left->title(), QStringLiteral("Select All"));
    m_view->selectAll();
    // Two, not three: only videos that show in the grid can be selected.
    EXPECT_EQ(m_view->model()->selectedUrls().size(), 2);
    EXPECT_EQ(left->title(), QStringLiteral("Deselect all"));
    // With everything selected, the same call clears the selection instead.
    m_view->selectAll();
    EXPECT_TRUE(m_view->model()->selectedUrls().isEmpty());
    EXPECT_EQ(left->title(), QStringLiteral("Select all"));

    m_view->tapped(1);
    EXPECT_EQ(m_router.count(RecordingRouter::Screen::VideoPlayer), 0) << "a tap in edit mode selects";
    QStringList titles;
    for (const ActionItemPtr &entry : m_view->shareMenuEntries())
        titles << entry->title;
    // These are the entries for a single selected video.
    EXPECT_EQ(titles,
        QStringList({QStringLiteral("Open in"), QStringLiteral("Email"), QStringLiteral("Camera Roll")}));

    // Seven selected: only the camera roll.
    MediaMetadataList many;
    // The paths lie in the documents folder so that the filter shows all seven. Edit mode stays on
    // across setAllItems, which is why selectAll works without another edit().
    for (int i = 0; i < 7; ++i)
        many << video(
            QUrl::fromLocalFile(Setting::sharedInstance()->docPath + QStringLiteral("/v%1.mp4").arg(i)));
    m_view->setAllItems(many);
    m_view->selectAll();
    titles.clear();
    for (const ActionItemPtr &entry : m_view->shareMenuEntries())
        titles << entry->title;
    EXPECT_EQ(titles, QStringList({QStringLiteral("Camera Roll")}));

    m_view->cancel();
    EXPECT_EQ(m_vc.leftBarButtonItem(), nullptr);
    EXPECT_FALSE(m_view->editingMode());
}

TEST_F(VideoLibraryScreenTest, AReloadRetitlesSelectAllAndADeletedVideoStaysGone)
{
    // A real file is needed because the test later checks that it has left the disk; its content
    // does not matter.
    ASSERT_TRUE(TestSupport::writeFile(m_local->url().toLocalFile(), "not really a video"));
    m_view->edit();
    m_view->selectAll();
    BarButtonItem *left = m_vc.leftBarButtonItem();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->title(), QStringLiteral("Deselect all"));
    // A reload empties the selection: the title must not go on saying everything is selected.
    m_view->reload();
    EXPECT_EQ(left->title(), QStringLiteral("Select all"));

    // The selection holds exactly this video afterwards, which also proves that the reload had
    // emptied it.
    m_view->tapped(1);
    ASSERT_EQ(m_view->model()->selectedUrls(), QList<QUrl>({m_local->url()}));
    m_view->trash();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    EXPECT_FALSE(m_view->editingMode()) << "confirming ends edit mode at once";
    // The deletion finishes later than the confirmation, so the test waits for the grid to change
    // before it looks at the disk.
    ASSERT_TRUE(TestSupport::waitUntil([this] { return shown() == QList<QUrl>({m_sd->url()}); }));
    EXPECT_FALSE(QFileInfo::exists(m_local->url().toLocalFile()));
    // Until the library is read again, another filter does not bring the deleted video back.
    m_view->filterDone({1, 2});
    // Filter 2 would show the local video if it were still in the view's full list, so it must
    // have been taken out of that list and not just out of the grid.
    EXPECT_EQ(shown(), QList<QUrl>({m_sd->url()}));
}

TEST_F(VideoLibraryScreenTest, TheTransferBarShowsAboveTheToolbarWhileATransferRuns)
{
    expectTransferBarFollowsTransfers(m_view.get(), m_view->gridView(), m_view->footer());
}
