/*
 * Checks the image picker from its album list through an album's grid to the hand-over of the
 * picked assets. A test writes small files below a temporary library folder, opens the picker,
 * selects a row to push a grid and then reads the grid's items or taps them. Alerts and hand-overs
 * to the import chooser end in recorders, which the tests query afterwards. The files have to be
 * written before the picker is opened, as its list is built from the folder.
 */
#include "media/ui/picker/ImagePickerThumbnailVC.h"
#include "media/ui/picker/ImagePickerVC.h"
#include "media/ui/picker/ImagePickerView.h"
#include "media/ui/picker/PickerCellPainter.h"

#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "support/RecordingRouter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::writeFile;

namespace {

class ImagePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Built here and not with the fixture because it needs the temporary folder's path, and so
        // that TearDown decides when it ends.
        m_services.emplace(m_dir.path());
        m_alerts.install();
        // The folder is only named, not created: it first appears when put() writes a file into
        // it. The test without access relies on this.
        PhotoLibrary::setRootOverride(m_dir.filePath(QStringLiteral("Pictures")));
    }
    void TearDown() override
    {
        // The screens go first, while the library folder and the services they use are still set.
        // The override and the alert presenter are static settings that would otherwise carry over
        // into the next test, the latter pointing at a destroyed member.
        m_navigation.reset();
        PhotoLibrary::setRootOverride({});
        AlertPresenter::setCurrent(nullptr);
        m_services.reset();
    }

    // The path is relative to the library root, so a name with a folder in front, such as
    // Synced/beach.png, also makes an album. The content is a single letter because albums and
    // grids go by file names here.
    void put(const QString &relative)
    {
        ASSERT_TRUE(writeFile(PhotoLibrary::rootPath() + QLatin1Char('/') + relative, "x"));
    }

    // The picker is the root of a new navigation stack held by m_navigation. A second call
    // replaces that stack, so pointers from an earlier call should not be used after it.
    ImagePickerVC *openPicker()
    {
        auto *picker = new ImagePickerVC;
        m_navigation = std::make_unique<NavigationController>(picker);
        m_navigation->resize(320, 480);
        m_navigation->show();
        picker->loadViewIfNeeded();
        return picker;
    }

    // Reads the texts from the table's model, so the result does not depend on which rows are
    // scrolled into view.
    static QStringList rows(ImagePickerVC *picker)
    {
        QStringList names;
        QAbstractItemModel *model = picker->tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    // The grid the row opened.
    ImagePickerView *openRow(ImagePickerVC *picker, int row)
    {
        picker->selectRow(row);
        auto *grid = qobject_cast<ImagePickerThumbnailVC *>(m_navigation->topViewController());
        // Null when selecting the row did not bring a thumbnail grid to the top, so callers assert
        // on the result before using it.
        return grid ? grid->pickerView() : nullptr;
    }

    static QStringList names(ImagePickerView *view)
    {
        QStringList list;
        for (const PhotoAsset &asset : view->items())
            list << asset.fileName;
        return list;
    }

    QTemporaryDir m_dir;
    std::optional<ScopedServices> m_services;
    RecordingAlertPresenter m_alerts;
    RecordingRouter m_router;
    std::unique_ptr<NavigationController> m_navigation;
};

TEST_F(ImagePickerTest, ListsTheAlbumsThenVideosAndOpensTheirGrids)
{
    // IMG_2 is written before IMG_1 to show that a grid sorts by name. Files directly in the root
    // form "Camera Roll" and the subfolder becomes an album of its own name.
    for (const char *file : {"IMG_2.JPG", "IMG_1.JPG", "clip.mov", "Synced/beach.png", "Synced/party.mp4"})
        put(QLatin1String(file));
    ImagePickerVC *picker = openPicker();
    EXPECT_EQ(picker->title(), QStringLiteral("Photos Album"));
    EXPECT_EQ(rows(picker),
        (QStringList {QStringLiteral("Camera Roll"), QStringLiteral("Synced"), QStringLiteral("Videos")}));
    EXPECT_EQ(m_alerts.count(), 0);

    const struct
    {
        int row;
        QString title;
        QStringList assets;
    } grids[] = {
        {0, QStringLiteral("Camera Roll"),
            {QStringLiteral("IMG_1.JPG"), QStringLiteral("IMG_2.JPG"), QStringLiteral("clip.mov")}},
        {1, QStringLiteral("Synced"), {QStringLiteral("beach.png"), QStringLiteral("party.mp4")}},
        // The camera roll's videos only.
        {2, QStringLiteral("Videos"), {QStringLiteral("clip.mov")}},
    };
    for (const auto &grid : grids) {
        SCOPED_TRACE(grid.title.toStdString());
        ImagePickerView *view = openRow(picker, grid.row);
        ASSERT_TRUE(view);
        EXPECT_EQ(m_navigation->topViewController()->title(), grid.title);
        EXPECT_EQ(names(view), grid.assets);
        // Back to the album list, so that the next round selects its row from there and finds its
        // own grid on top.
        m_navigation->popViewController(false);
    }
}

