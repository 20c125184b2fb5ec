/*
 * Searches names on a worker and shows matches on the main thread while a listing is still
 * running. search() queues a request and starts a worker unless one is busy; the worker takes the
 * newest request, lists its scope or reuses the kept list, runs a Matcher over it and posts the
 * matches to deliver(), which accepts only the latest generation. Worker and object meet in State,
 * held by shared pointer so that it outlives the object if the worker is still running. Its mutex
 * guards the queue and the busy flag, while the kept lists are touched by the worker alone.
 */
#include "files/FileSearch.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace {

// How often matches found during a long listing are shown.
constexpr qint64 PartialIntervalMs = 100;

// Works on a view, without copying, because it runs for every entry on every search. A name made
// only of slashes gives an empty view.
QStringView lastComponent(QStringView name)
{
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

// Gives the first storage, in list order, whose encoded URL begins the folder's. Storages with an
// empty URL are passed over, since an empty text begins every other.
std::optional<FileSearchStorage> storageHolding(const QUrl &url, const FileSearchStorages &storages)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    for (const FileSearchStorage &storage : storages) {
        if (!storage.url.isEmpty() && text.startsWith(storage.url.toString(QUrl::FullyEncoded)))
            return storage;
    }
    return std::nullopt;
}

QDateTime modificationTime(const struct stat &status)
{
    // Nanoseconds are cut to milliseconds: 1 s and 500000000 ns become 1500.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

// Walks `path` depth-first, each folder followed by its contents, in the order the disk gives (the
// results are sorted anyway). Answers false when cancelled.
bool walk(const QByteArray &path, FileSearchEntries &out, const std::function<void()> &listed,
    const std::atomic<bool> &cancelled, qsizetype &sinceReport)
{
    // Cancelling is noticed on entering a folder, so the folder being read is still finished.
    if (cancelled)
        return false;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return true; // an unreadable folder holds nothing to find
    struct Child
    {
        QByteArray name;
        bool isDirectory;
        bool isLink;
    };
    // The whole folder is read and its handle closed before any subfolder is entered. A deep tree
    // thus keeps one directory open at a time, not one per level.
    std::vector<Child> children;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden entries, and "." and ".."
        bool isDirectory = entry->d_type == DT_DIR;
        const bool isLink = entry->d_type == DT_LNK;
        // The type from readdir() spares a status call for ordinary entries. Some file systems
        // leave it unknown, and a link's own type does not tell whether it leads to a folder, so
        // these two are looked up; a broken link fails here and is left out.
        if (isLink || entry->d_type == DT_UNKNOWN) {
            // Only an entry that still exists counts; a link counts as what it points to.
            struct stat status;
            if (::fstatat(dirFd, entry->d_name, &status, 0) != 0)
                continue;
            isDirectory = S_ISDIR(status.st_mode);
        }
        children.push_back({QByteArray(entry->d_name), isDirectory, isLink});
    }
    ::closedir(dir);

    // Keeps the root from producing "//name".
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    for (const Child &child : children) {
        const QByteArray full = prefix + child.name;
        FileSearchEntry found;
        found.name = QFile::decodeName(full);
        found.isDirectory = child.isDirectory;
        found.described = false;
        out.push_back(std::move(found));
        // The counter is passed by reference through the recursion, so a report comes after every
        // 512 entries of the whole tree, not of each folder.
        if (++sinceReport >= 512) {
            sinceReport = 0;
            listed();
        }
        // A link to a folder is found, but what it leads to is not searched (it may lead upwards).
        if (child.isDirectory && !child.isLink && !walk(full, out, listed, cancelled, sinceReport))
            return false;
    }
    return true;
}

} // namespace

