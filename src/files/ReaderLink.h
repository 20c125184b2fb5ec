#pragma once

#include "Shared/HTTP/WebDAVClientConnection.h"
#include "Shared/HTTP/WebDAVRequest.h"
#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/ServerItem.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// WebDAV requests of the transfer worker to the reader named by an item URL's host: the current
// reader or another known one. Every request carries the host's cached credentials and answers its
// login challenge; a raised cancel flag stops the request itself.
class ReaderLink
{
public:
    enum class Lookup { Found, Missing, Failed };

    explicit ReaderLink(const std::atomic<bool> *cancelFlag);

    // The server record of a host: the current reader, a stored reader, or the reader's default port.
    static ServerItemPtr serverForHost(const QString &host);
    static QUrl requestUrl(const QUrl &item, bool folder);
    static bool isFolderUrl(const QUrl &item) { return item.path().endsWith(QLatin1Char('/')); }

    // Sends and waits (bounded). Without `cancellable` the request ignores the cancel flag, for the
    // clean-up after a cancellation.
    std::unique_ptr<WebDAVClientConnection> send(const WebDAVRequest &request, const QString &host,
        bool cancellable = true, std::optional<QDeadlineTimer> deadline = std::nullopt);
    // PROPFIND "Depth: 0". Missing only on a 404; any other failure is Failed.
    Lookup lookup(const QUrl &item, FileItemPtr *entry = nullptr);
    // The folder's children with usable names, without the folder itself; `dropped` counts the
    // entries the reply held under names that cannot be used.
    bool list(const QUrl &folder, FileItemList &children, qsizetype *dropped = nullptr);
    // DELETE; a 404 counts as done. A clean-up passes the bound it shares with what failed.
    bool remove(const QUrl &item, std::optional<QDeadlineTimer> deadline = std::nullopt);
    // COPY or MOVE within one reader; true on a 2xx status other than 207 (some members failed). When no
    // status came (the bound passed, the run was cancelled, the connection broke) the outcome is unknown: see
    // outcomeUnknown().
    bool copyMove(const QByteArray &verb, const QUrl &from, const QUrl &to, bool overwrite);
    // MKCOL; 201, and 405 on an existing folder, count as success.
    bool makeFolder(const QUrl &folder);

    // What the folders listed during one task showed, so that a folder is listed once and the items
    // it listed are not each asked for again. The link keeps it current with its own requests (a
    // lookup, delete, copy, move or new folder); forget() drops it all when a task begins.
    // lookupListed answers from the listing of the item's folder when there is one, else as lookup.
    Lookup lookupListed(const QUrl &item, FileItemPtr *entry = nullptr);
    // The remembered listing of `folder` when there is one, else as list().
    bool listOnce(const QUrl &folder, FileItemList &children, qsizetype *dropped = nullptr);
    // Notes an entry the caller verified itself (an upload it checked).
    void noteEntry(const QUrl &item, const FileItemPtr &entry);
    void forget() { m_listings.clear(); }

    // Why the latest request failed, in words for the failed-items list.
    QString lastError() const { return m_lastError; }
    // The latest COPY or MOVE ended without an answer: the reader may still be working on it.
    bool outcomeUnknown() const { return m_outcomeUnknown; }

    // The whole wait for a server-side COPY or MOVE, which the reader answers only when done.
    // Tests shorten it.
    static constexpr std::chrono::seconds defaultServerCopyTimeout {7200};
    static std::chrono::milliseconds serverCopyTimeout();
    static void setServerCopyTimeout(std::chrono::milliseconds timeout);

private:
    void noteFailure(const WebDAVClientConnection &connection);
    struct Listing
    {
        QStringList order; // names in the reply's order, then those noted since; some may be gone
        QHash<QString, FileItemPtr> byName; // what is there now
        qsizetype dropped = 0;
    };
    void remember(const QUrl &folder, const FileItemList &children, qsizetype dropped);
    // The item is gone from its folder's listing (and its own listing, for a folder), or its entry
    // there is `entry` when one is given.
    void update(const QUrl &item, const FileItemPtr &entry);
    // Nothing is remembered of the item, what lies below it, or its folder: a request changed them
    // in a way only the reader knows.
    void forgetAround(const QUrl &item);
    QHash<QString, Listing> m_listings; // by host and decoded path without a final "/"

    const std::atomic<bool> *m_cancelFlag;
    QString m_lastError;
    bool m_outcomeUnknown = false;
};

// A connection's failure in words: cancelled, no answer in time, no connection, or the status.
QString describeFailure(const WebDAVClientConnection &connection);
