#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A notification carries nil (an invalid QVariant), a QUrl, a ServerItemPtr, a QString,
// a number or an IndexPath.
struct IndexPath
{
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath &) const = default;
};
Q_DECLARE_METATYPE(IndexPath)

using NotificationHandler = std::function<void(const QVariant &object)>;

// Named notifications. Observers are tied to an owner object and go away with it;
// every observer runs on the main thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter *defaultCenter();

    void addObserver(const QObject *owner, const QString &name, NotificationHandler handler);
    // Removes the owner's observers of `name`, or all of them when `name` is empty.
    void removeObserver(const QObject *owner, const QString &name = {});

    // Posts synchronously. Must be called on the main thread.
    void post(const QString &name, const QVariant &object = {});
    // Posts at once on the main thread; from a worker, hands the post to the main thread
    // and waits for it only when `wait` is true.
    void postOnMainThread(const QString &name, const QVariant &object = {}, bool wait = false);

private:
    struct Observer
    {
        QPointer<const QObject> owner;
        const QObject *key = nullptr;
        NotificationHandler handler;
        // Cleared on removal so that a dispatch already under way skips the observer.
        std::shared_ptr<std::atomic<bool>> active;
    };
    void forgetOwner(const QObject *owner);

    std::mutex m_mutex;
    QHash<QString, std::vector<Observer>> m_observers;
    QSet<const QObject *> m_watchedOwners;
};
