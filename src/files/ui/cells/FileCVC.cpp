#include "files/ui/cells/FileCVC.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/cells/FileCellContent.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"

#include <QAbstractItemView>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

namespace {

QSizeF pointSize(const Image &image)
{
    return image.isNull() ? QSizeF() : image.size();
}

void drawImage(QPainter *p, const QRectF &box, const Image &image, qreal opacity = 1)
{
    if (image.isNull() || opacity <= 0)
        return;
    const QSizeF size = pointSize(image);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
        size.width(), size.height());
    p->save();
    p->setOpacity(p->opacity() * opacity);
    p->drawImage(target, image.bitmap);
    p->restore();
}

// Two centred lines; a name that needs more loses its middle on the second line.
void drawTwoLines(QPainter *p, const QRectF &rect, const QString &text, const QFont &font)
{
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QString> lines;
    qsizetype consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        if (lines.size() == 1 && line.textStart() + line.textLength() < text.size()) {
            lines.append(fm.elidedText(text.mid(line.textStart()), Qt::ElideMiddle, rect.width()));
        } else {
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    const qreal lineHeight = fm.height();
    qreal y = rect.top() + (rect.height() - lineHeight * lines.size()) / 2;
    p->setFont(font);
    for (const QString &line : lines) {
        p->drawText(
            QRectF(rect.left(), y, rect.width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

const QColor Grey(0xac, 0xac, 0xac);

} // namespace

QVariant FileCellRole::data(const FileItemPtr &item, int role, const std::function<QUrl()> &url, bool checked)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return FileCellContent::displayName(item->name);
    case FileItem:
        return QVariant::fromValue(item);
    case Metadata:
        if (item->isDirectory || !isMediaFileType(Setting::detectFileType(item->name)))
            return {};
        return QVariant::fromValue(MediaCenter::defaultCenter()->metadataForURL(url()));
    case Checked:
        return checked;
    default:
        return {};
    }
}

QFont FileCVC::nameFont(bool iconMode)
{
    QFont font;
    font.setPixelSize(iconMode ? 10 : 14);
    return font;
}

QFont FileCVC::subtitleFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

std::optional<Image> FileCVC::cachedThumbnail(const MediaMetadataPtr &metadata)
{
    const Setting *setting = Setting::existingInstance();
    if (!metadata || !setting)
        return std::nullopt;
    return setting->getMediaThumbnail(metadata->url());
}

void FileCVC::setFileItem(const FileItemPtr &item, const MediaMetadataPtr &metadata)
{
    std::optional<Image> thumbnail;
    if (item && FileCellContent::usesThumbnail(*item))
        thumbnail = cachedThumbnail(metadata);
    setFileItem(item, metadata, thumbnail);
}

void FileCVC::setFileItem(
    const FileItemPtr &item, const MediaMetadataPtr &metadata, const std::optional<Image> &thumbnail)
{
    m_subtitle.clear();
    if (!item) {
        m_name.clear();
        m_image = Image();
        return;
    }
    m_name = FileCellContent::displayName(item->name);
    const bool row = !m_iconMode;
    const Image icon = scaledImageNamed(FileCellContent::iconName(*item, row));
    const bool thumb = FileCellContent::usesThumbnail(*item);
    m_image = FileCellContent::cellImage(icon, thumb ? thumbnail : std::nullopt,
        row ? FileCellContent::RowImageSide : FileCellContent::TileImageSide);
    if (row)
        m_subtitle = FileCellContent::subtitle(*item, metadata.get());
}

FileCVCLayout FileCVC::layout(const QSizeF &bounds) const
{
    const QSizeF check = imagePointSize(imageNamed(checkImageName()));
    if (m_iconMode)
        return FileCellGeometry::tileLayout(
            bounds, pointSize(m_image), check, QFontMetricsF(nameFont(true)).height(), m_editProgress > 0);
    const QSizeF detail = imagePointSize(imageNamed(QStringLiteral("file_detail")));
    const qreal nameHeight = QFontMetricsF(nameFont(false)).height();
    const qreal subtitleHeight = QFontMetricsF(subtitleFont()).height();
    const bool hasSubtitle = !m_subtitle.isEmpty();
    if (m_editProgress <= 0 || m_editProgress >= 1)
        return FileCellGeometry::rowLayout(
            bounds, check, detail, nameHeight, subtitleHeight, hasSubtitle, m_editProgress >= 1);
    return FileCellGeometry::interpolate(
        FileCellGeometry::rowLayout(bounds, check, detail, nameHeight, subtitleHeight, hasSubtitle, false),
        FileCellGeometry::rowLayout(bounds, check, detail, nameHeight, subtitleHeight, hasSubtitle, true),
        m_editProgress);
}

void FileCVC::paint(QPainter *p, const QRectF &rect) const
{
    p->save();
    p->setClipRect(rect);
    p->translate(rect.topLeft());
    const QSizeF bounds = rect.size();
    if (m_checked)
        p->fillRect(QRectF(QPointF(0, 0), bounds), checkedBackground());
    const FileCVCLayout l = layout(bounds);
    drawImage(p, l.icon, m_image);
    p->setPen(QColor(0x33, 0x33, 0x33));
    if (m_iconMode) {
        drawTwoLines(p, l.name, m_name, nameFont(true));
    } else {
        const QFont font = nameFont(false);
        p->setFont(font);
        p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(m_name, Qt::ElideMiddle, l.name.width()));
        if (l.subtitleVisible) {
            const QFont small = subtitleFont();
            p->setFont(small);
            p->setPen(Grey);
            p->drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(small).elidedText(m_subtitle, Qt::ElideRight, l.subtitle.width()));
        }
        if (l.detailVisible)
            drawImage(p, l.detail, scaledImageNamed(QStringLiteral("file_detail")), 1 - m_editProgress);
        if (l.separatorVisible)
            p->fillRect(l.separator, Grey);
    }
    if (l.checkVisible)
        drawImage(p, l.check, scaledImageNamed(checkImageName()), m_editProgress);
    p->restore();
}

