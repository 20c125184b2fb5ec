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

class QNetworkAccessManager;
class WebDAVClientConnection;
struct WebDAVRequest;

// Lists folders and changes items on the current reader. Every operation blocks the calling
// thread (a worker) and runs its event loop meanwhile. One client is used by one thread at a time;
// cancel() may come from any thread.
class WebDAVClient
{
public:
    enum class MkcolResult { Created, AlreadyExists, Failed };

    WebDAVClient();
    ~WebDAVClient();
    WebDAVClient(const WebDAVClient &) = delete;
    WebDAVClient &operator=(const WebDAVClient &) = delete;

    // Appends the folder's entries (never the folder itself) to `list`. With `recursive` every
    // entry is named by its full path from the reader's root and folders are descended into
    // (never "/config"), depth-first after the folder's own entries.
    bool listDir(const QUrl &folder, FileItemList &list, bool recursive);
    // Clears `cancelled`, then lists one level.
    bool listDir(const QUrl &folder, FileItemList &list);
    // The item's entry (named "."), or nullptr.
    FileItemPtr getFileInfo(const QUrl &item);
    // Deletes in order and stops at the first failure; `deleted` receives the items done.
    bool deleteFiles(const QList<QUrl> &items, QList<QUrl> *deleted = nullptr);
    // Renames within the item's folder; refused when the name is taken (status 412).
    bool rename(const QUrl &item, const QString &newName);
    // MKCOL; an existing folder answering 405 counts as existing.
    MkcolResult mkcol(const QUrl &folder);
    bool createDirectory(const QUrl &folder) { return mkcol(folder) != MkcolResult::Failed; }

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    void setMediaFormats(bool mediaOnly) { m_mediaFormats = mediaOnly; }
    bool mediaFormats() const { return m_mediaFormats; }
    void setDelegate(FileSystemClientDelegate *delegate) { m_delegate = delegate; }

    // The reader of the latest request and the HTTP status of its latest reply (0: none).
    ServerItemPtr webdavItem() const { return m_webdavItem; }
    unsigned lastStatusCode() const { return m_lastStatus; }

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
    QNetworkAccessManager *manager();

    std::atomic<bool> m_cancelled {false};
    bool m_mediaFormats = false;
    FileSystemClientDelegate *m_delegate = nullptr;
    ServerItemPtr m_webdavItem;
    unsigned m_lastStatus = 0;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QThread *m_managerThread = nullptr;
};
