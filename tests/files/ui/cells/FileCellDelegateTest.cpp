/*
 * Tests the delegates that draw file cells in real list views. Rows come from a small item model
 * whose roles hold the entry, the check state and, in some tests, an icon or media record; the
 * delegate turns an index into a cell, and the tests inspect that cell or click where its layout
 * puts a button. Clicks need a window that is exposed, so those tests show the view and wait
 * first. The last fixture adds private settings folders, because thumbnails are looked up on disk
 * through the shared settings.
 */
#include "Shared/Setting/Setting.h"
#include "files/ui/cells/FileCVC.h"
#include "files/ui/cells/FileTVC.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "platform/NotificationCenter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The tests address rows by number: 0 is the folder, 1 the song, 2 the PDF and 3 the name too long
// for one line. The parent owns the model, and the model owns the rows appended to it.
QStandardItemModel *filesModel(QObject *parent)
{
    auto *model = new QStandardItemModel(parent);
    const struct
    {
        const char *name;
        qint64 size;
        bool folder;
    } rows[] = {{"Photos", 0, true}, {"song.mp3", 3670016, false}, {"report.pdf", 20480, false},
        {"a very long file name that will not fit on one line of a tile.txt", 12, false}};
    for (const auto &r : rows) {
        FileItemPtr item = FileItem::itemWithName(QString::fromUtf8(r.name));
        item->size = r.size;
        item->isDirectory = r.folder;
        auto *row = new QStandardItem();
        row->setData(QVariant::fromValue(item), FileCellRole::FileItem);
        // Stored from the start, so that a row has a definite unchecked state before a test
        // changes it.
        row->setData(false, FileCellRole::Checked);
        model->appendRow(row);
    }
    return model;
}

class FileCellDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setModel(filesModel(&view));
        view.setItemDelegate(delegate);
        view.setUniformItemSizes(true);
        view.resize(320, 300);
    }
    QString outputPath(const QString &name) const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/") + name;
    }

    QListView view;
    // Declared after the view because it is built with the view as its parent, which also deletes
    // it.
    FileCVCDelegate *delegate = new FileCVCDelegate(&view);
};

TEST_F(FileCellDelegateTest, DetailButtonOfARowReportsItsIndex)
{
    delegate->setIconMode(false);
    delegate->setRowSize({320, 44});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy tapped(delegate, &FileCVCDelegate::accessoryTapped);
    // The view reports the click on the button as a click on the row too; a screen that opens the
    // row asks the delegate first.
    QList<bool> rowClicks;
    // The delegate remembers that the click hit the button until it is asked. The list therefore
    // receives false for a button click and true for a click that should open the row.
    QObject::connect(&view, &QListView::clicked, [&] { rowClicks << !delegate->takeAccessoryClick(); });

    const QRect second = view.visualRect(view.model()->index(1, 0));
    ASSERT_EQ(second.size(), QSize(320, 44));
    // The button is 22 wide and starts 28 before the right edge. In a row from 0 to 319 the click
    // lands at x = 302, inside 292 to 314.
    const QPoint detail(second.right() - 17, second.center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, detail);
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(rowClicks, QList<bool> {false});

    // The name area selects, and in selection mode the button is gone.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(100, second.center().y()));
    EXPECT_EQ(rowClicks, (QList<bool> {false, true}));
    delegate->setEditing(true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, detail);
    // The count stays at 1 from the first click: the same point no longer holds a button while
    // selecting.
    EXPECT_EQ(tapped.count(), 1);
}

TEST_F(FileCellDelegateTest, CheckedOnlyShowsInSelectionMode)
{
    const QModelIndex song = view.model()->index(1, 0);
    // The mark is set in the model while selection mode is off. The cell must hide it until the
    // mode changes, without the model being touched again.
    view.model()->setData(song, true, FileCellRole::Checked);
    EXPECT_FALSE(delegate->cellForIndex(song).checked());
    delegate->setEditing(true);
    const FileCVC cell = delegate->cellForIndex(song);
    EXPECT_TRUE(cell.checked());
    EXPECT_EQ(cell.checkImageName(), QStringLiteral("file_check_on"));

    // An animated change ends in the new mode.
    delegate->setEditing(false, true);
    // The mode itself switches at once; only the layout lags behind while the animation runs, so
    // that part is waited for.
    EXPECT_FALSE(delegate->editing());
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return delegate->cellForIndex(song).layout({93, 110}).checkVisible == false;
    }));
}

TEST_F(FileCellDelegateTest, IconOverrideReplacesTheFileIcon)
{
    QImage storage(50, 40, QImage::Format_ARGB32_Premultiplied);
    storage.fill(Qt::green);
    const QModelIndex folder = view.model()->index(0, 0);
    // The Icon role takes a plain QImage. It replaces the folder picture at its own 50 x 40, and
    // the tile keeps its usual size.
    view.model()->setData(folder, storage, FileCellRole::Icon);
    EXPECT_EQ(delegate->cellForIndex(folder).icon().size(), QSizeF(50, 40));
    EXPECT_EQ(delegate->sizeHint({}, folder), QSize(93, 110));
}

