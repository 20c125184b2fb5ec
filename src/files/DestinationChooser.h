#pragma once

#include "files/FileTask.h"

#include <QString>

// The destination chooser as the transfer engine sees it. The chooser answers by posting
// "FileCopyNotification" or "FileMoveNotification" (object: the destination folder URL) or
// "FileSelectCancelNotification". The GUI installs the real one; without one nothing is shown.
class DestinationChooser
{
public:
    virtual ~DestinationChooser() = default;

    // `localOnly`: offer Copy into the local storage only. Main thread.
    virtual void present(
        const FileTaskPtr &task, bool localOnly, const QString &title, const QString &prompt) = 0;
    virtual void dismiss() = 0;

    // The installed chooser (not owned), or a silent one.
    static DestinationChooser *current();
    static void setCurrent(DestinationChooser *chooser);
};
