#pragma once

#include "Shared/Setting/FileItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class WebDAVClient;
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Where a search looks: below the folder, the whole storage that holds it, or every storage.
enum FileSearchScope : int { FileSearchScopeFolder = 0, FileSearchScopeStorage = 1, FileSearchScopeAll = 2 };

// One search request: the text typed and the scope chosen when it was typed.
struct Keyword
{
    QString keyword;
    int type = FileSearchScopeFolder;
};

// Where the search screen reports what the user chose.
class FileSearchDelegate
{
public:
    virtual ~FileSearchDelegate() = default;
    // `results` is a snapshot of the list shown; `index` the tapped entry.
    virtual void fileSearchDidSelectFileIn(const FileItemList &results, int index) = 0;
    // The detail button of the result with this item URL was tapped.
    virtual void fileSearchShowInfo(const QUrl &url) = 0;
};

namespace FileSearchRules {
// The words of a search text: split at white space, empty words dropped.
QStringList words(const QString &text);
// True when any word occurs, ignoring case, in the last path component of `name`.
bool matches(QStringView name, const QStringList &words);
// "Offline Files", "SD Card" or "USB Drive" for a storage type.
QString storageTitle(int storageType);
// The three scope titles for a folder on a storage of `storageType`.
QStringList scopeTitles(int storageType);
} // namespace FileSearchRules

// A storage as the search saw it when the request was made.
struct FileSearchStorage
{
    int type = 0;
    QUrl url;
};
using FileSearchStorages = QList<FileSearchStorage>;

// The storages of the settings now (main thread).
FileSearchStorages currentSearchStorages();
// The item URL of a result: its name below "scheme://host/" of the storage its type names.
QUrl fileSearchResultUrl(const FileItemPtr &result, const FileSearchStorages &storages);

// One entry of a scope's list. A local entry becomes a described item (size, date) only once it
// matches, so a walk of a large tree costs one directory read per folder rather than an item and a
// file-status call per entry.
struct FileSearchEntry
{
    QString name; // the full path
    bool isDirectory = false;
    int storageType = 0;
    FileItemPtr item; // made when first found
    bool described = true;

    // An entry for an item that is already described (a reader's listing gives everything).
    static FileSearchEntry of(FileItemPtr item);
};
using FileSearchEntries = std::vector<FileSearchEntry>;

// How the entries below a folder are found. The search asks from its worker thread.
class FileSearchLister
{
public:
    virtual ~FileSearchLister() = default;
    // Appends every entry below `folder` (recursively) to `out`. Calls `listed` now and then with
    // what has been appended so far, so matches show while a long listing runs. Answers false when
    // the listing failed or `cancelled` was set (what was appended stays).
    virtual bool list(const QUrl &folder, FileSearchEntries &out, const std::function<void()> &listed,
        const std::atomic<bool> &cancelled) = 0;
    // Fills in size and date of a local entry that was not described while listing.
    virtual void describe(FileSearchEntry &entry);
    // Stops a running listing soon (from any thread).
    virtual void cancel() { }
};

// Local folders walked from the disk (names beginning with "." skipped, symbolic links to folders
// listed but never entered), reader folders listed by WebDAV.
class DefaultFileSearchLister : public FileSearchLister
{
public:
    bool list(const QUrl &folder, FileSearchEntries &out, const std::function<void()> &listed,
        const std::atomic<bool> &cancelled) override;
    void cancel() override;

private:
    std::mutex m_mutex;
    WebDAVClient *m_running = nullptr;
};

// Finds files and folders by name while the user types. Requests queue; one worker at a time serves
// only the newest, so keystrokes typed while a pass runs are skipped. Each scope's list is built
// once by a complete listing and reused; a listing that failed is searched but not kept, so the
// next search lists again. Lives on the main thread; results arrive there.
class FileSearch : public QObject
{
    Q_OBJECT
public:
    explicit FileSearch(QObject *parent = nullptr, std::shared_ptr<FileSearchLister> lister = {});
    ~FileSearch() override;

    // The folder searched below (its storage gives scope 1).
    void setUrl(const QUrl &url) { m_url = url; }
    QUrl url() const { return m_url; }
    // Queues a request for `text` in `scope`. The storages and the sort order are taken now.
    void search(const QString &text, int scope);
    // The latest text asked for (the screen shows it again when it comes back).
    QString lastText() const { return m_lastText; }
    int lastScope() const { return m_lastScope; }

    bool isLoading() const { return m_loading; }
    // The results shown, sorted by the sort order of their request.
    const FileItemList &items() const { return m_items; }
    // The storages the shown results were found with.
    const FileSearchStorages &storages() const { return m_itemStorages; }

signals:
    void itemsChanged();
    void loadingChanged(bool loading);

public:
    // What the worker shares with the object (defined with the worker).
    struct Request;
    struct State;

private:
    void startWorker();
    void deliver(quint64 generation, const FileItemList &items, const FileSearchStorages &storages);

    std::shared_ptr<State> m_state;
    QUrl m_url;
    QString m_lastText;
    int m_lastScope = FileSearchScopeFolder;
    quint64 m_generation = 0;
    bool m_loading = false;
    FileItemList m_items;
    FileSearchStorages m_itemStorages;
};