// Rendered for people to look at; nothing is compared.
TEST_F(FileCellDelegateTest, RendersGridAndListToFiles)
{
    view.setViewMode(QListView::IconMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.setSpacing(4);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Selection mode is on and one row is checked, so the picture shows both states of the mark.
    delegate->setEditing(true);
    view.model()->setData(view.model()->index(1, 0), true, FileCellRole::Checked);
    EXPECT_TRUE(view.grab().save(outputPath(QStringLiteral("file_cells_grid.png"))));

    view.setViewMode(QListView::ListMode);
    view.setSpacing(0);
    delegate->setIconMode(false);
    delegate->setEditing(false);
    // Rows and tiles differ in size, so the items are laid out again before the picture is taken.
    view.doItemsLayout();
    EXPECT_TRUE(view.grab().save(outputPath(QStringLiteral("file_cells_list.png"))));

    QListView table;
    // The model belongs to the fixture's view, which outlives this local table.
    table.setModel(view.model());
    auto *rows = new FileTVCDelegate(&table);
    table.setItemDelegate(rows);
    table.resize(320, 200);
    rows->setEditing(true);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_TRUE(table.grab().save(outputPath(QStringLiteral("file_table_rows.png"))));
}

// Follows one row of the table delegate through its states: the button click, the mark sliding in
// for selection mode, and the mark being dropped when the mode ends.
TEST(FileTVCDelegateTest, DetailButtonAndSelectionMark)
{
    QListView table;
    table.setModel(filesModel(&table));
    auto *rows = new FileTVCDelegate(&table);
    table.setItemDelegate(rows);
    table.resize(320, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QSignalSpy tapped(rows, &FileTVCDelegate::accessoryButtonTapped);

    const QModelIndex pdf = table.model()->index(2, 0);
    const QRect rect = table.visualRect(pdf);
    EXPECT_EQ(rect.height(), 44);
    // The layout is in the cell's own coordinates, starting at 0, so the row's top left corner is
    // added to get a point in the viewport.
    const FileTVCLayout l = rows->cellForIndex(pdf).layout(QSizeF(rect.size()));
    QTest::mouseClick(
        table.viewport(), Qt::LeftButton, {}, l.detailButton.center().toPoint() + rect.topLeft());
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.at(0).at(0).value<QModelIndex>(), pdf);

    EXPECT_EQ(l.check.x(), -30); // out of selection mode the mark is off to the left
    rows->setEditing(true);
    const FileTVCLayout editing = rows->cellForIndex(pdf).layout(QSizeF(rect.size()));
    // The 30 x 30 mark is centred in the 44 high row: (44 - 30) / 2 = 7.
    EXPECT_EQ(editing.check, QRectF(6, 7, 30, 30));
    EXPECT_GT(editing.image.x(), editing.check.right());

    // Leaving selection mode unchecks the row.
    table.model()->setData(pdf, true, FileCellRole::Checked);
    EXPECT_TRUE(rows->cellForIndex(pdf).checked());
    rows->setEditing(false);
    // This reads the cell the delegate builds, not the Checked role stored in the model.
    EXPECT_FALSE(rows->cellForIndex(pdf).checked());
}

} // namespace

namespace {

// Settings over private folders, for the thumbnail cache.
class FileCVCThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        services.emplace(root.path(), &store);
    }
    // The services were given the folder and the store, so they end before either of those members
    // does.
    void TearDown() override { services.reset(); }
    QTemporaryDir root;
    MemoryCredentialStore store;
    std::optional<ScopedServices> services;
};

// A thumbnail that the media cache writes after a cell was first drawn shows once it is announced.
TEST_F(FileCVCThumbnailTest, NewThumbnailShowsAfterTheMediaCacheAnnouncesIt)
{
    Setting *setting = Setting::sharedInstance();
    const QUrl url = QUrl::fromLocalFile(setting->docPath + QStringLiteral("/Photos/beach.jpg"));
    // The cache path is derived from the file's URL, so the record and the notification below must
    // use this same URL.
    const QString thumbnailPath = setting->getMediaThumbnailPath(url);
    ASSERT_FALSE(thumbnailPath.isEmpty());

    QListView view;
    auto *model = new QStandardItemModel(&view);
    auto *row = new QStandardItem();
    FileItemPtr item = FileItem::itemWithName(QStringLiteral("beach.jpg"));
    auto record = std::make_shared<MediaMetadata>(QStringLiteral("/Photos/beach.jpg"));
    record->setUrl(url);
    row->setData(QVariant::fromValue(item), FileCellRole::FileItem);
    row->setData(QVariant::fromValue(record), FileCellRole::Metadata);
    model->appendRow(row);
    view.setModel(model);
    auto *delegate = new FileCVCDelegate(&view);
    view.setItemDelegate(delegate);
    const QModelIndex index = model->index(0, 0);
    // Building the cell once before the file exists matters: if the delegate remembered that there
    // was no thumbnail, the check after the notification would catch it.
    EXPECT_EQ(delegate->cellForIndex(index).icon().size(), QSizeF(64, 64)); // the photo icon

    QImage thumbnail(120, 80, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    // QImage::save does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(thumbnailPath).path()));
    ASSERT_TRUE(thumbnail.save(thumbnailPath, "PNG"));
    // Posted only after the file is complete on disk, because the cell is built anew right
    // afterwards and has to find it.
    NotificationCenter::defaultCenter()->post(QStringLiteral("MediaCachedNotification"), url);
    const Image shown = delegate->cellForIndex(index).icon();
    EXPECT_EQ(shown.size(), QSizeF(72, 72)); // cropped to 80 x 80, then scaled down
    EXPECT_EQ(shown.bitmap.pixelColor(shown.bitmap.width() / 2, shown.bitmap.height() / 2), QColor(Qt::red));
}

} // namespace
