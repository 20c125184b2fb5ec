/*
 * Helpers for explorer view tests: one reads the names in shown order, the other waits for a
 * listing to end.
 */
#pragma once

#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/FileItem.h"
#include "files/ui/explorer/FileExplorerModel.h"
#include "files/ui/explorer/NewFileExplorerView.h"
#include "support/RecordingSheetPresenter.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <functional>

inline QStringList shownNames(const NewFileExplorerView &view)
{
    QStringList names;
    for (const FileItemPtr &item : view.items())
        names << item->name;
    return names;
}

/* Call after reload(). True means only that loading ended; a failed listing ends it too. */
inline bool waitForListing(NewFileExplorerView &view)
{
    return TestSupport::waitUntil([&] { return !view.isLoading(); }, 60000);
}
