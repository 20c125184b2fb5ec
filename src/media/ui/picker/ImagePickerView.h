#pragma once

#include "files/DestinationChooser.h"
#include "files/PhotoLibrary.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <optional>

class BarButtonItem;
class ImagePickerVC;
class MediaGridModel;
class MediaGridView;
class Toolbar;
class ViewController;

// The asset grid of the picker with its footer: in browse mode a tap picks one asset; in edit mode
// taps select several, in the order tapped, and the copy button hands them over.
class ImagePickerView : public QWidget
{
    Q_OBJECT
public:
    // No album: every video of the camera roll.
    ImagePickerView(const std::optional<PhotoAlbum> &album, ImagePickerVC *imagePicker,
        ImagePickerDelegate *delegate, QWidget *parent = nullptr);
    ~ImagePickerView() override;

    void setViewController(ViewController *controller) { m_viewController = controller; }
    const QList<PhotoAsset> &items() const { return m_items; }
    bool editingMode() const { return m_editingMode; }
    MediaGridView *gridView() const { return m_gridView; }
    Toolbar *footer() const { return m_footer; }
    // The picked list of the current selection: each asset's URL dictionary, in selection order.
    QVariantList pickedAssets() const;

    // The grid's tap, and the footer's and the bar's actions.
    void tapped(int row);
    void edit();
    void cancel();
    void selectAll();
    void copy();

private:
    void setFooterItems();
    void updateSelectAllButton();
    QImage thumbnail(const QUrl &url);

    MediaGridView *m_gridView = nullptr;
    MediaGridModel *m_model = nullptr;
    QList<PhotoAsset> m_items;
    bool m_editingMode = false;
    Toolbar *m_footer = nullptr;
    ImagePickerDelegate *m_delegate = nullptr; // not owned
    QPointer<ImagePickerVC> m_imagePicker;
    QPointer<ViewController> m_viewController;
    QPointer<BarButtonItem> m_copyItem;
    QPointer<BarButtonItem> m_selectAllItem;
    QHash<QUrl, QImage> m_thumbnails;
    QSet<QUrl> m_loading;
};
