#include "platform/NotificationCenter.h"

#include "platform/AppServices.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter *NotificationCenter::defaultCenter()
{
    static const AppServices::Recipe<NotificationCenter> recipe {[] {
        auto center = std::make_unique<NotificationCenter>();
        if (auto *app = QCoreApplication::instance(); app && center->thread() != app->thread())
            center->moveToThread(app->thread());
        return center;
    }};
    return AppServices::obtain(AppServices::Notifications, recipe);
}

void NotificationCenter::addObserver(const QObject *owner, const QString &name, NotificationHandler handler)
{
    if (!owner || !handler)
        return;
    bool watch = false;
    {
        std::lock_guard lock(m_mutex);
        m_observers[name].push_back(Observer {QPointer<const QObject>(owner), owner, std::move(handler),
            std::make_shared<std::atomic<bool>>(true)});
        if (!m_watchedOwners.contains(owner)) {
            m_watchedOwners.insert(owner);
            watch = true;
        }
    }
    // Direct, so the observers are gone before the owner's address can be reused.
    if (watch)
        connect(
            owner, &QObject::destroyed, this, [this, owner] { forgetOwner(owner); }, Qt::DirectConnection);
}

void NotificationCenter::removeObserver(const QObject *owner, const QString &name)
{
    if (!owner)
        return;
    std::lock_guard lock(m_mutex);
    auto removeFrom = [owner](std::vector<Observer> &list) {
        std::erase_if(list, [owner](const Observer &o) {
            if (o.key != owner)
                return false;
            *o.active = false;
            return true;
        });
    };
    if (name.isEmpty()) {
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            removeFrom(it.value());
            it = it.value().empty() ? m_observers.erase(it) : std::next(it);
        }
        return;
    }
    auto it = m_observers.find(name);
    if (it == m_observers.end())
        return;
    removeFrom(it.value());
    if (it.value().empty())
        m_observers.erase(it);
}

void NotificationCenter::forgetOwner(const QObject *owner)
{
    removeObserver(owner);
    std::lock_guard lock(m_mutex);
    m_watchedOwners.remove(owner);
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    // Observers only ever run on the main thread; a stray post from a worker is handed over.
    if (!isMainThread()) {
        postOnMainThread(name, object, false);
        return;
    }
    std::vector<Observer> snapshot;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_observers.constFind(name);
        if (it == m_observers.cend())
            return;
        snapshot = it.value();
    }
    // Handlers may add or remove observers (or delete owners) while this runs.
    for (const Observer &observer : snapshot) {
        if (!*observer.active || observer.owner.isNull())
            continue;
        observer.handler(object);
    }
}

void NotificationCenter::postOnMainThread(const QString &name, const QVariant &object, bool wait)
{
    if (isMainThread()) {
        post(name, object);
        return;
    }
    // The copies keep the name and the object alive until the post has happened. Queued to the centre
    // itself, so that a post still waiting when the centre ends at quit is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, name, object] { post(name, object); },
        wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}