TEST_F(ImagePickerTest, WithoutAccessOnlyVideosIsListedAfterTheMessage)
{
    ImagePickerVC *picker = openPicker(); // no library folder to read
    EXPECT_EQ(rows(picker), QStringList {QStringLiteral("Videos")});
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_TRUE(m_alerts.last().message.contains(QStringLiteral("requires Location Services to be enabled")));
    // With no albums listed, "Videos" moves up from row 2 to row 0. Its grid still opens, but
    // empty.
    ImagePickerView *view = openRow(picker, 0);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->items().isEmpty());
}

TEST_F(ImagePickerTest, PicksHandTheAssetsOverInTheOrderTapped)
{
    // Ten one-digit names sort as P0 to P9, so a row number equals the number in the file name.
    for (int i = 0; i < 10; ++i)
        put(QStringLiteral("P%1.jpg").arg(i));
    ImagePickerView *view = openRow(openPicker(), 0);
    ASSERT_TRUE(view);
    const auto dictionaryOf = [&](int row) { return view->items().at(row).urls(); };
    // Reads the latest hand-over, so it is meaningful only after one has been made.
    const auto lastPick = [&] {
        return m_router.last(RecordingRouter::Screen::PhotoImportChooser).imageUrls.toList();
    };

    // Browse mode: one tap hands over exactly that asset.
    view->tapped(4);
    EXPECT_EQ(lastPick(), QVariantList {dictionaryOf(4)});

    view->edit();
    // Fetched after edit(), since the footer's last entry is the copy button in edit mode. The
    // left bar button likewise exists only until cancel().
    BarButtonItem *copy = view->footer()->items().last();
    BarButtonItem *selectAll = m_navigation->topViewController()->leftBarButtonItem();
    ASSERT_TRUE(selectAll);
    EXPECT_EQ(selectAll->title(), QStringLiteral("Select All"));
    EXPECT_TRUE(m_navigation->topViewController()->hidesBackButton());
    EXPECT_FALSE(copy->isEnabled());
    // One hand-over was already made in browse mode, so the test compares counts to show that
    // triggering the disabled button adds none.
    const int handedOver = m_router.count(RecordingRouter::Screen::PhotoImportChooser);
    copy->trigger();
    EXPECT_EQ(m_router.count(RecordingRouter::Screen::PhotoImportChooser), handedOver);

    // An order that is neither ascending nor descending, so a hand-over sorted by row would fail
    // the comparison below.
    for (int row : {5, 2, 9})
        view->tapped(row);
    EXPECT_TRUE(copy->isEnabled());
    // The comparison is exact: the title starts as "Select All" and reads "Select all" once some
    // but not all assets are selected.
    EXPECT_EQ(selectAll->title(), QStringLiteral("Select all"));
    copy->trigger();
    EXPECT_EQ(lastPick(), (QVariantList {dictionaryOf(5), dictionaryOf(2), dictionaryOf(9)}));
    EXPECT_EQ(PhotoLibrary::assetURLOf(lastPick().first()), view->items().at(5).url);

    // With three of ten selected, the first call selects the rest and turns the title round; the
    // second clears the selection, which disables copying again.
    view->selectAll();
    EXPECT_EQ(selectAll->title(), QStringLiteral("Deselect all"));
    view->selectAll();
    EXPECT_FALSE(copy->isEnabled());

    view->cancel();
    EXPECT_FALSE(view->editingMode());
    EXPECT_FALSE(m_navigation->topViewController()->hidesBackButton());
    EXPECT_EQ(m_navigation->topViewController()->leftBarButtonItem(), nullptr);
}

TEST(PickerCellPainterTest, DurationTexts)
{
    const struct
    {
        int seconds;
        // Hours appear only from 3600 seconds on and are not padded, while minutes and seconds
        // keep two digits: 36061 is 10 hours, 1 minute and 1 second, hence 10:01:01.
        const char *text;
    } cases[] = {{0, "00:00"}, {75, "01:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
    for (const auto &c : cases)
        EXPECT_EQ(PickerCellPainter::durationText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

} // namespace
