#pragma once

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "platform/ui/ViewController.h"

class MediaCenter;
class MediaLibraryView;

// A media library screen: its view shows one kind of the media library's entries, read again at
// every appearance and whenever the library has loaded a reader's media; it follows the library
// only while on screen.
class MediaLibraryVC : public ViewController
{
    Q_OBJECT
public:
    ~MediaLibraryVC() override;

    // Queues every entry of the library for its metadata and shows them.
    virtual void allMediaLoaded();

protected:
    using Library = MediaMetadataList (MediaCenter::*)();
    MediaLibraryVC(const QString &title, Library library, QWidget *parent);

    // The view, made when the controller's view loads.
    virtual MediaLibraryView *makeLibraryView() = 0;
    MediaLibraryView *libraryView() const { return m_view; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Library m_library;
    MediaLibraryView *m_view = nullptr;
};
