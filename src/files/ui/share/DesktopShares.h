#pragma once

#include "platform/services/ShareTargets.h"

#include <QObject>

// The clipboard and VLC hand-offs on the desktop.
class DesktopShares : public CopyURLService, public VLCService
{
public:
    // The page offered when no VLC player is installed.
    static QUrl playerDownloadPage();

    void copyURL(const QUrl &url) override;
    // A handler registered for the callback scheme gets the callback URL; else an installed `vlc`
    // gets the stream URL; else the user is offered the player's download page.
    void playInVLC(const QUrl &url) override;

private:
    // Keeps the "not installed" answer from outliving this object.
    QObject m_context;
};
