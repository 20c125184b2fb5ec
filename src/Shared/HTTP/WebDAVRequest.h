#pragma once

#include "Shared/Setting/ServerItem.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

// One WebDAV request: the platform request, its method and its body.
struct WebDAVRequest
{
    QNetworkRequest request;
    QByteArray verb;
    QByteArray body;

    // PROPFIND "Depth: 1" with the listing body.
    static WebDAVRequest PropfindListing(const QUrl &requestUrl);
    // PROPFIND "Depth: 0" with the item body.
    static WebDAVRequest PropfindItem(const QUrl &requestUrl);
    // DELETE; a folder gets "Depth: infinity".
    static WebDAVRequest Delete(const QUrl &requestUrl, bool folder);
    static WebDAVRequest Mkcol(const QUrl &requestUrl);
    // MOVE or COPY to `destination`; a folder gets "Depth: infinity". `overwrite` adds "Overwrite".
    static WebDAVRequest CopyMove(const QByteArray &verb, const QUrl &requestUrl, const QUrl &destination,
        bool folder, std::optional<bool> overwrite);

    static QByteArray listingBody();
    static QByteArray itemBody();
};

// The request URL of an item URL on `server`: its `host` and the item's escaped path. A "webdav"
// item keeps its final "/" only with `asFolder`, which also adds one; other schemes pass unchanged.
// Invalid without a server for a "webdav" item.
QUrl requestUrlForItem(const QUrl &itemUrl, const ServerItem *server, bool asFolder);
