#pragma once

#include "files/DestinationChooser.h"
#include "platform/ui/BlueTitleViewController.h"

#include <QUrl>
#include <QVariant>

class FileSelectExplorerView;

// One folder level of the chooser on its navigation stack. The pusher sets everything before the
// level first appears, which starts its listing.
class FileSelectExplorerVC : public BlueTitleViewController
{
    Q_OBJECT
public:
    explicit FileSelectExplorerVC(QWidget *parent = nullptr);
    ~FileSelectExplorerVC() override;

    FileSelectExplorerView *explorerView() const { return m_view; }
    QUrl url() const;
    void setUrl(const QUrl &url);
    bool copyOnly() const;
    void setCopyOnly(bool copyOnly);
    int selectionType() const;
    void setSelectionType(int type);
    ImagePickerDelegate *imagePickerDelegate() const { return m_imagePickerDelegate; }
    void setImagePickerDelegate(ImagePickerDelegate *delegate) { m_imagePickerDelegate = delegate; }
    QVariant imageUrls() const { return m_imageUrls; }
    void setImageUrls(const QVariant &urls) { m_imageUrls = urls; }

    void doneAction();
    // The level's title for `url` (empty: keep the current one).
    static QString titleForUrl(const QUrl &url);
    // Pushes the level of `url` over `from`, with `from`'s prompt and the given mode.
    static FileSelectExplorerVC *pushLevel(ViewController *from, const QUrl &url, bool copyOnly, int type,
        ImagePickerDelegate *delegate, const QVariant &imageUrls);
    // Every level's Cancel: in photo import the presentation closes first; then the chooser's cancel
    // is posted.
    static void cancelLevel(ViewController *level, int type);
    // Whether a level shows Cancel in its bar (not on a tablet in photo import).
    static bool showsCancel(int type);

protected:
    void viewWillAppear(bool animated) override;

private:
    FileSelectExplorerView *m_view = nullptr;
    ImagePickerDelegate *m_imagePickerDelegate = nullptr; // not owned
    QVariant m_imageUrls;
    bool m_inited = false;
};
