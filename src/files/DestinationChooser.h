#pragma once

#include "files/FileTask.h"
#include "platform/Installable.h"

#include <QString>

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
