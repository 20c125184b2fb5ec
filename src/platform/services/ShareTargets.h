#pragma once

#include "platform/Installable.h"

#include <QList>
#include <QRect>
#include <QUrl>

class QObject;

// The places a file can be shared to, one small service each. Until a real one is installed, each
// falls back to telling the user "not available yet" (never silence).

// Facebook and Twitter posts of a photo.
class SocialShare : public Installable<SocialShare>
{
public:
    virtual ~SocialShare() = default;
    virtual void postToFacebook(const QUrl &url) = 0;
    virtual void postToTwitter(const QUrl &url) = 0;
};
template<>
SocialShare *Installable<SocialShare>::fallback();

// "Open in" another application; `anchor` and `rect` (in its coordinates; empty: all of it) place
// the list of handlers.
class OpenInService : public Installable<OpenInService>
{
public:
    virtual ~OpenInService() = default;
    virtual void openIn(const QUrl &url, QObject *anchor, const QRect &rect) = 0;
};
template<>
OpenInService *Installable<OpenInService>::fallback();

// A mail with the files attached.
class MailService : public Installable<MailService>
{
public:
    virtual ~MailService() = default;
    virtual void mailFiles(const QList<QUrl> &urls) = 0;
};
template<>
MailService *Installable<MailService>::fallback();

// The stream URL handed to the VLC player.
class VLCService : public Installable<VLCService>
{
public:
    virtual ~VLCService() = default;
    virtual void playInVLC(const QUrl &url) = 0;
};
template<>
VLCService *Installable<VLCService>::fallback();

// The file's stream URL on the pasteboard.
class CopyURLService : public Installable<CopyURLService>
{
public:
    virtual ~CopyURLService() = default;
    virtual void copyURL(const QUrl &url) = 0;
};
template<>
CopyURLService *Installable<CopyURLService>::fallback();

// Export of photos and videos to the photo library.
class PhotoLibraryService : public Installable<PhotoLibraryService>
{
public:
    virtual ~PhotoLibraryService() = default;
    virtual void exportToLibrary(const QList<QUrl> &urls) = 0;
};
template<>
PhotoLibraryService *Installable<PhotoLibraryService>::fallback();