FileCellDelegate::FileCellDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) { }

void FileCellDelegate::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    if (m_animation)
        m_animation->stop();
    const qreal target = editing ? 1 : 0;
    if (!animated) {
        m_progress = target;
        updateView();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(300);
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        updateView();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, target] {
        m_progress = target;
        updateView();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FileCellDelegate::updateView()
{
    if (m_view)
        m_view->viewport()->update();
}

FileCVCDelegate::FileCVCDelegate(QAbstractItemView *view) : FileCellDelegate(view)
{
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::MediaCached, [this](const QVariant &object) {
            m_thumbnails.remove(object.toUrl().toString());
            updateView();
        });
}

FileCVCDelegate::~FileCVCDelegate() = default;

void FileCVCDelegate::setIconMode(bool iconMode)
{
    m_iconMode = iconMode;
    updateView();
}

FileCVCDelegate *FileCVCDelegate::installOn(QListView *view)
{
    auto *delegate = new FileCVCDelegate(view);
    view->setItemDelegate(delegate);
    view->setViewMode(QListView::ListMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that comes and goes would make the wrapping list reserve room for it.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    return delegate;
}

void FileCVCDelegate::updateItemSize(QListView *view, bool gridMode)
{
    setIconMode(gridMode);
    // The list view starts a new line when an item would reach the right edge exactly, so cells are
    // laid out in one point less than the width: a full-width row would otherwise leave the first
    // line empty. (The viewport's width is current only once it has had its own resize.)
    const QSize cell = FileCellGeometry::itemSize(gridMode, qMax(0, view->viewport()->width() - 1));
    setRowSize(cell);
    view->setSpacing(0);
    // Tiles keep 8 points between them; rows touch.
    view->setGridSize(gridMode ? cell + QSize(8, 0) : cell);
    view->doItemsLayout();
}

FileCVC FileCVCDelegate::cellForIndex(const QModelIndex &index) const
{
    FileCVC cell;
    cell.setIconMode(m_iconMode);
    cell.setEditingProgress(editingProgress());
    cell.setChecked(editing() && index.data(FileCellRole::Checked).toBool());
    const auto item = index.data(FileCellRole::FileItem).value<FileItemPtr>();
    const auto metadata = index.data(FileCellRole::Metadata).value<MediaMetadataPtr>();
    std::optional<Image> thumbnail;
    if (item && metadata && FileCellContent::usesThumbnail(*item)) {
        const QString key = metadata->url().toString();
        if (const auto *cached = m_thumbnails.object(key)) {
            thumbnail = *cached;
        } else {
            thumbnail = FileCVC::cachedThumbnail(metadata);
            m_thumbnails.insert(key, new std::optional<Image>(thumbnail));
        }
    }
    cell.setFileItem(item, metadata, thumbnail);
    const QVariant icon = index.data(FileCellRole::Icon);
    if (icon.canConvert<QImage>() && !icon.value<QImage>().isNull()) {
        const QImage image = icon.value<QImage>();
        cell.setIcon(Image {image, image.devicePixelRatio(), ImageOrientation::Up});
    }
    return cell;
}

void FileCVCDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    cellForIndex(index).paint(painter, QRectF(option.rect));
    painter->restore();
}

QSize FileCVCDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return m_iconMode ? FileCVC::defaultItemSize() : m_rowSize;
}

bool FileCVCDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_accessoryClick = false;
    if (m_iconMode || editing() ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
            event->type() != QEvent::MouseButtonDblClick))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const FileCVCLayout l = cellForIndex(index).layout(QSizeF(option.rect.size()));
    // A finger-sized target around the detail button.
    const QRectF target = l.detail.adjusted(-8, -8, 6, 8).translated(option.rect.topLeft());
    if (!l.detailVisible || !target.contains(mouse->position()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        m_accessoryClick = true;
        emit accessoryTapped(index);
    }
    return true;
}