namespace FileSearchRules {

QStringList words(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool matches(QStringView name, const QStringList &words)
{
    const QStringView last = lastComponent(name);
    // An empty word would be contained in every name, so callers should pass lists from words(),
    // which drops them. With no words at all nothing matches.
    return std::any_of(words.cbegin(), words.cend(),
        [last](const QString &word) { return last.contains(word, Qt::CaseInsensitive); });
}

QString storageTitle(int storageType)
{
    if (storageType == StorageTypeOffline)
        return localized("Offline Files");
    if (storageType == StorageTypeSD)
        return localized("SD Card");
    return localized("USB Drive");
}

QStringList scopeTitles(int storageType)
{
    return {localized("This folder"), storageTitle(storageType), localized("All")};
}

} // namespace FileSearchRules

FileSearchStorages currentSearchStorages()
{
    FileSearchStorages storages;
    for (const StorageInfoPtr &storage : Setting::sharedInstance()->storages) {
        if (storage)
            storages.append({storage->type, storage->url});
    }
    return storages;
}

QUrl fileSearchResultUrl(const FileItemPtr &result, const FileSearchStorages &storages)
{
    if (!result)
        return {};
    for (const FileSearchStorage &storage : storages) {
        if (storage.type != result->storageType)
            continue;
        const QUrl base(QStringLiteral("%1://%2/").arg(storage.url.scheme(), storage.url.host()));
        return Setting::urlWithFullPath(base, result);
    }
    return {};
}

// The item must not be null. It is moved last, after its name and folder flag have been read.
FileSearchEntry FileSearchEntry::of(FileItemPtr item)
{
    FileSearchEntry entry;
    entry.name = item->name;
    entry.isDirectory = item->isDirectory;
    entry.item = std::move(item);
    return entry;
}

// The entry must already have its item. If the status call fails, size and date stay as they were,
// but the entry is still marked described, so later searches do not try again.
void FileSearchLister::describe(FileSearchEntry &entry)
{
    struct stat status;
    if (::stat(QFile::encodeName(entry.item->name).constData(), &status) == 0) {
        entry.item->size = entry.item->isDirectory ? 0 : qint64(status.st_size);
        entry.item->date = modificationTime(status);
    }
    entry.described = true;
}

bool DefaultFileSearchLister::list(const QUrl &folder, FileSearchEntries &out,
    const std::function<void()> &listed, const std::atomic<bool> &cancelled)
{
    if (folder.isLocalFile()) {
        qsizetype sinceReport = 0;
        const bool complete =
            walk(QFile::encodeName(folder.toLocalFile()), out, listed, cancelled, sinceReport);
        listed();
        return complete;
    }
    if (cancelled)
        return false;
    WebDAVClient client;
    {
        std::lock_guard lock(m_mutex);
        // Published under the lock so that cancel(), called from another thread, can reach the
        // client while it lists.
        m_running = &client;
    }
    FileItemList items;
    const bool complete = client.listDir(folder, items, true);
    {
        // Cleared before the client goes out of scope. cancel() holds the same lock during its
        // call, so it cannot reach a client that is already destroyed.
        std::lock_guard lock(m_mutex);
        m_running = nullptr;
    }
    // Whatever items were received are added even after a failed listing, so their matches can
    // still be shown.
    out.reserve(out.size() + size_t(items.size()));
    for (FileItemPtr &item : items)
        out.push_back(FileSearchEntry::of(std::move(item)));
    listed();
    // A cancel that arrived during the listing also makes it incomplete, whatever the client
    // answered.
    return complete && !cancelled;
}

void DefaultFileSearchLister::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_running->cancel();
}

// ---- The search ----

struct FileSearch::Request
{
    Keyword keyword;
    // The number of the search() call, which deliver() compares with the latest.
    quint64 generation = 0;
    QUrl url;
    // Copied on the main thread when the request is made, so the worker lists from this copy and
    // not from the settings.
    FileSearchStorages storages;
    int sortType = 0;
};

struct FileSearch::State
{
    std::shared_ptr<FileSearchLister> lister;
    // Atomic because the walk reads it without taking the mutex.
    std::atomic<bool> cancelled {false};

    std::mutex mutex; // guards the queue, the busy flag and the owner
    QList<Request> queue;
    bool busy = false;
    FileSearch *owner = nullptr; // read on the main thread only

    // The worker's own: each scope's complete list, once it has been built.
    std::optional<FileSearchEntries> lists[3];

    bool newerRequestWaiting()
    {
        std::lock_guard lock(mutex);
        return !queue.isEmpty();
    }
};

