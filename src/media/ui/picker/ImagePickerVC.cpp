/*
 * Lists the library's albums in a table and pushes an asset grid for the row clicked. viewDidLoad
 * builds the table and its model, reloadGroups fills them, and loadPosters adds the icons once a
 * background job has fetched them. Row numbers tie the parts together: row i stands for
 * m_groups[i], and the one row after the last album is "Videos". Model and list must therefore be
 * filled in the same order.
 */
#include "media/ui/picker/ImagePickerVC.h"

#include "Shared/Setting/Setting.h"
#include "media/ui/picker/ImagePickerThumbnailVC.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"

#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 60;
const QSize posterSize(RowHeight - 8, RowHeight - 8);

} // namespace

ImagePickerVC::ImagePickerVC(QWidget *parent) : ViewController(parent)
{
    setPreferredContentSize(QSize(320, 400));
}

ImagePickerVC::~ImagePickerVC() = default;

void ImagePickerVC::viewDidLoad()
{
    setTitle(localized("Photos Album"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QListView(this);
    m_table->setObjectName(QStringLiteral("pickerAlbums"));
    m_table->setUniformItemSizes(true);
    m_table->setIconSize(posterSize);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    m_model = new QStandardItemModel(this);
    m_table->setModel(m_model);
    layout->addWidget(m_table);
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });

    if (!PhotoLibrary::current()->locationServicesEnabled())
        Setting::showLocationServicesMessage();
    if (!Setting::sharedInstance()->deviceIsiPad) {
        auto *close = new BarButtonItem(
            localized("Close"), [this] { onClose(); }, this);
        close->setStyle(BarButtonItem::Style::Bordered);
        setLeftBarButtonItem(close);
    }
    reloadGroups();
}

void ImagePickerVC::reloadGroups()
{
    int error = PhotoLibraryNoError;
    m_groups.clear();
    for (const PhotoAlbum &album : PhotoLibrary::current()->albums(&error)) {
        // Photo stream albums are kept out of m_groups itself, not just out of the table, so that
        // row numbers and list indexes stay equal.
        if (album.type != PhotoAlbumTypePhotoStream)
            m_groups << album;
    }
    if (error == PhotoLibraryAccessDenied)
        Setting::showLocationServicesMessage();
    m_model->clear();
    for (const PhotoAlbum &album : std::as_const(m_groups)) {
        auto *row = new QStandardItem(album.name);
        row->setSizeHint(QSize(0, RowHeight));
        m_model->appendRow(row);
    }
    auto *videos = new QStandardItem(localized("Videos"));
    videos->setSizeHint(QSize(0, RowHeight));
    m_model->appendRow(videos);
    loadPosters();
}

void ImagePickerVC::loadPosters()
{
    // The job works on its own copy of the list, because reloadGroups may rewrite m_groups while
    // it runs.
    const QList<PhotoAlbum> groups = m_groups;
    // The camera roll's poster shows on the "Videos" row too.
    Background::run(
        this,
        [groups] {
            QList<QImage> posters;
            for (const PhotoAlbum &album : groups) {
                const QList<PhotoAsset> assets = PhotoLibrary::current()->assets(album);
                // An empty album still adds a null image, which keeps one poster per album and the
                // indexes aligned.
                posters << (assets.isEmpty() ? QImage() : PhotoLibrary::thumbnail(assets.last(), posterSize));
            }
            return posters;
        },
        [this, groups](std::optional<QList<QImage>> posters) {
            // Without a result, or when the number of albums has changed since the job began, the
            // posters no longer fit the rows and are dropped.
            if (!posters || groups.size() != m_groups.size())
                return;
            QImage rollPoster;
            for (int row = 0; row < posters->size(); ++row) {
                m_model->item(row)->setIcon(QPixmap::fromImage(posters->at(row)));
                // The first saved-photos album with a usable poster supplies the icon for the last
                // row.
                if (rollPoster.isNull() && m_groups[row].type == PhotoAlbumTypeSavedPhotos)
                    rollPoster = posters->at(row);
            }
            if (!rollPoster.isNull())
                m_model->item(m_model->rowCount() - 1)->setIcon(QPixmap::fromImage(rollPoster));
        });
}

void ImagePickerVC::selectRow(int row)
{
    m_table->clearSelection();
    // The row equal to the album count is valid. With three albums, rows 0 to 2 open an album, row
    // 3 leaves `album` empty and so opens the videos, and row 4 is refused.
    if (row < 0 || row > m_groups.size() || !navigationController())
        return;
    std::optional<PhotoAlbum> album;
    if (row < m_groups.size())
        album = m_groups[row];
    auto *grid = new ImagePickerThumbnailVC(album, this, m_delegate);
    grid->setPreferredContentSize(preferredContentSize());
    navigationController()->pushViewController(grid, true);
}

void ImagePickerVC::onClose()
{
    // Without a close handler this does nothing.
    if (m_close)
        m_close();
}
