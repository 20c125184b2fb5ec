/*
 * Maps each entry of the share menus to a localized title and to the service that carries it out.
 * Both are switches over ShareEntry, so a new entry needs a case in each. The service is looked up
 * through current() at the moment of the call, so the one installed by then is used.
 */
#include "platform/services/ShareEntries.h"

#include "platform/Localization.h"
#include "platform/services/ShareTargets.h"

QString shareEntryTitle(ShareEntry entry)
{
    switch (entry) {
    case ShareEntry::Facebook:
        return localized("Facebook");
    case ShareEntry::Twitter:
        return localized("Twitter");
    case ShareEntry::OpenIn:
        return localized("Open in");
    case ShareEntry::CopyURL:
        return localized("Copy URL");
    case ShareEntry::PlayInVLC:
        return localized("Play in VLC");
    case ShareEntry::Email:
        return localized("Email");
    case ShareEntry::CameraRoll:
        return localized("Camera Roll");
    }
    // Reached by a value outside the enumerators, which gets an empty title.
    return {};
}

void shareWith(ShareEntry entry, const QList<QUrl> &urls, QObject *anchor, const QRect &rect)
{
    // first() needs a non-empty list, so an empty one returns before a service is reached.
    if (urls.isEmpty())
        return;
    const QUrl &first = urls.first();
    switch (entry) {
    case ShareEntry::Facebook:
        SocialShare::current()->postToFacebook(first);
        return;
    case ShareEntry::Twitter:
        SocialShare::current()->postToTwitter(first);
        return;
    case ShareEntry::OpenIn:
        OpenInService::current()->openIn(first, anchor, rect);
        return;
    case ShareEntry::CopyURL:
        CopyURLService::current()->copyURL(first);
        return;
    case ShareEntry::PlayInVLC:
        VLCService::current()->playInVLC(first);
        return;
    case ShareEntry::Email:
        MailService::current()->mailFiles(urls);
        return;
    case ShareEntry::CameraRoll:
        PhotoLibraryService::current()->exportToLibrary(urls);
        return;
    }
}