namespace {

// The matches of a list, gathered as the list grows.
class Matcher
{
public:
    Matcher(FileSearchLister &lister, const QStringList &words, int sortType)
        : m_lister(lister), m_words(words), m_sortType(sortType)
    { }

    void scan(FileSearchEntries &entries)
    {
        // Resumes where the last call stopped, so each entry is tested once however often the list
        // grows. It counts by index because growth may move the vector's contents.
        for (; m_scanned < entries.size(); ++m_scanned) {
            FileSearchEntry &entry = entries[m_scanned];
            if (!FileSearchRules::matches(entry.name, m_words))
                continue;
            // The item stays in the entry. When the list is kept, a later search that matches it
            // again needs neither a new item nor another status call.
            if (!entry.item) {
                entry.item = FileItem::itemWithName(entry.name);
                entry.item->isDirectory = entry.isDirectory;
                entry.item->storageType = entry.storageType;
            }
            if (!entry.described)
                m_lister.describe(entry);
            m_found.append(entry.item);
        }
    }
    FileItemList sorted() const
    {
        // Sorts a copy, since this is called for every partial answer while matches are still
        // being added.
        FileItemList list = m_found;
        sortFileItems(list, m_sortType);
        return list;
    }
    bool hasFound() const { return !m_found.isEmpty(); }

private:
    FileSearchLister &m_lister;
    QStringList m_words;
    int m_sortType;
    size_t m_scanned = 0;
    FileItemList m_found;
};

using Partial = std::function<void(const FileItemList &)>;

// Lists `url` into `out`, giving every new entry `storageType` and showing matches as they come.
bool listInto(FileSearch::State &state, const QUrl &url, int storageType, FileSearchEntries &out,
    Matcher &matcher, const Partial &partial)
{
    // Starts at the present end: when several storages share one list, the entries of earlier ones
    // keep their own type.
    size_t stamped = out.size();
    QElapsedTimer sincePartial;
    bool shownAny = false;
    const auto listed = [&] {
        // The type must be set before the scan below, which copies it into the items it makes.
        for (; stamped < out.size(); ++stamped) {
            out[stamped].storageType = storageType;
            if (out[stamped].item)
                out[stamped].item->storageType = storageType;
        }
        matcher.scan(out);
        // The first match at once, then now and then; nothing once a newer request waits.
        if (!matcher.hasFound() || (shownAny && sincePartial.elapsed() < PartialIntervalMs))
            return;
        if (state.newerRequestWaiting())
            return;
        partial(matcher.sorted());
        // Starts the interval. A report 40 ms later adds its matches but shows nothing; one at 100
        // ms or more shows everything found so far.
        shownAny = true;
        sincePartial.start();
    };
    const bool complete = state.lister->list(url, out, listed, state.cancelled);
    // Catches entries a lister appended after its last report. Those already stamped and scanned
    // are not visited again.
    listed();
    return complete;
}

} // namespace

FileSearch::FileSearch(QObject *parent, std::shared_ptr<FileSearchLister> lister)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->lister = lister ? std::move(lister) : std::make_shared<DefaultFileSearchLister>();
    m_state->owner = this;
}

FileSearch::~FileSearch()
{
    {
        // Answers already posted find no owner and are dropped, and no queued request is left for
        // the worker.
        std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
        m_state->queue.clear();
    }
    // Set before the lister is cancelled, so a worker coming back from an interrupted listing
    // finds it and takes no further request.
    m_state->cancelled = true;
    m_state->lister->cancel();
}

void FileSearch::search(const QString &text, int scope)
{
    m_lastText = text;
    m_lastScope = scope;
    Request request;
    request.keyword = {text, scope};
    request.generation = ++m_generation;
    request.url = m_url;
    request.storages = currentSearchStorages();
    request.sortType = Setting::sharedInstance()->fileSortType;
    {
        // Adding the request and testing the busy flag share one lock. The worker clears the flag
        // under the same lock, and only when the queue is empty or the search is cancelled, so a
        // request is either seen by the running worker or starts a new one.
        std::lock_guard lock(m_state->mutex);
        m_state->queue.append(std::move(request));
        if (m_state->busy)
            return; // the running worker serves the newest request
        m_state->busy = true;
    }
    // Reached only when a new worker starts. While one is busy, the results shown stay until newer
    // ones replace them.
    m_items.clear();
    emit itemsChanged();
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged(true);
    }
    startWorker();
}

