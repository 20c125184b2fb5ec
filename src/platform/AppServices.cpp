#include "platform/AppServices.h"

#include "platform/Background.h"

#include <mutex>

std::atomic<void *> AppServices::s_objects[AppServices::SlotCount];

namespace {

struct Entry
{
    const void *recipe = nullptr;
    const void *table = nullptr;
};

// Creation may recurse (an object's constructor reaches for the objects it builds on).
std::recursive_mutex g_mutex;
Entry g_entries[AppServices::SlotCount];

} // namespace

void *AppServices::create(Slot slot, const void *recipe, const Table *table)
{
    std::lock_guard lock(g_mutex);
    if (void *existing = s_objects[slot].load(std::memory_order_acquire))
        return existing;
    void *object = table->make(recipe);
    g_entries[slot] = Entry {recipe, table};
    s_objects[slot].store(object, std::memory_order_release);
    table->published(recipe, object);
    return object;
}

void AppServices::tearDown(bool writeArchives)
{
    // Workers first: they may still be using any of the objects.
    Background::joinAll();
    // Stopping and saving run without the lock: a stop keeps the main thread's events turning, and a
    // worker it waits for may still reach for an object.
    const auto each = [](void (*Table::*step)(const void *, void *)) {
        for (int slot = SlotCount - 1; slot >= 0; --slot) {
            Entry entry;
            void *object = nullptr;
            {
                std::lock_guard lock(g_mutex);
                entry = g_entries[slot];
                object = s_objects[slot].load(std::memory_order_acquire);
            }
            if (object)
                (static_cast<const Table *>(entry.table)->*step)(entry.recipe, object);
        }
    };
    each(&Table::stop);
    if (writeArchives)
        each(&Table::save);
    for (int slot = SlotCount - 1; slot >= 0; --slot)
        destroy(Slot(slot), false);
    Background::reopen();
}

void AppServices::destroy(Slot slot, bool stopFirst)
{
    Entry entry;
    void *object = nullptr;
    {
        std::lock_guard lock(g_mutex);
        entry = g_entries[slot];
        object = s_objects[slot].load(std::memory_order_acquire);
    }
    if (!object)
        return;
    const auto *table = static_cast<const Table *>(entry.table);
    if (stopFirst)
        table->stop(entry.recipe, object);
    {
        std::lock_guard lock(g_mutex);
        s_objects[slot].store(nullptr, std::memory_order_release);
        g_entries[slot] = {};
    }
    table->destroy(object);
}

void AppServices::shutdown()
{
    tearDown(true);
}

void AppServices::resetForTesting()
{
    tearDown(false);
}

void AppServices::reset(Slot slot)
{
    destroy(slot, true);
}
