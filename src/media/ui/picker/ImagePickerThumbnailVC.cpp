/*
 * Hosts one ImagePickerView as a screen titled after the album, or "Videos" when there is none.
 */
#include "media/ui/picker/ImagePickerThumbnailVC.h"

#include "Shared/Setting/Setting.h"
#include "media/ui/picker/ImagePickerVC.h"
#include "media/ui/picker/ImagePickerView.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

ImagePickerThumbnailVC::ImagePickerThumbnailVC(
    const std::optional<PhotoAlbum> &album, ImagePickerVC *imagePicker, ImagePickerDelegate *delegate)
    : m_imagePicker(imagePicker)
{
    setTitle(album ? album->name : localized("Videos"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pickerView = new ImagePickerView(album, imagePicker, delegate, this);
    // The grid needs this controller for its edit-mode bar buttons, and its copy() does nothing
    // without one.
    m_pickerView->setViewController(this);
    layout->addWidget(m_pickerView);
    if (!Setting::sharedInstance()->deviceIsiPad)
        setRightBarButtonItem(BarButtonItem::system(
            BarButtonItem::SystemItem::Cancel, [this] { cancel(); }, this));
}

ImagePickerThumbnailVC::~ImagePickerThumbnailVC() = default;

void ImagePickerThumbnailVC::cancel()
{
    // The picker is held through a QPointer, so cancelling after it has been destroyed does
    // nothing.
    if (m_imagePicker)
        m_imagePicker->onClose();
}
