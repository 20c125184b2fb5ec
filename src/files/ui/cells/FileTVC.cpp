/*
 * Draws one file as a table row and connects such rows to an item view. For each paint or mouse
 * event the delegate builds a short-lived FileTVC from the model's roles, so row state lives in
 * the model and in the delegate's editing progress. The row turns its item into texts and an
 * image, and a single layout function then places them for both painting and hit testing. The item
 * must be set before the checked state, because setting an item resets the row.
 */
#include "files/ui/cells/FileTVC.h"

#include "files/ui/cells/FileCVC.h"
#include "files/ui/cells/FileCellContent.h"
#include "files/ui/cells/FileCellGeometry.h"
#include "platform/ui/ImageNamed.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace {

QFont textFont()
{
    QFont font;
    font.setPixelSize(16);
    return font;
}

QFont detailFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

// Draws the image at its own size around the middle of the box, without stretching it to fit; a
// null image draws nothing.
void drawCentred(QPainter *p, const QRectF &box, const Image &image)
{
    if (image.isNull())
        return;
    const QSizeF size = image.size();
    p->drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                     size.width(), size.height()),
        image.bitmap);
}

// How far the row's content moves right to make room for the check mark.
constexpr qreal EditingIndent = 38;

} // namespace

// Looks in the thumbnail cache only for items that show one. A null item is passed on, so that the
// row is still cleared.
void FileTVC::setFileItem(const FileItemPtr &item, const MediaMetadataPtr &metadataItem)
{
    std::optional<Image> thumbnail;
    if (item && FileCellContent::usesThumbnail(*item))
        thumbnail = FileCVC::cachedThumbnail(metadataItem);
    setFileItem(item, metadataItem, thumbnail);
}

void FileTVC::setFileItem(
    const FileItemPtr &item, const MediaMetadataPtr &metadataItem, const std::optional<Image> &thumbnail)
{
    // Clearing first means a null item leaves a blank row instead of the previous file's contents.
    // It also unchecks the row.
    prepareForReuse();
    if (!item)
        return;
    m_text = FileCellContent::displayName(item->name);
    // An item without a usable name falls back to the last component of the metadata's path.
    if (m_text.isEmpty() && metadataItem)
        m_text = FileCellContent::displayName(metadataItem->path());
    const Image icon = scaledImageNamed(FileCellContent::tableIconName(*item));
    // A thumbnail handed in by the caller is ignored unless the item is of a kind that uses one.
    m_image = FileCellContent::cellImage(icon,
        FileCellContent::usesThumbnail(*item) ? thumbnail : std::nullopt, FileCellContent::RowImageSide);
    m_detailText = FileCellContent::subtitle(*item, metadataItem.get());
}

// The editing progress is kept, since it belongs to the view's mode and not to the file shown.
void FileTVC::prepareForReuse()
{
    m_text.clear();
    m_detailText.clear();
    m_image = Image();
    m_checked = false;
}

// At progress 0.5 the check is at -30 + 36 * 0.5 = -12 and the image starts at 15 + 38 * 0.5 = 34,
// so both slide together.
FileTVCLayout FileTVC::layout(const QSizeF &bounds, const QSizeF &imageSize, const QSizeF &detailSize,
    qreal textHeight, qreal detailHeight, bool hasDetail, qreal editProgress)
{
    FileTVCLayout l;
    const QRectF shown = FileCellGeometry::tableCheckRect(bounds);
    const QRectF hidden = FileCellGeometry::tableCheckHiddenRect(bounds);
    l.check = QRectF(
        hidden.x() + (shown.x() - hidden.x()) * editProgress, shown.y(), shown.width(), shown.height());
    const qreal h = bounds.height();
    const qreal indent = 15 + EditingIndent * editProgress;
    // The image box is a square of at least 33 points, so the text starts at the same x for narrow
    // or missing images.
    const qreal side = std::max<qreal>(imageSize.width(), FileCellGeometry::RowIconSide);
    l.image = QRectF(indent, (h - side) / 2, side, side);
    l.detailButton = QRectF(bounds.width() - 15 - detailSize.width(), (h - detailSize.height()) / 2,
        detailSize.width(), detailSize.height());
    const qreal x = l.image.right() + 15;
    const qreal w = std::max<qreal>(0, l.detailButton.left() - 10 - x);
    if (hasDetail) {
        // The two lines are centred as one block: in a 44-point row, heights 19 and 15 give a top
        // of 5.
        const qreal top = (h - textHeight - detailHeight) / 2;
        l.text = QRectF(x, top, w, textHeight);
        l.detailText = QRectF(x, top + textHeight, w, detailHeight);
    } else {
        l.text = QRectF(x, (h - textHeight) / 2, w, textHeight);
    }
    return l;
}

