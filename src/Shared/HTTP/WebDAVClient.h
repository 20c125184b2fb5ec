#pragma once

#include "Shared/HTTP/FileItemParser.h"
#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/ServerItem.h"

#include <QList>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <memory>

class WebDAVClientConnection;
struct WebDAVRequest;

// Lists folders and changes items on the current reader. Every operation blocks the calling
// thread (a worker) and runs its event loop meanwhile. One client is used by one thread at a time;
// cancel() may come from any thread.
class WebDAVClient
{
public:
    enum class MkcolResult { Created, AlreadyExists, Failed };
    // Why the latest operation failed.
    enum class Failure { None, NoReader, Cancelled, TimedOut, Connection, Unauthorized, Status, Malformed };

    WebDAVClient();
    ~WebDAVClient();
    WebDAVClient(const WebDAVClient &) = delete;
    WebDAVClient &operator=(const WebDAVClient &) = delete;

    // Appends the folder's entries (never the folder itself) to `list`. With `recursive` every
    // entry is named by its full path from the reader's root and folders are descended into
    // (never "/config"), depth-first after the folder's own entries; a sub-folder that cannot be
    // listed fails the whole listing (what was appended until then stays).
    bool listDir(const QUrl &folder, FileItemList &list, bool recursive);
    // Clears `cancelled`, then lists one level.
    bool listDir(const QUrl &folder, FileItemList &list);
    // The item's entry (named "."), or nullptr.
    FileItemPtr getFileInfo(const QUrl &item);
    // The item URL as the reader knows it: with a final "/" when a Depth-0 PROPFIND finds a folder,
    // without when it finds a file. Invalid when the reader knows no such item (or could not say).
    QUrl resolveItem(const QUrl &item);
    // Deletes in order and stops at the first failure; `deleted` receives the items done.
    bool deleteFiles(const QList<QUrl> &items, QList<QUrl> *deleted = nullptr);
    // Renames within the item's folder; refused when the name is taken (status 412).
    bool rename(const QUrl &item, const QString &newName);
    // MKCOL; an existing folder answering 405 counts as existing.
    MkcolResult mkcol(const QUrl &folder);
    bool createDirectory(const QUrl &folder) { return mkcol(folder) != MkcolResult::Failed; }

    // Stops the running request, whatever it is; a listing also refuses until cleared.
    void cancel()
    {
        m_cancelled = true;
        m_cancelRunning = true;
    }
    bool isCancelled() const { return m_cancelled; }
    void setMediaFormats(bool mediaOnly) { m_mediaFormats = mediaOnly; }
    bool mediaFormats() const { return m_mediaFormats; }
    void setDelegate(FileSystemClientDelegate *delegate) { m_delegate = delegate; }

    // The reader of the latest request and the HTTP status of its latest reply (0: none).
    ServerItemPtr webdavItem() const { return m_webdavItem; }
    unsigned lastStatusCode() const { return m_lastStatus; }
    Failure lastFailure() const { return m_failure; }
    // The latest failure in words ("unauthorised (status 401)", "the reply could not be read: ...").
    QString lastError() const;

    // One item of the shared delete behaviour: a local item ("file" URL) is removed with its
    // contents, a reader item gets a DELETE request.
    bool deleteItem(const QUrl &item);
    // A name that stays one entry of its folder: not empty, ".", ".." and without "/" or NUL.
    static bool isUsableName(const QString &name);

private:
    bool listFolder(const QUrl &folder, FileItemList &list, bool recursive);
    // Sends the request and waits, bounded; answers the finished connection.
    std::unique_ptr<WebDAVClientConnection> send(const WebDAVRequest &request);
    bool refreshReader();
    // Records the outcome of a connection; answers whether it succeeded with a 2xx status.
    bool judge(const WebDAVClientConnection &connection);
    void failWith(Failure failure, const QString &detail = {});

    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_cancelRunning {false};
    Failure m_failure = Failure::None;
    QString m_failureDetail;
    bool m_mediaFormats = false;
    FileSystemClientDelegate *m_delegate = nullptr;
    ServerItemPtr m_webdavItem;
    unsigned m_lastStatus = 0;
};
