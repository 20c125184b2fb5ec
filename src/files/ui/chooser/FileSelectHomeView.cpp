/*
 * Lists the storages known to Setting and opens the tapped one as a folder level. reloadData takes
 * a snapshot of the storages and turns each into a row whose roles carry the image, detail text
 * and chevron flag; the row delegate paints from those roles alone. A tap goes back from row
 * number to snapshot entry, so rows and snapshot must be rebuilt together. Only an available
 * storage opens.
 */
#include "files/ui/chooser/FileSelectHomeView.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "files/ui/chooser/ChooserPage.h"
#include "files/ui/chooser/FileSelectExplorerVC.h"
#include "files/ui/chooser/FileSelectHomeVC.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Toolbar.h"

#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

// Holds a bool: whether the row gets a chevron.
constexpr int DisclosureRole = Qt::UserRole + 1;

// A row of the subtitle style: image, the name in 14 points, the detail under it in 12 points of
// "cccccc", a disclosure chevron when the storage can be opened.
class StorageRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height is the same for each row, which the view's uniform item sizes rely on.
        return {option.rect.width(), 44};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The painter is shared with the other rows, so the pen, font and antialiasing changed
        // below must be undone at the end.
        painter->save();
        const QRect r = option.rect;
        painter->fillRect(r, (option.state & QStyle::State_Selected) ? QColor(0xd9, 0xd9, 0xd9) : Qt::white);
        int x = r.left() + 15;
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull()) {
            // Fits the image into 30 by 30 points with its proportions kept: 60 by 40 becomes 30
            // by 20, placed 12 below the top of a 44 high row.
            const QSizeF size = imagePointSize(image).scaled(QSizeF(30, 30), Qt::KeepAspectRatio);
            const QRectF target(x, r.top() + (r.height() - size.height()) / 2, size.width(), size.height());
            painter->drawImage(target, image);
            // A fixed step, whatever the image's width, so names line up at 55 from the left; a
            // row without an image starts its name at 15.
            x += 40;
        }
        const QString detail = index.data(Qt::ToolTipRole).toString();
        QFont textFont = option.font;
        textFont.setPixelSize(14);
        QFont detailFont = option.font;
        detailFont.setPixelSize(12);
        // Keeps the text clear of the chevron, whose tip lies 15 from the right edge.
        const int right = r.right() - 30;
        painter->setPen(Qt::black);
        painter->setFont(textFont);
        // In a 44 high row with a detail, the name gets 20 pixels starting at 4 and the detail 18
        // starting at 22. Without a detail the name is centred over the full height.
        const QRect textRect(x, r.top() + (detail.isEmpty() ? 0 : 4), right - x,
            detail.isEmpty() ? r.height() : r.height() / 2 - 2);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        if (!detail.isEmpty()) {
            painter->setFont(detailFont);
            painter->setPen(colorWithString(QStringLiteral("cccccc")).value_or(Qt::lightGray));
            painter->drawText(QRect(x, r.top() + r.height() / 2, right - x, r.height() / 2 - 4),
                Qt::AlignLeft | Qt::AlignVCenter, detail);
        }
        if (index.data(DisclosureRole).toBool()) {
            QPen pen(QColor(0xc7, 0xc7, 0xcc), 2);
            painter->setPen(pen);
            painter->setRenderHint(QPainter::Antialiasing);
            const QPointF tip(r.right() - 15, r.center().y());
            painter->drawPolyline(QList<QPointF> {tip + QPointF(-5, -6), tip, tip + QPointF(-5, 6)});
        }
        painter->setPen(QColor(0xe0, 0xe0, 0xe0));
        painter->drawLine(r.left() + 15, r.bottom(), r.right(), r.bottom());
        painter->restore();
    }
};

} // namespace

FileSelectHomeView::FileSelectHomeView(QWidget *parent)
    : QWidget(parent),
      m_table(new QListView(this)),
      m_model(new QStandardItemModel(this)),
      m_toolbar(new Toolbar(this))
{
    layOutChooserPage(this, m_table, m_model, new StorageRowDelegate(m_table),
        QStringLiteral("chooserStorages"), m_toolbar);
    m_table->setUniformItemSizes(true);
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
}

FileSelectHomeView::~FileSelectHomeView() = default;

QString FileSelectHomeView::detailText(const StorageInfo &storage)
{
    // The order of the tests matters: an available storage and type 11 have no detail at all, and
    // type 10 reads "Not inserted" even when needLogin is set.
    if (storage.available || storage.type == 11)
        return {};
    if (storage.type != 10 && storage.needLogin)
        return localized("Encrypted");
    return localized("Not inserted");
}

QString FileSelectHomeView::imageName(const StorageInfo &storage)
{
    // The drawn images of the SD card and the USB drive.
    switch (storage.type) {
    case 10:
        return QStringLiteral("storage_sd");
    case 11:
        return QStringLiteral("file_folder_small");
    default:
        return QStringLiteral("storage_usb");
    }
}

void FileSelectHomeView::reloadData()
{
    // Keeps the list the rows are built from, so a row number still finds its storage if the list
    // in Setting changes before the next reload.
    m_storages = Setting::sharedInstance()->storages;
    m_model->clear();
    for (const StorageInfoPtr &storage : std::as_const(m_storages)) {
        auto *row = new QStandardItem(storage->name);
        row->setData(imageNamed(imageName(*storage)), Qt::DecorationRole);
        row->setData(detailText(*storage), Qt::ToolTipRole);
        row->setData(storage->available, DisclosureRole);
        m_model->appendRow(row);
    }
}

void FileSelectHomeView::selectRow(int row)
{
    m_table->clearSelection();
    // A row out of range gives a null storage, which the next check turns away.
    const StorageInfoPtr storage = m_storages.value(row);
    if (!storage || !storage->available || !m_viewController)
        return;
    // Either condition alone removes Move from the folder levels, and each level hands the flag on
    // to its children.
    const bool copyOnly = m_localOnly || m_type == SelectionTypeImportPhotos;
    FileSelectExplorerVC::pushLevel(m_viewController, storage->url, copyOnly, m_type,
        m_viewController->imagePickerDelegate(), m_viewController->imageUrls());
}
