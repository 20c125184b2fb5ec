/*
 * Builds WebDAV requests as plain values and sends nothing itself. The public factories start from
 * makeRequest(), which fixes the URL, the method and the network attributes, and then add the
 * headers their method needs; the two PROPFIND ones go through propfind() for the depth, the
 * content headers and the XML body. requestUrlForItem() stands apart and gives the URL such a
 * request goes to.
 */
#include "Shared/HTTP/WebDAVRequest.h"

#include "Shared/Setting/Setting.h"

namespace {

// The arguments are the white space put before the elements, with creationdate taking its own; the
// result holds no line breaks.
QByteArray propfindBody(const QByteArray &space, const QByteArray &spaceBeforeCreation)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>)";
    const auto add = [&body](const QByteArray &before, const char *element) {
        body += before;
        body += element;
    };
    add(space, R"(<D:propfind xmlns:D="DAV:">)");
    add(space, "<D:prop>");
    add(spaceBeforeCreation, "<D:creationdate/>");
    add(space, "<D:getlastmodified/>");
    add(space, "<D:getcontentlength/>");
    add(space, "<D:resourcetype/>");
    add(space, "</D:prop>");
    add(space, "</D:propfind>");
    return body;
}

WebDAVRequest makeRequest(const QUrl &url, const QByteArray &verb)
{
    WebDAVRequest result;
    result.request = QNetworkRequest(url);
    result.verb = verb;
    // Every status must reach the caller as it is; a redirect is not followed.
    result.request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The cache is neither read nor filled, since a stored answer could show a folder as it was
    // before a change.
    result.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return result;
}

WebDAVRequest propfind(const QUrl &url, const QByteArray &depth, const QByteArray &body)
{
    WebDAVRequest result = makeRequest(url, "PROPFIND");
    result.request.setRawHeader("Depth", depth);
    result.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml; charset=utf-8"));
    // Counted in bytes; a body changed later needs this header set again.
    result.request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    result.body = body;
    return result;
}

} // namespace

QByteArray WebDAVRequest::listingBody()
{
    // Built at the first call and kept; the returned copies share its data until one is changed.
    static const QByteArray body = propfindBody("\t\t\t\t\t ", QByteArray(21, ' '));
    return body;
}

QByteArray WebDAVRequest::itemBody()
{
    static const QByteArray body = propfindBody(QByteArray(21, ' '), QByteArray(21, ' '));
    return body;
}

WebDAVRequest WebDAVRequest::PropfindListing(const QUrl &requestUrl)
{
    return propfind(requestUrl, "1", listingBody());
}

WebDAVRequest WebDAVRequest::PropfindItem(const QUrl &requestUrl)
{
    return propfind(requestUrl, "0", itemBody());
}

WebDAVRequest WebDAVRequest::Delete(const QUrl &requestUrl, bool folder)
{
    WebDAVRequest result = makeRequest(requestUrl, "DELETE");
    if (folder)
        result.request.setRawHeader("Depth", "infinity");
    return result;
}

WebDAVRequest WebDAVRequest::Mkcol(const QUrl &requestUrl)
{
    return makeRequest(requestUrl, "MKCOL");
}

WebDAVRequest WebDAVRequest::CopyMove(const QByteArray &verb, const QUrl &requestUrl, const QUrl &destination,
    bool folder, std::optional<bool> overwrite)
{
    WebDAVRequest result = makeRequest(requestUrl, verb);
    result.request.setRawHeader("Destination", destination.toEncoded());
    if (folder)
        result.request.setRawHeader("Depth", "infinity");
    // Three cases: no value leaves the header out, which WebDAV defines as the same as "T", so
    // false has to be sent as "F" to keep an existing destination.
    if (overwrite)
        result.request.setRawHeader("Overwrite", *overwrite ? "T" : "F");
    return result;
}

QUrl requestUrlForItem(const QUrl &itemUrl, const ServerItem *server, bool asFolder)
{
    if (itemUrl.scheme() != QLatin1String("webdav"))
        return itemUrl;
    // Without a reader there is nowhere to send the request.
    if (!server || server->host.isEmpty())
        return {};
    return Setting::requestURLForServer(itemUrl, server, asFolder);
}
