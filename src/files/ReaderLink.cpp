/*
 * Turns item URLs of the "webdav" scheme into WebDAV requests, waits for each one to end, and
 * reports the outcome as a return value with the reason for a failure in m_lastError. Beside the
 * requests it keeps m_listings, from which lookupListed and listOnce can answer without asking the
 * reader again. list and makeFolder fill these listings, update corrects one entry after a request
 * whose effect is known, and forgetAround drops what a request may have changed in ways that
 * cannot be told from here. A listing has no age limit, so forget() must come before work that has
 * to see the reader afresh.
 */
#include "files/ReaderLink.h"

#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"

#include <QSet>

namespace {

// Held as a bare count of milliseconds so that it fits an atomic and can be set while a transfer
// reads it. It starts at 7200 s, that is 7200000.
std::atomic<long long> serverCopyMs {std::chrono::milliseconds(ReaderLink::defaultServerCopyTimeout).count()};

} // namespace

// The order of the tests picks the wording. An answer that arrived is told by its status, even
// when a cancel was raised meanwhile. copyMove relies on this for a 207, which is an answer with a
// status and still a failure there.
QString describeFailure(const WebDAVClientConnection &connection)
{
    if (connection.finished())
        return QStringLiteral("the reader answered with status %1").arg(connection.responseStatusCode());
    if (connection.timedOut())
        return QStringLiteral("the reader did not answer in time");
    // Tested after the time-out, so a request that ran out of time and was then aborted is still
    // told as a time-out.
    if (connection.cancelled() || connection.networkError() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("cancelled");
    if (connection.networkError() == QNetworkReply::AuthenticationRequiredError)
        return QStringLiteral("the reader refused the login");
    return QStringLiteral("no connection to the reader");
}

std::chrono::milliseconds ReaderLink::serverCopyTimeout()
{
    return std::chrono::milliseconds(serverCopyMs.load());
}

void ReaderLink::setServerCopyTimeout(std::chrono::milliseconds timeout)
{
    serverCopyMs = timeout.count();
}

void ReaderLink::noteFailure(const WebDAVClientConnection &connection)
{
    m_lastError = describeFailure(connection);
}

namespace {

// The key of an item in the remembered listings: host and decoded path without a final "/".
QString itemKey(const QUrl &item)
{
    // Decoded, so that "a%20b" and "a b" share one key and the last part can be compared with the
    // plain names in a listing.
    QString path = item.path(QUrl::FullyDecoded);
    // The size test keeps the root as "/" instead of cutting it down to nothing.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Host names ignore case but paths do not. Host "Reader" with path "/Books/A/" gives "reader",
    // a line break and "/Books/A".
    return item.host().toLower() + QLatin1Char('\n') + path;
}

// The key of the item's folder and the item's name in it; an empty name for the root.
std::pair<QString, QString> parentAndName(const QUrl &item)
{
    const QString key = itemKey(item);
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    // The root's key ends in its slash, so there is no name after it and an empty pair comes back.
    if (slash < 0 || slash + 1 == key.size())
        return {};
    QString parent = key.left(slash);
    // For "/Books" the cut at the slash leaves the host and the line break alone. The slash is put
    // back so that the result equals the key itemKey gives the root.
    if (parent.endsWith(QLatin1Char('\n')))
        parent += QLatin1Char('/');
    return {parent, key.mid(slash + 1)};
}

} // namespace

ReaderLink::ReaderLink(const std::atomic<bool> *cancelFlag) : m_cancelFlag(cancelFlag) { }

// Tries the current reader, then the stored ones, then makes up a record, so the result is not
// null. The current record is handed out itself, while a stored one is copied.
ServerItemPtr ReaderLink::serverForHost(const QString &host)
{
    Setting *setting = Setting::sharedInstance();
    const auto matches = [&host](const ServerItemPtr &server) {
        // The name counts only for a record without an address; otherwise a record named like
        // another reader's address could be taken for it.
        return server &&
            (server->ip.compare(host, Qt::CaseInsensitive) == 0 ||
                (server->ip.isEmpty() && server->name.compare(host, Qt::CaseInsensitive) == 0));
    };
    if (const ServerItemPtr current = setting->serverItem(); matches(current))
        return current;
    for (const ServerItemPtr &server : std::as_const(setting->cloudServers)) {
        if (matches(server) && !server->host.isEmpty())
            return std::make_shared<ServerItem>(*server);
    }
    // This record is made anew on each call and is not added to the settings.
    auto other = std::make_shared<ServerItem>();
    other->ip = host;
    other->name = host;
    other->host = QStringLiteral("http://%1:8080").arg(host);
    return other;
}

QUrl ReaderLink::requestUrl(const QUrl &item, bool folder)
{
    // Another scheme gives an empty URL. Callers test isValid() before they send anything.
    if (item.scheme() != QLatin1String("webdav"))
        return {};
    const ServerItemPtr server = serverForHost(item.host());
    return requestUrlForItem(item, server.get(), folder);
}

// Blocks until the request has ended, so the connection returned needs no further waiting. It is
// returned after a failure too: the caller must look at succeeded() or the status.
std::unique_ptr<WebDAVClientConnection> ReaderLink::send(const WebDAVRequest &request, const QString &host,
    bool cancellable, std::optional<QDeadlineTimer> deadline)
{
    auto connection = std::make_unique<WebDAVClientConnection>(request, serverForHost(host));
    if (cancellable)
        connection->setCancelFlag(m_cancelFlag);
    // A deadline is a point in time, not a duration: what an earlier step used up of it is no
    // longer available to this request.
    if (deadline)
        connection->setDeadline(*deadline);
    connection->waitForFinished();
    return connection;
}

ReaderLink::Lookup ReaderLink::lookup(const QUrl &item, FileItemPtr *entry)
{
    const QUrl url = requestUrl(item, isFolderUrl(item));
    // Set ahead of the test so that a URL that cannot be built already has its reason. It is not
    // cleared on success, so lastError() means something only after a failure.
    m_lastError = QStringLiteral("the name cannot be used on the reader");
    if (!url.isValid())
        return Lookup::Failed;
    const auto connection = send(WebDAVRequest::PropfindItem(url), item.host());
    if (connection->finished() && connection->responseStatusCode() == 404) {
        m_lastError = QStringLiteral("the reader has no such item");
        // The remembered listing would otherwise go on showing an item the reader no longer has.
        update(item, nullptr);
        return Lookup::Missing;
    }
    if (!connection->succeeded()) {
        noteFailure(*connection);
        return Lookup::Failed;
    }
    const auto parser = FileItemParser::parse(connection->responseData(), nullptr, url);
    // The request asks for the item alone, so a reply with no entry or with several cannot be
    // matched to it and counts as unreadable.
    if (!parser || parser->hasError() || parser->items().size() != 1) {
        m_lastError = QStringLiteral("the reader's reply could not be read");
        return Lookup::Failed;
    }
    if (entry)
        *entry = parser->items().first();
    update(item, parser->items().first());
    return Lookup::Found;
}

ReaderLink::Lookup ReaderLink::lookupListed(const QUrl &item, FileItemPtr *entry)
{
    const auto [parent, name] = parentAndName(item);
    const auto listing = m_listings.constFind(parent);
    // Without a listing of the parent, or for the root, which has no parent, only the reader can
    // answer.
    if (name.isEmpty() || listing == m_listings.cend())
        return lookup(item, entry);
    // A name absent from a remembered listing is taken as missing without a request. This holds as
    // long as each change made through the link reaches update or forgetAround.
    const FileItemPtr known = listing->byName.value(name);
    if (!known) {
        m_lastError = QStringLiteral("the reader has no such item");
        return Lookup::Missing;
    }
    // A folder asked for by a file's URL (or the other way round) is for the reader to answer.
    if (known->isDirectory != isFolderUrl(item))
        return lookup(item, entry);
    // The caller gets a copy because the stored entry must keep its real name, by which listOnce
    // returns it.
    if (entry) {
        // As a lookup of the item itself names it.
        auto copy = std::make_shared<FileItem>(*known);
        copy->name = QStringLiteral(".");
        *entry = copy;
    }
    return Lookup::Found;
}

// Appends to `children` without clearing it, in the order of the reply. With "a, b, a" in the
// order, after "a" was deleted and noted again, the result is "a, b".
bool ReaderLink::listOnce(const QUrl &folder, FileItemList &children, qsizetype *dropped)
{
    const auto listing = m_listings.constFind(itemKey(folder));
    if (listing == m_listings.cend())
        return list(folder, children, dropped);
    QSet<QString> taken; // a name gone and noted again is in the order twice
    for (const QString &name : listing->order) {
        // A deleted name stays in the order but has no entry in byName, so it yields null here and
        // is left out.
        const FileItemPtr child = listing->byName.value(name);
        if (child && !taken.contains(name)) {
            taken.insert(name);
            children.append(child);
        }
    }
    if (dropped)
        *dropped = listing->dropped;
    return true;
}

void ReaderLink::noteEntry(const QUrl &item, const FileItemPtr &entry)
{
    // This has no effect while the item's folder is not listed: one entry alone must not pass for
    // a whole listing.
    update(item, entry);
}

void ReaderLink::remember(const QUrl &folder, const FileItemList &children, qsizetype dropped)
{
    // Replaces an earlier listing of the same folder as a whole. The children must not be null,
    // and when a name comes twice the later entry counts.
    Listing listing;
    listing.dropped = dropped;
    for (const FileItemPtr &child : children) {
        listing.order.append(child->name);
        listing.byName.insert(child->name, child);
    }
    m_listings.insert(itemKey(folder), std::move(listing));
}

void ReaderLink::forgetAround(const QUrl &item)
{
    if (m_listings.isEmpty())
        return;
    const QString key = itemKey(item);
    // The slash ends the last path component: for "/Books" it catches "/Books/A" but leaves
    // "/Books2" alone.
    const QString below = key + QLatin1Char('/');
    const QString parent = parentAndName(item).first;
    m_listings.removeIf([&](const QHash<QString, Listing>::iterator &it) {
        return it.key() == key || it.key() == parent || it.key().startsWith(below);
    });
}

void ReaderLink::update(const QUrl &item, const FileItemPtr &entry)
{
    if (m_listings.isEmpty())
        return;
    // A directory entry keeps the listing of its own contents, because its properties say nothing
    // about what is inside.
    if (!entry || !entry->isDirectory) {
        // What was listed below a folder that went (or became a file) is gone with it.
        const QString key = itemKey(item);
        const QString below = key + QLatin1Char('/');
        m_listings.removeIf([&](const QHash<QString, Listing>::iterator &it) {
            return it.key() == key || it.key().startsWith(below);
        });
    }
    const auto [parent, name] = parentAndName(item);
    const auto listing = m_listings.find(parent);
    if (name.isEmpty() || listing == m_listings.end())
        return;
    if (!entry) {
        listing->byName.remove(name);
        return;
    }
    auto named = std::make_shared<FileItem>(*entry);
    // The entry of a lookup comes named ".", so a copy gets the name the item has in its folder.
    // The caller's entry stays as it was.
    named->name = name;
    const auto known = listing->byName.find(name);
    // A new name goes to the end of the order, while a known one keeps its place and gets the new
    // entry.
    if (known == listing->byName.end()) {
        listing->order.append(name);
        listing->byName.insert(name, named);
    } else {
        *known = named;
    }
}

bool ReaderLink::list(const QUrl &folder, FileItemList &children, qsizetype *dropped)
{
    const QUrl url = requestUrl(folder, true);
    m_lastError = QStringLiteral("the name cannot be used on the reader");
    if (!url.isValid())
        return false;
    // Built here instead of through send, because a listing waits with its own limit.
    auto connection = std::make_unique<WebDAVClientConnection>(
        WebDAVRequest::PropfindListing(url), serverForHost(folder.host()));
    connection->setCancelFlag(m_cancelFlag);
    connection->waitForFinished(NetworkLimits::listingTimeout());
    if (!connection->succeeded()) {
        noteFailure(*connection);
        return false;
    }
    const auto parser = FileItemParser::parse(connection->responseData(), nullptr, url);
    if (!parser || parser->hasError()) {
        m_lastError = QStringLiteral("the reader's listing could not be read");
        return false;
    }
    // Gathered apart from `children`, which may already hold other entries that must not be
    // remembered as this folder's.
    FileItemList listed;
    qsizetype unusable = parser->droppedItems();
    for (const FileItemPtr &item : parser->items()) {
        // The folder itself comes back as "."; every other name must stay one entry of the folder.
        if (item && WebDAVClient::isUsableName(item->name))
            listed.append(item);
        else if (item && item->name != QLatin1String("."))
            ++unusable;
    }
    if (dropped)
        *dropped = unusable;
    children.append(listed);
    remember(folder, listed, unusable);
    return true;
}

bool ReaderLink::remove(const QUrl &item, std::optional<QDeadlineTimer> deadline)
{
    const bool folder = isFolderUrl(item);
    const QUrl url = requestUrl(item, folder);
    if (!url.isValid())
        return false;
    // Sent without the cancel flag: after a cancellation the flag is still raised and would stop
    // the clean-up as well.
    const auto connection = send(WebDAVRequest::Delete(url, folder), item.host(), false, deadline);
    // A 404 means the item is gone, which is what the caller wanted, so repeating a delete does no
    // harm.
    if (connection->succeeded() || (connection->finished() && connection->responseStatusCode() == 404)) {
        update(item, nullptr);
        return true;
    }
    forgetAround(item); // the delete may have happened in part
    noteFailure(*connection);
    return false;
}

bool ReaderLink::copyMove(const QByteArray &verb, const QUrl &from, const QUrl &to, bool overwrite)
{
    const bool folder = isFolderUrl(from);
    const QUrl source = requestUrl(from, folder);
    const QUrl target = requestUrl(to, folder);
    // Reset before the early return, so that a request never sent does not report the unknown
    // outcome of an earlier one.
    m_outcomeUnknown = false;
    m_lastError = QStringLiteral("the name cannot be used on the reader");
    if (!source.isValid() || !target.isValid())
        return false;
    auto connection = std::make_unique<WebDAVClientConnection>(
        WebDAVRequest::CopyMove(verb, source, target, folder, overwrite), serverForHost(from.host()));
    connection->setCancelFlag(m_cancelFlag);
    // The reader sends nothing until the copy is done: one bound for the whole wait.
    const std::chrono::milliseconds bound = serverCopyTimeout();
    // Both limits are raised together: a shorter stall limit would end the silent wait long before
    // the bound.
    connection->setStallLimit(bound);
    connection->waitForFinished(bound);
    // Forgotten before the result is judged, since a failed or unanswered request may have changed
    // part of the tree. A COPY leaves its source alone, so only MOVE forgets around `from`.
    forgetAround(to);
    if (verb == "MOVE")
        forgetAround(from);
    // A multistatus answer to COPY or MOVE lists the members that failed: it is no success.
    if (connection->succeeded() && connection->responseStatusCode() != 207)
        return true;
    // With a status the reader has finished and the failure is certain. Without one it may still
    // be copying, and callers must not delete on that evidence.
    m_outcomeUnknown = !connection->finished();
    noteFailure(*connection);
    return false;
}

bool ReaderLink::makeFolder(const QUrl &folder)
{
    const QUrl url = requestUrl(folder, true);
    if (!url.isValid())
        return false;
    const auto connection = send(WebDAVRequest::Mkcol(url), folder.host());
    forgetAround(folder);
    if (connection->succeeded()) {
        // A folder the reader has just made holds nothing yet.
        if (connection->responseStatusCode() == 201)
            remember(folder, {}, 0);
        return true;
    }
    // MKCOL answers 405 when the name is taken, by a folder or by a file. The lookup tells which,
    // and only a folder will do.
    if (connection->finished() && connection->responseStatusCode() == 405) {
        FileItemPtr entry;
        if (lookup(folder, &entry) == Lookup::Found && entry && entry->isDirectory)
            return true;
        m_lastError = QStringLiteral("a file on the reader holds the folder's name");
        return false;
    }
    noteFailure(*connection);
    return false;
}
