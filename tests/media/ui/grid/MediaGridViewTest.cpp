/*
 * Checks the media grid in layers: the model's rows and selection alone, then painting, taps and
 * the thumbnail cache of a view over 10,000 entries, and last the deletion of real files through
 * the model. Rows shift when entries are reordered or removed, so selected and deleted entries are
 * followed by URL. In the view tests a thumbnail source logs each URL it is asked for, which tells
 * a cached picture from a newly loaded one.
 */
#include "media/ui/MediaGridView.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridDelete.h"
#include "media/ui/MediaGridModel.h"

#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Names run from 0.jpg upwards, so a name's number is also its starting row. The files are not
// created, which makes these entries unfit for tests that touch the disk.
MediaMetadataList photos(int count)
{
    MediaMetadataList list;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_shared<MediaMetadata>(QStringLiteral("/p/%1.jpg").arg(i));
        record->setUrl(QUrl(QStringLiteral("file:///p/%1.jpg").arg(i)));
        list << record;
    }
    return list;
}

TEST(MediaGridModelTest, RemovesByUrlWhateverTheOrderNow)
{
    MediaGridModel model;
    MediaMetadataList list = photos(5);
    model.setEntries(list);
    model.setEditing(true);
    model.toggleRow(3);
    model.toggleRow(1);
    // Taken before `list` is reversed below, after which list[3] is 1.jpg. The URLs come in the
    // order of selection, 3 before 1, not in row order.
    const QList<QUrl> chosen = model.selectedUrls();
    EXPECT_EQ(chosen, QList<QUrl>({list[3]->url(), list[1]->url()}));

    // The grid is reordered (a sort, a reload) while the delete runs: the URLs still find their rows.
    std::reverse(list.begin(), list.end());
    model.setEntries(list);
    EXPECT_EQ(model.selectedUrls(), chosen); // still shown, still selected, in selection order
    // Reversed, the rows are 4, 3, 2, 1, 0; without 3 and 1 they are 4, 2, 0, so 0.jpg ends up in
    // row 2. The result counts the rows removed, and gone.jpg, which matches none, adds nothing.
    EXPECT_EQ(model.removeUrls(chosen + QList<QUrl> {QUrl("file:///p/gone.jpg")}), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.urlAt(0).fileName(), "4.jpg");
    EXPECT_EQ(model.urlAt(1).fileName(), "2.jpg");
    EXPECT_EQ(model.rowOfUrl(QUrl("file:///p/0.jpg")), 2);
    EXPECT_TRUE(model.selectedUrls().isEmpty());

    // The last photo goes: an empty grid with nothing selected.
    model.toggleRow(0);
    model.removeUrls(model.urls());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.selection().isEmpty());
    // A row that does not exist is refused.
    EXPECT_FALSE(model.toggleRow(0));
}

TEST(MediaGridModelTest, CheckMarksOnlyInEditMode)
{
    MediaGridModel model;
    model.setEntries(photos(3));
    // A row can be selected outside edit mode, but its check mark is reported only while editing
    // is on. Switching edit mode on keeps the selection.
    model.toggleRow(2);
    EXPECT_FALSE(model.index(2).data(MediaGridModel::CheckedRole).toBool());
    model.setEditing(true);
    EXPECT_TRUE(model.index(2).data(MediaGridModel::CheckedRole).toBool());
    // One of three is selected, and a partial selection is completed first; a full one is cleared
    // by the next call.
    model.selectAllOrNone();
    EXPECT_EQ(model.selection().count(), 3);
    model.selectAllOrNone();
    EXPECT_TRUE(model.selection().isEmpty());
}

class MediaGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setEntries(photos(10000));
        view.setGridModel(&model);
        // Returns a finished image at once, so that the view has a picture to cache after the
        // first request.
        view.gridDelegate()->setThumbnailSource([this](const QUrl &url, const MediaMetadataPtr &) {
            asked << url;
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        });
        view.setQueueVisibleOnScroll(false);
        view.resize(320, 480);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
    }

    // Declared before the view and so destroyed after it, because the view is given a pointer to
    // it.
    MediaGridModel model;
    MediaGridView view;
    QList<QUrl> asked;
};

