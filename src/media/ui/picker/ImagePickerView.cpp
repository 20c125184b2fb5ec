/*
 * Shows the assets of an album in a grid and hands the picked ones to the import chooser. The
 * constructor turns each asset into a model entry, then a background job fills in the video
 * durations; thumbnails are fetched when the grid first asks for them. Taps change the model's
 * selection, which pickedAssets turns back into assets and copy passes on. Model rows are used as
 * indexes into m_items, so both must keep the same order. m_editingMode decides what a tap does
 * and which footer is shown.
 */
#include "media/ui/picker/ImagePickerView.h"

#include "Shared/MediaPlayer/MediaGridRules.h"
#include "media/ui/MediaGridDelegate.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/picker/ImagePickerVC.h"
#include "media/ui/picker/PickerCellPainter.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QVBoxLayout>

namespace {

constexpr int ThumbnailSide = 160;

// Without an album, the result joins the assets of each saved-photos album in the library, in the
// order the library lists them.
QList<PhotoAsset> assetsOf(const std::optional<PhotoAlbum> &album)
{
    if (album)
        return PhotoLibrary::current()->assets(*album);
    QList<PhotoAsset> videos;
    for (const PhotoAlbum &group : PhotoLibrary::current()->albums()) {
        if (group.type == PhotoAlbumTypeSavedPhotos)
            videos << PhotoLibrary::current()->assets(group, true);
    }
    return videos;
}

} // namespace

ImagePickerView::ImagePickerView(const std::optional<PhotoAlbum> &album, ImagePickerVC *imagePicker,
    ImagePickerDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_delegate(delegate), m_imagePicker(imagePicker)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_gridView = new MediaGridView(this);
    m_gridView->setObjectName(QStringLiteral("pickerGrid"));
    m_model = new MediaGridModel(this);
    m_gridView->setGridModel(m_model);
    m_gridView->setGeometryRule([](double width) { return MediaGrid::squareGridGeometry(width, 15, 76); });
    // Library assets are no media-library items: nothing to queue for download.
    m_gridView->setQueueVisibleOnScroll(false);
    m_gridView->gridDelegate()->setCellPainter(std::make_unique<PickerCellPainter>());
    m_gridView->gridDelegate()->setThumbnailSource(
        [this](const QUrl &url, const MediaMetadataPtr &) { return thumbnail(url); });
    m_footer = new Toolbar(this);
    m_footer->setFixedHeight(Toolbar::Height);
    layout->addWidget(m_gridView, 1);
    layout->addWidget(m_footer);
    connect(m_gridView, &MediaGridView::tapped, this, &ImagePickerView::tapped);
    connect(m_model, &MediaGridModel::selectionChanged, this, &ImagePickerView::updateSelectAllButton);

    m_items = assetsOf(album);
    MediaMetadataList entries;
    QList<QPair<QUrl, MediaMetadataPtr>> videos;
    for (const PhotoAsset &asset : std::as_const(m_items)) {
        // The entry is shared between the model's list and `videos`, so a duration written to it
        // later also reaches the grid.
        auto entry = std::make_shared<MediaMetadata>(asset.path);
        entry->setUrl(asset.url);
        entries << entry;
        if (asset.isVideo)
            videos.append({asset.url, entry});
    }
    m_model->setEntries(entries);
    setFooterItems();

    // Durations come from the files themselves, off the main thread.
    QList<PhotoAsset> videoAssets;
    // The same test in the same order as the loop above, so the i-th duration belongs to the i-th
    // pair in `videos`. If items 1 and 3 are the videos, seconds[0] is for item 1 and seconds[1]
    // for item 3.
    for (const PhotoAsset &asset : std::as_const(m_items)) {
        if (asset.isVideo)
            videoAssets << asset;
    }
    // This leaves the constructor early, so setup that every album needs has to come before it.
    if (videoAssets.isEmpty())
        return;
    Background::run(
        this,
        [videoAssets] {
            QList<int> seconds;
            for (const PhotoAsset &asset : videoAssets)
                seconds << PhotoLibrary::durationSeconds(asset);
            return seconds;
        },
        [this, videos](std::optional<QList<int>> seconds) {
            if (!seconds)
                return;
            for (int i = 0; i < videos.size() && i < seconds->size(); ++i) {
                const int value = seconds->at(i);
                videos[i].second->update([value](MediaMetadataFields &fields) { fields.duration = value; });
                // The entry changed behind the model's back, so the cell has to be refreshed by
                // its URL.
                m_model->refreshUrl(videos[i].first);
            }
        });
}

ImagePickerView::~ImagePickerView() = default;

