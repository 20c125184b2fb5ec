#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/FileItem.h"
#include "files/ui/cells/FileCellGeometry.h"
#include "platform/Image.h"

#include <QCache>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class QAbstractItemView;
class QListView;
class QVariantAnimation;

// The item roles the file cells read from a model.
namespace FileCellRole {
enum : int {
    FileItem = Qt::UserRole + 100, // FileItemPtr
    Metadata, // MediaMetadataPtr, or nothing for folders and non-media
    Checked, // bool
    Icon, // QImage put in place of the file's icon (the home screen's storage icons)
};

// A file model's answer for `role` of `item`: the name, the entry, the media record (looked up at
// `url()`, asked only for media files) and the check mark.
QVariant data(const FileItemPtr &item, int role, const std::function<QUrl()> &url, bool checked);
} // namespace FileCellRole

// One file as a grid tile or a list row: what it shows and how it is drawn.
class FileCVC
{
public:
    static QSize defaultItemSize() { return FileCellGeometry::DefaultItemSize.toSize(); }
    static QFont nameFont(bool iconMode);
    static QFont subtitleFont();
    static QColor checkedBackground() { return QColor(236, 244, 255); }

    // Tile (true) or row (false); a cell starts as a tile.
    void setIconMode(bool iconMode) { m_iconMode = iconMode; }
    bool iconMode() const { return m_iconMode; }
    void setEditing(bool editing) { m_editProgress = editing ? 1 : 0; }
    bool editing() const { return m_editProgress >= 1; }
    // Part way into selection mode (0 = out, 1 = in), while the change is animated.
    void setEditingProgress(qreal progress) { m_editProgress = progress; }
    void setChecked(bool checked) { m_checked = checked; }
    bool checked() const { return m_checked; }

    // Fills the name, subtitle and image; the thumbnail is read from the media cache.
    void setFileItem(const FileItemPtr &item, const MediaMetadataPtr &metadata);
    // The same with a thumbnail already at hand (nullopt: none cached).
    void setFileItem(
        const FileItemPtr &item, const MediaMetadataPtr &metadata, const std::optional<Image> &thumbnail);
    void setIcon(const Image &icon) { m_image = icon; }

    QString name() const { return m_name; }
    QString subtitle() const { return m_subtitle; }
    Image icon() const { return m_image; }
    QString checkImageName() const
    {
        return m_checked ? QStringLiteral("file_check_on") : QStringLiteral("file_check_off");
    }

    FileCVCLayout layout(const QSizeF &bounds) const;
    void paint(QPainter *painter, const QRectF &rect) const;

    // The cached thumbnail of a media record's URL.
    static std::optional<Image> cachedThumbnail(const MediaMetadataPtr &metadata);

private:
    bool m_iconMode = true;
    bool m_checked = false;
    qreal m_editProgress = 0;
    QString m_name;
    QString m_subtitle;
    Image m_image;
};

// What the file-cell delegates share: selection mode, entered or left at once or over 0.3 s, and the
// repaint of their view while it changes.
class FileCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FileCellDelegate(QAbstractItemView *view);

    void setEditing(bool editing, bool animated = false);
    bool editing() const { return m_editing; }

protected:
    // 0 outside selection mode, 1 inside it, in between while animating.
    qreal editingProgress() const { return m_progress; }
    void updateView();

private:
    QPointer<QAbstractItemView> m_view;
    bool m_editing = false;
    qreal m_progress = 0;
    QPointer<QVariantAnimation> m_animation;
};

// Paints FileCVC cells for a list or grid view and reports taps on the row's detail button. In
// selection mode the check marks fade in and rows make room for them.
class FileCVCDelegate : public FileCellDelegate
{
    Q_OBJECT
public:
    explicit FileCVCDelegate(QAbstractItemView *view);
    ~FileCVCDelegate() override;

    // Makes `view` a wrapping grid of file cells (white, no selection, a vertical scroll bar always
    // shown) drawn by a new delegate, which it answers.
    static FileCVCDelegate *installOn(QListView *view);
    // Lays the cells of `view` out for its current width: tiles in grid mode, else rows.
    void updateItemSize(QListView *view, bool gridMode);
    // True, once, when the click the view is now reporting hit a row's detail button. The view reports
    // such a click as a click on the row as well, which must not also open the row.
    bool takeAccessoryClick() { return std::exchange(m_accessoryClick, false); }

    void setIconMode(bool iconMode);
    bool iconMode() const { return m_iconMode; }
    // Row size when the view does not set one.
    void setRowSize(const QSize &size) { m_rowSize = size; }

    // The cell for `index` as it would be drawn.
    FileCVC cellForIndex(const QModelIndex &index) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // The detail button of a row was tapped.
    void accessoryTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    bool m_iconMode = true;
    bool m_accessoryClick = false;
    QSize m_rowSize {320, 44};
    // Thumbnails by item URL; an entry is dropped when the media cache announces a new one.
    mutable QCache<QString, std::optional<Image>> m_thumbnails {400};
};
