/*
 * Turns a model index into a painted cell: paint() gathers the model's roles and the thumbnail
 * into a MediaCellState and hands it to the cell painter. A thumbnail comes from the cache or, on
 * a miss, from the source within the same paint call. Cached results stay until they are
 * forgotten, evicted or the source is replaced.
 */
#include "media/ui/MediaGridDelegate.h"

#include "Shared/MediaPlayer/ImageHelpers.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridModel.h"

#include <QPainter>

namespace {
// A 320x240 image at 4 bytes a pixel costs 307200, so about 327 of them fit.
constexpr qsizetype ThumbnailCacheBytes = 96 * 1024 * 1024;
}

MediaGridDelegate::MediaGridDelegate(QObject *parent)
    : QStyledItemDelegate(parent),
      m_painter(std::make_unique<PhotoCellPainter>()),
      m_source([](const QUrl &url, const MediaMetadataPtr &) { return libraryThumbnail(url, false); }),
      m_thumbnails(ThumbnailCacheBytes)
{ }

MediaGridDelegate::~MediaGridDelegate() = default;

void MediaGridDelegate::setCellPainter(std::unique_ptr<MediaCellPainter> painter)
{
    // Null is ignored, so m_painter stays set and paint() can use it unchecked.
    if (painter)
        m_painter = std::move(painter);
}

void MediaGridDelegate::setThumbnailSource(ThumbnailSource source)
{
    m_source = std::move(source);
    // The keys are URLs alone, so images from the former source would still be found.
    m_thumbnails.clear();
}

QImage MediaGridDelegate::libraryThumbnail(const QUrl &url, bool cropped)
{
    const std::optional<Image> image = Setting::sharedInstance()->getMediaThumbnail(url);
    if (!image || image->isNull())
        return {};
    const QImage upright = uprightBitmap(cropped ? getCroppedThumbnail(*image) : *image);
    // Drawn many times while scrolling: the raster engine's own format is the fast one.
    return upright.convertToFormat(
        upright.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QImage MediaGridDelegate::thumbnail(const QUrl &url, const MediaMetadataPtr &entry) const
{
    if (const QImage *cached = m_thumbnails.object(url))
        return *cached;
    QImage image = m_source ? m_source(url, entry) : QImage();
    // A null image has size 0; a cost of 1 makes cached misses count towards the limit.
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes());
    // The cache owns the copy and deletes it at once if it costs more than the limit, so the local
    // image is returned.
    m_thumbnails.insert(url, new QImage(image), cost);
    return image;
}

void MediaGridDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    MediaCellState cell;
    cell.rect = option.rect;
    cell.entry = index.data(MediaGridModel::EntryRole).value<MediaMetadataPtr>();
    cell.url = index.data(MediaGridModel::UrlRole).toUrl();
    cell.editing = index.data(MediaGridModel::EditingRole).toBool();
    cell.checked = index.data(MediaGridModel::CheckedRole).toBool();
    cell.thumbnail = thumbnail(cell.url, cell.entry);
    m_painter->paint(*painter, cell);
}
