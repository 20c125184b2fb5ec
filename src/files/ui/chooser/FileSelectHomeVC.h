/*
 * Holds what the whole chooser run needs: the type and local-only flag, kept in the view, and the
 * picker delegate and images, kept here. The view reads them when a storage is tapped and passes
 * them to the first folder level, so set them before that.
 */
#pragma once

#include "files/DestinationChooser.h"
#include "platform/ui/BlueTitleViewController.h"

#include <QVariant>

class FileSelectHomeView;

// The chooser's root level. The presenter sets the title and the prompt.
class FileSelectHomeVC : public BlueTitleViewController
{
    Q_OBJECT
public:
    explicit FileSelectHomeVC(QWidget *parent = nullptr);
    ~FileSelectHomeVC() override;

    FileSelectHomeView *homeView() const { return m_view; }
    int type() const;
    // Also shows or hides the Cancel button to suit the type.
    void setType(int type);
    bool localOnly() const;
    void setLocalOnly(bool localOnly);
    ImagePickerDelegate *imagePickerDelegate() const { return m_imagePickerDelegate; }
    void setImagePickerDelegate(ImagePickerDelegate *delegate) { m_imagePickerDelegate = delegate; }
    QVariant imageUrls() const { return m_imageUrls; }
    void setImageUrls(const QVariant &urls) { m_imageUrls = urls; }

    void onCancel();

protected:
    void viewWillAppear(bool animated) override;

private:
    void updateCancelItem();

    FileSelectHomeView *m_view = nullptr;
    // Must outlive its use here, as nothing clears the pointer when the delegate dies.
    ImagePickerDelegate *m_imagePickerDelegate = nullptr; // not owned
    QVariant m_imageUrls;
};
