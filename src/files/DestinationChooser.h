#pragma once

#include "files/FileTask.h"
#include "platform/Installable.h"

#include <QString>
#include <QUrl>
#include <QVariant>

class QObject;

// The chooser's mode.
enum SelectionType : int {
    // The destination of a copy or move: Move and Copy, unless the chooser is copy-only.
    SelectionTypeCopyMove = 0,
    // The destination of photo-library items: Copy only, which also hands the picked assets over.
    SelectionTypeImportPhotos = 8,
};

// Receives the photo import's destination folder from the chooser's Copy (selection type 8).
class ImagePickerDelegate
{
public:
    virtual ~ImagePickerDelegate() = default;
    // `picker`: the chooser level the choice was made on; `imageUrls`: the picked assets.
    virtual void imagePickerDidSelectPhotos(QObject *picker, const QVariant &imageUrls, const QUrl &url) = 0;
};

// The destination chooser as the transfer engine sees it. The chooser answers by posting
// "FileCopyNotification" or "FileMoveNotification" (object: the destination folder URL) or
// "FileSelectCancelNotification". The GUI installs the real one; without one nothing is shown.
class DestinationChooser : public Installable<DestinationChooser>
{
public:
    virtual ~DestinationChooser() = default;

    // `localOnly`: offer Copy into the local storage only. Main thread.
    virtual void present(
        const FileTaskPtr &task, bool localOnly, const QString &title, const QString &prompt) = 0;
    virtual void dismiss() = 0;
};
// Without an installed chooser nothing is shown.
template<>
DestinationChooser *Installable<DestinationChooser>::fallback();