TEST_F(MediaGridViewTest, PaintsAndLoadsOnlyWhatIsVisible)
{
    const int columns = view.gridGeometry().columns;
    ASSERT_GE(columns, 1);
    const QList<int> visible = view.visibleRows();
    ASSERT_FALSE(visible.isEmpty());
    EXPECT_EQ(visible.first(), 0);
    // A loose bound: the exact number depends on the cell size, but it has to stay far below the
    // 10,000 rows.
    EXPECT_LT(visible.size(), 40);
    view.viewport()->repaint();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_LE(asked.size(), visible.size());

    // Scrolled to the end: the last rows are visible and the first no longer are.
    asked.clear();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->repaint();
    EXPECT_EQ(view.visibleRows().last(), 9999);
    EXPECT_FALSE(view.visibleRows().contains(0));
    // The log was emptied before scrolling, so a URL from above the first visible row would mean
    // that cells passed over were loaded too.
    for (const QUrl &url : asked)
        EXPECT_GE(model.rowOfUrl(url), view.visibleRows().first());
}

TEST_F(MediaGridViewTest, TapsHitCellsAndNewThumbnailsAreReloaded)
{
    QSignalSpy taps(&view, &MediaGridView::tapped);
    // The test needs two columns, since the gap it taps later lies between cells 0 and 1 at the
    // same height.
    const QRect second = view.visualRect(model.index(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toInt(), 1);
    // A tap in the gap between two cells is no tap.
    const QRect first = view.visualRect(model.index(0));
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, QPoint((first.right() + second.left()) / 2, first.center().y()));
    EXPECT_EQ(taps.count(), 1);

    view.viewport()->repaint();
    const QUrl url = model.urlAt(0);
    // One request so far, however often the cell has been painted.
    const qsizetype before = asked.count(url);
    EXPECT_EQ(before, 1);
    view.viewport()->repaint();
    EXPECT_EQ(asked.count(url), before); // cached
    // A new thumbnail makes the cached picture stale, so the next paint asks the source exactly
    // once more.
    view.thumbnailArrived(url);
    view.viewport()->repaint();
    EXPECT_EQ(asked.count(url), before + 1);
}

} // namespace

namespace {

TEST(MediaGridDeleteTest, StopsAtTheFirstFailureAndRemovesWhatWent)
{
    // The services are declared after the folder, so they end before it is deleted.
    QTemporaryDir root;
    ScopedServices services(root.path());
    MediaMetadataList list;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        const QString path = services.documents() + QLatin1Char('/') + QLatin1String(name);
        if (QLatin1String(name) != QLatin1String("b.jpg")) { // b is already gone: its delete fails
            ASSERT_TRUE(TestSupport::writeFile(path, "x"));
        }
        auto record = std::make_shared<MediaMetadata>(path);
        record->setUrl(QUrl::fromLocalFile(path));
        list << record;
    }
    MediaGridModel model;
    model.setEntries(list);
    model.setEditing(true);
    // The selection order c, b, a is also the order of deletion: c goes, b fails and a is not
    // tried. So c alone is reported and leaves the grid, and the selection is cleared although a
    // and b stay.
    for (int row : {2, 1, 0})
        model.toggleRow(row);
    std::optional<QList<QUrl>> deleted;
    deleteSelectedEntries(&model, [&](const QList<QUrl> &urls) { deleted = urls; });
    // The result arrives later. The wait also keeps `deleted` in scope until the callback has
    // written to it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return deleted.has_value(); }));
    EXPECT_EQ(*deleted, QList<QUrl>({list[2]->url()}));
    EXPECT_FALSE(QFileInfo::exists(list[2]->url().toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(list[0]->url().toLocalFile())); // after the failure: kept
    EXPECT_EQ(model.urls(), QList<QUrl>({list[0]->url(), list[1]->url()}));
    EXPECT_TRUE(model.selection().isEmpty());

    // The last photo.
    deleted.reset();
    // Takes b out of the grid without a delete, which leaves a alone in row 0. `deleted` was
    // emptied first, or the wait below would end on the earlier result.
    model.removeUrls({list[1]->url()});
    model.toggleRow(0);
    deleteSelectedEntries(&model, [&](const QList<QUrl> &urls) { deleted = urls; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return deleted.has_value(); }));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(list[0]->url().toLocalFile()));
}

} // namespace
