#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/FileItem.h"
#include "files/ui/cells/FileCVC.h"
#include "platform/Image.h"

#include <QRectF>
#include <optional>

// Where a FileTVC's parts go (points, in the row's coordinates).
struct FileTVCLayout
{
    QRectF check; // the 30 x 30 selection mark (off to the left when not editing)
    QRectF image;
    QRectF text;
    QRectF detailText;
    QRectF detailButton;
};

// One file as a table row (the destination chooser's list): reads the same model roles as FileCVC.
class FileTVC
{
public:
    // Fills the text, detail text and image; the thumbnail is read from the media cache.
    void setFileItem(const FileItemPtr &item, const MediaMetadataPtr &metadataItem);
    void setFileItem(
        const FileItemPtr &item, const MediaMetadataPtr &metadataItem, const std::optional<Image> &thumbnail);
    void setChecked(bool checked) { m_checked = checked; }
    bool checked() const { return m_checked; }
    // 0 out of selection mode, 1 in it; in between while the mark slides.
    void setEditingProgress(qreal progress) { m_editProgress = progress; }
    // Clears the texts, the image and the background.
    void prepareForReuse();

    QString text() const { return m_text; }
    QString detailText() const { return m_detailText; }
    Image image() const { return m_image; }
    QString checkImageName() const
    {
        return m_checked ? QStringLiteral("file_check_on") : QStringLiteral("file_check_off");
    }

    static FileTVCLayout layout(const QSizeF &bounds, const QSizeF &imageSize, const QSizeF &detailSize,
        qreal textHeight, qreal detailHeight, bool hasDetail, qreal editProgress);
    FileTVCLayout layout(const QSizeF &bounds) const;
    void paint(QPainter *painter, const QRectF &rect, bool selected) const;

private:
    bool m_checked = false;
    qreal m_editProgress = 0;
    QString m_text;
    QString m_detailText;
    Image m_image;
};

// Paints FileTVC rows for a list or tree view and reports taps on the detail button. In selection
// mode the check mark slides in from the left.
class FileTVCDelegate : public FileCellDelegate
{
    Q_OBJECT
public:
    explicit FileTVCDelegate(QAbstractItemView *view);

    FileTVC cellForIndex(const QModelIndex &index) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // The row's detail button was tapped.
    void accessoryButtonTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
