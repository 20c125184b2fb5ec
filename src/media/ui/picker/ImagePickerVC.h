#pragma once

#include "files/DestinationChooser.h"
#include "files/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <functional>
#include <memory>

class QListView;
class QStandardItemModel;

// The photo-library picker's first level: the library's albums and a last row "Videos" (the camera
// roll's videos). A row opens that album's asset grid. The picked assets go, through the
// destination chooser, to the delegate.
class ImagePickerVC : public ViewController
{
    Q_OBJECT
public:
    explicit ImagePickerVC(QWidget *parent = nullptr);
    ~ImagePickerVC() override;

    ImagePickerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ImagePickerDelegate *delegate) { m_delegate = delegate; }
    // What closing the picker does (its presenter sets it: the popover's or the presentation's close).
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    // Closes the picker.
    void onClose();

    const QList<PhotoAlbum> &groups() const { return m_groups; }
    QListView *tableView() const { return m_table; }
    // Opens the grid of the row: an album, or the videos after the last album.
    void selectRow(int row);

protected:
    void viewDidLoad() override;

private:
    void reloadGroups();
    void loadPosters();

    QListView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    QList<PhotoAlbum> m_groups;
    ImagePickerDelegate *m_delegate = nullptr; // not owned
    std::function<void()> m_close;
};
