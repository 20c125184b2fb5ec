#pragma once

#include "files/DestinationChooser.h"
#include "files/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <optional>

class ImagePickerVC;
class ImagePickerView;

// The picker's second level: the asset grid of one album, or of the camera roll's videos.
class ImagePickerThumbnailVC : public ViewController
{
    Q_OBJECT
public:
    // No album: the videos of the camera roll.
    ImagePickerThumbnailVC(
        const std::optional<PhotoAlbum> &album, ImagePickerVC *imagePicker, ImagePickerDelegate *delegate);
    ~ImagePickerThumbnailVC() override;

    ImagePickerView *pickerView() const { return m_pickerView; }
    void cancel();

private:
    ImagePickerView *m_pickerView = nullptr;
    QPointer<ImagePickerVC> m_imagePicker;
};
