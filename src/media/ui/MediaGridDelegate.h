#pragma once

#include "media/ui/MediaCellPainter.h"

#include <QCache>
#include <QImage>
#include <QStyledItemDelegate>
#include <QUrl>
#include <functional>
#include <memory>

// Paints the cells of a MediaGridView through its cell painter, with thumbnails loaded on first
// paint and kept in a bounded cache until forgotten (a newer thumbnail arrived).
class MediaGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The thumbnail of an item, or a null image when it has none yet. Called on the main thread.
    using ThumbnailSource = std::function<QImage(const QUrl &url, const MediaMetadataPtr &entry)>;

    explicit MediaGridDelegate(QObject *parent = nullptr);
    ~MediaGridDelegate() override;

    void setCellPainter(std::unique_ptr<MediaCellPainter> painter);
    const MediaCellPainter *cellPainter() const { return m_painter.get(); }
    void setThumbnailSource(ThumbnailSource source);
    void forgetThumbnail(const QUrl &url) { m_thumbnails.remove(url); }
    void forgetAllThumbnails() { m_thumbnails.clear(); }

    // The media library's thumbnail of an item, drawn upright; `cropped` takes its centred square.
    static QImage libraryThumbnail(const QUrl &url, bool cropped);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QImage thumbnail(const QUrl &url, const MediaMetadataPtr &entry) const;

    std::unique_ptr<MediaCellPainter> m_painter;
    ThumbnailSource m_source;
    // Misses are cached too (a null image), so a cell without a thumbnail costs no disk look-up.
    mutable QCache<QUrl, QImage> m_thumbnails;
};
