#include "platform/services/ShareTargets.h"

#include "platform/Alerts.h"
#include "platform/Localization.h"

namespace {

void notAvailable(const QString &target)
{
    AlertPresenter::current()->showMessage(localized("Not available yet."), target);
}

// Stands in for every share target until its real service is installed.
class NotAvailableShares : public SocialShare,
                           public OpenInService,
                           public MailService,
                           public VLCService,
                           public CopyURLService,
                           public PhotoLibraryService
{
public:
    void postToFacebook(const QUrl &) override { notAvailable(localized("Facebook")); }
    void postToTwitter(const QUrl &) override { notAvailable(localized("Twitter")); }
    void openIn(const QUrl &, QObject *, const QRect &) override { notAvailable(localized("Open in")); }
    void mailFiles(const QList<QUrl> &) override { notAvailable(localized("Email")); }
    void playInVLC(const QUrl &) override { notAvailable(localized("Play in VLC")); }
    void copyURL(const QUrl &) override { notAvailable(localized("Copy URL")); }
    void exportToLibrary(const QList<QUrl> &) override { notAvailable(localized("Camera Roll")); }
};

// The object is built on the first call and lives until the program ends, so the pointers the
// fallbacks return need no owner.
NotAvailableShares &shares()
{
    static NotAvailableShares none;
    return none;
}

} // namespace

template<>
SocialShare *Installable<SocialShare>::fallback()
{
    return &shares();
}

template<>
OpenInService *Installable<OpenInService>::fallback()
{
    return &shares();
}

template<>
MailService *Installable<MailService>::fallback()
{
    return &shares();
}

template<>
VLCService *Installable<VLCService>::fallback()
{
    return &shares();
}

template<>
CopyURLService *Installable<CopyURLService>::fallback()
{
    return &shares();
}

template<>
PhotoLibraryService *Installable<PhotoLibraryService>::fallback()
{
    return &shares();
}