void FileSearch::startWorker()
{
    const std::shared_ptr<State> state = m_state;
    // Holds the state, not the object. The owner is tested and used in one go on the main thread,
    // where the object also lives, so it cannot vanish between the two.
    const auto post = [state](quint64 generation, FileItemList items, FileSearchStorages storages) {
        runOnMain([state, generation, items = std::move(items), storages = std::move(storages)] {
            if (state->owner)
                state->owner->deliver(generation, items, storages);
        });
    };
    const auto serve = [state, post] {
        for (;;) {
            Request request;
            {
                std::lock_guard lock(state->mutex);
                if (state->queue.isEmpty() || state->cancelled) {
                    state->busy = false;
                    return;
                }
                // With "a", "ab" and "abc" waiting, only "abc" is served.
                request = state->queue.takeLast();
                state->queue.clear(); // requests typed in between are skipped
            }
            const QStringList words = FileSearchRules::words(request.keyword.keyword);
            if (words.isEmpty() || request.url.isEmpty()) {
                // An empty answer is still posted, so the results of the previous text disappear.
                post(request.generation, {}, request.storages);
                continue;
            }
            // Keeps the index within the three slots of the kept lists.
            const int scope = std::clamp(request.keyword.type, 0, 2);
            Matcher matcher(*state->lister, words, request.sortType);
            const Partial partial = [&](const FileItemList &items) {
                post(request.generation, items, request.storages);
            };
            if (std::optional<FileSearchEntries> &cached = state->lists[scope]) {
                matcher.scan(*cached);
            } else {
                // Built apart from the kept slot, so a failed or cancelled listing is thrown away
                // and the slot stays empty.
                FileSearchEntries built;
                bool complete = true;
                const std::optional<FileSearchStorage> holder = storageHolding(request.url, request.storages);
                if (scope == FileSearchScopeFolder) {
                    complete =
                        listInto(*state, request.url, holder ? holder->type : 0, built, matcher, partial);
                } else if (scope == FileSearchScopeStorage) {
                    // Without a holding storage there is nothing to list and the answer is empty;
                    // the folder scope above lists even then, with type 0.
                    if (holder)
                        complete = listInto(*state, holder->url, holder->type, built, matcher, partial);
                } else {
                    // Storage by storage, in order; the first that cannot be listed ends the walk.
                    for (const FileSearchStorage &storage : request.storages) {
                        if (storage.url.isEmpty())
                            continue;
                        if (!listInto(*state, storage.url, storage.type, built, matcher, partial)) {
                            complete = false;
                            break;
                        }
                    }
                }
                // Only a complete list is kept; after a failure the next search lists again.
                if (complete && !state->cancelled)
                    cached = std::move(built);
            }
            // Sent for incomplete listings too, with the matches found up to then. The matcher has
            // its own item pointers, so it does not matter that the list was moved or is gone.
            post(request.generation, matcher.sorted(), request.storages);
        }
    };
    // The callback may run after the search object has been destroyed.
    QPointer<FileSearch> guard(this);
    Background::run(this, serve, [guard, state](bool) {
        if (!guard)
            return;
        bool busy;
        {
            std::lock_guard lock(state->mutex);
            busy = state->busy;
        }
        // search() may have started another worker between this one's end and this callback. The
        // flag is then set again and loading must stay on.
        if (!busy && guard->m_loading) {
            guard->m_loading = false;
            emit guard->loadingChanged(false);
        }
    });
}

void FileSearch::deliver(quint64 generation, const FileItemList &items, const FileSearchStorages &storages)
{
    // An answer for an older request arrives late: a newer one has been asked for since.
    if (generation != m_generation)
        return;
    // Items and storages change together before the signal, so a listener can build result URLs
    // from the storages these items were found with.
    m_items = items;
    m_itemStorages = storages;
    emit itemsChanged();
}