// Answers at once, with the cached image or a null one. The first request for a URL starts a
// background load, and its completion stores the image and tells the grid, which can then ask
// again and hit the cache.
QImage ImagePickerView::thumbnail(const QUrl &url)
{
    if (const auto found = m_thumbnails.constFind(url); found != m_thumbnails.constEnd())
        return *found;
    // A load is already running; repeated paints must not start another for the same URL.
    if (m_loading.contains(url))
        return {};
    const int row = m_model->rowOfUrl(url);
    if (row < 0)
        return {};
    m_loading.insert(url);
    const PhotoAsset asset = m_items.value(row);
    Background::run(
        this, [asset] { return PhotoLibrary::thumbnail(asset, QSize(ThumbnailSide, ThumbnailSide)); },
        [this, url](std::optional<QImage> image) {
            m_loading.remove(url);
            // A failed load is cached as a null image, so it is not tried again on each paint.
            m_thumbnails.insert(url, image.value_or(QImage()));
            m_gridView->thumbnailArrived(url);
        });
    return {};
}

// Builds the footer anew for the current mode, so m_editingMode must be set before the call.
void ImagePickerView::setFooterItems()
{
    QList<BarButtonItem *> items;
    if (m_editingMode) {
        items << new BarButtonItem(
                     iconNamed(QStringLiteral("tool_cancel")), [this] { cancel(); }, this)
              << BarButtonItem::flexibleSpace(this);
        m_copyItem = new BarButtonItem(
            iconNamed(QStringLiteral("tool_copy")), [this] { copy(); }, this);
        // The selection may already hold items when the button is created, so its state is read
        // here and later kept current by updateSelectAllButton.
        m_copyItem->setEnabled(!m_model->selection().isEmpty());
        items << m_copyItem;
    } else {
        items << new BarButtonItem(
                     iconNamed(QStringLiteral("tool_select")), [this] { edit(); }, this)
              << BarButtonItem::flexibleSpace(this);
        m_copyItem.clear();
    }
    // The old items are fetched before setItems replaces them and deleted only once the toolbar
    // has the new ones.
    const QList<BarButtonItem *> old = m_footer->items();
    m_footer->setItems(items);
    qDeleteAll(old);
}

void ImagePickerView::tapped(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    if (!m_editingMode) {
        // Clearing first leaves exactly the tapped asset selected, so copy hands over that one
        // alone.
        m_model->clearSelection();
        m_model->toggleRow(row);
        copy();
        return;
    }
    m_model->toggleRow(row);
}

void ImagePickerView::updateSelectAllButton()
{
    // The copy button exists only in edit mode; while browsing the pointer is null and this step
    // is skipped.
    if (m_copyItem)
        m_copyItem->setEnabled(m_editingMode && !m_model->selection().isEmpty());
    if (m_selectAllItem && m_editingMode)
        m_selectAllItem->setTitle(
            MediaGrid::selectAllTitle(int(m_model->selectedUrls().size()), int(m_items.size())));
}

void ImagePickerView::edit()
{
    // The mode is set before the selection is cleared, because a selection change runs
    // updateSelectAllButton, which reads it.
    m_editingMode = true;
    m_model->clearSelection();
    m_model->setEditing(true);
    if (m_viewController) {
        m_viewController->setHidesBackButton(true);
        m_selectAllItem = new BarButtonItem(
            MediaGrid::editStartTitle(), [this] { selectAll(); }, m_viewController);
        m_viewController->setLeftBarButtonItem(m_selectAllItem);
    }
    setFooterItems();
}

void ImagePickerView::cancel()
{
    // Leaving the mode first keeps the selection change below from retitling the select-all button
    // that is about to go.
    m_editingMode = false;
    m_model->clearSelection();
    m_model->setEditing(false);
    if (m_viewController) {
        m_viewController->setLeftBarButtonItem(nullptr);
        m_viewController->setHidesBackButton(false);
    }
    m_selectAllItem.clear();
    setFooterItems();
}

void ImagePickerView::selectAll()
{
    m_model->selectAllOrNone();
    updateSelectAllButton();
}

QVariantList ImagePickerView::pickedAssets() const
{
    QVariantList picked;
    for (const QUrl &url : m_model->selectedUrls()) {
        // A selected URL that the model no longer finds is skipped, since its row could not index
        // m_items.
        const int row = m_model->rowOfUrl(url);
        if (row >= 0)
            picked << m_items[row].urls();
    }
    return picked;
}

void ImagePickerView::copy()
{
    const QVariantList picked = pickedAssets();
    // The chooser needs a controller to appear on, and an empty selection gives it nothing to
    // import.
    if (picked.isEmpty() || !m_viewController)
        return;
    ScreenRouter::current()->showPhotoImportChooser(m_viewController, m_delegate, picked);
}