// Measures with the same fonts that paint uses; changing a font in only one place would misplace
// the text.
FileTVCLayout FileTVC::layout(const QSizeF &bounds) const
{
    return layout(bounds, m_image.isNull() ? QSizeF() : m_image.size(),
        imagePointSize(imageNamed(QStringLiteral("file_detail"))), QFontMetricsF(textFont()).height(),
        QFontMetricsF(detailFont()).height(), !m_detailText.isEmpty(), m_editProgress);
}

void FileTVC::paint(QPainter *p, const QRectF &rect, bool selected) const
{
    p->save();
    // The clip cuts off the part of the sliding check mark that is still left of the row. It is
    // set before the translation because rect is in the painter's original coordinates.
    p->setClipRect(rect);
    p->translate(rect.topLeft());
    const QRectF bounds(QPointF(0, 0), rect.size());
    // The checked background takes precedence over the selection colour, and is used only once
    // editing has begun to show.
    if (m_checked && m_editProgress > 0)
        p->fillRect(bounds, FileCVC::checkedBackground());
    else if (selected)
        p->fillRect(bounds, QColor(0x02, 0x5a, 0xbd, 60));
    const FileTVCLayout l = layout(rect.size());
    if (m_editProgress > 0)
        drawCentred(p, l.check, scaledImageNamed(checkImageName()));
    drawCentred(p, l.image, m_image);
    p->setPen(Qt::black);
    p->setFont(textFont());
    // Eliding in the middle keeps both the start of the name and its extension readable.
    p->drawText(l.text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideMiddle, l.text.width()));
    if (!m_detailText.isEmpty()) {
        p->setPen(QColor(0x80, 0x80, 0x80));
        p->setFont(detailFont());
        p->drawText(l.detailText, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(detailFont()).elidedText(m_detailText, Qt::ElideRight, l.detailText.width()));
    }
    drawCentred(p, l.detailButton, scaledImageNamed(QStringLiteral("file_detail")));
    p->fillRect(QRectF(15, bounds.height() - 1, bounds.width() - 15, 1), QColor(0xe0, 0xe0, 0xe0));
    p->restore();
}

FileTVCDelegate::FileTVCDelegate(QAbstractItemView *view) : FileCellDelegate(view) { }

FileTVC FileTVCDelegate::cellForIndex(const QModelIndex &index) const
{
    FileTVC cell;
    // This has to come before setChecked, which it would otherwise undo.
    cell.setFileItem(index.data(FileCellRole::FileItem).value<FileItemPtr>(),
        index.data(FileCellRole::Metadata).value<MediaMetadataPtr>());
    cell.setEditingProgress(editingProgress());
    // Leaving selection mode unchecks the row.
    cell.setChecked(editing() && index.data(FileCellRole::Checked).toBool());
    return cell;
}

void FileTVCDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    cellForIndex(index).paint(painter, QRectF(option.rect), option.state.testFlag(QStyle::State_Selected));
    painter->restore();
}

QSize FileTVCDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // The height matches the 44-point list row; a negative width is raised to zero.
    return QSize(std::max(option.rect.width(), 0), 44);
}

bool FileTVCDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The hit test uses the layout that painting uses. The button's place does not depend on the
    // editing progress, so it stays put during the animation.
    const FileTVCLayout l = cellForIndex(index).layout(QSizeF(option.rect.size()));
    // The touch area reaches 8 points beyond the icon on each side, and is moved into the view's
    // coordinates to match the mouse position.
    const QRectF target = l.detailButton.adjusted(-8, -8, 8, 8).translated(option.rect.topLeft());
    if (!target.contains(mouse->position()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        emit accessoryButtonTapped(index);
    // Presses and double clicks on the button count as handled too, so the base delegate does not
    // act on them.
    return true;
}
