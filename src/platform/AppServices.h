#pragma once

#include <atomic>
#include <memory>

// The composition root of the process objects. Each object lives in one slot; slots are created in
// the order below and torn down in reverse at quit: first every background worker and each object's
// threads are joined, then the archives are written, then the objects go. The objects' own class
// operations (Setting::sharedInstance() and the rest) forward here, and create their slot's object on
// first use when nothing started the root (tests, tools).
class AppServices
{
public:
    enum Slot : int {
        Notifications,
        ScreenAwake,
        Settings,
        ReaderConfiguration,
        SetupAnswers,
        MediaLibrary,
        Player,
        Subtitles,
        Transfers,
        PhotoTransfers,
        ActionSheets,
        SlotCount
    };

    // How a slot's object is made and ended. Only `create` is needed.
    template<class T>
    struct Recipe
    {
        std::unique_ptr<T> (*create)() = nullptr;
        // Runs once the object is reachable through its slot (a load that calls back into it).
        void (*published)(T &) = nullptr;
        // Asks the object's threads to stop and joins them.
        void (*stop)(T &) = nullptr;
        // Writes the object's archives; runs after every slot has stopped.
        void (*save)(T &) = nullptr;
    };

    // The slot's object, created from `recipe` when there is none. `recipe` must outlive the process
    // (a static constant of the accessor).
    template<class T>
    static T *obtain(Slot slot, const Recipe<T> &recipe)
    {
        if (void *existing = s_objects[slot].load(std::memory_order_acquire))
            return static_cast<T *>(existing);
        return static_cast<T *>(create(slot, &recipe, &Thunks<T>::table));
    }
    // The slot's object, or nullptr.
    template<class T>
    static T *existing(Slot slot)
    {
        return static_cast<T *>(s_objects[slot].load(std::memory_order_acquire));
    }

    // Joins every background worker, then stops (in reverse), saves (in reverse) and destroys (in
    // reverse) every object. Accessors called afterwards create fresh objects again.
    static void shutdown();
    // Tests: the same without writing archives, so the next test starts from nothing.
    static void resetForTesting();
    // Tests: stops and destroys one slot's object without writing, so its next use loads it anew.
    static void reset(Slot slot);

private:
    struct Table
    {
        void *(*make)(const void *recipe);
        void (*published)(const void *recipe, void *object);
        void (*stop)(const void *recipe, void *object);
        void (*save)(const void *recipe, void *object);
        void (*destroy)(void *object);
    };
    template<class T>
    struct Thunks
    {
        static const Recipe<T> &of(const void *recipe) { return *static_cast<const Recipe<T> *>(recipe); }
        static T &as(void *object) { return *static_cast<T *>(object); }
        static void *make(const void *recipe) { return of(recipe).create().release(); }
        static void published(const void *recipe, void *object)
        {
            if (of(recipe).published)
                of(recipe).published(as(object));
        }
        static void stop(const void *recipe, void *object)
        {
            if (of(recipe).stop)
                of(recipe).stop(as(object));
        }
        static void save(const void *recipe, void *object)
        {
            if (of(recipe).save)
                of(recipe).save(as(object));
        }
        static void destroy(void *object) { delete static_cast<T *>(object); }
        static constexpr Table table {make, published, stop, save, destroy};
    };

    static void *create(Slot slot, const void *recipe, const Table *table);
    static void tearDown(bool writeArchives);
    static void destroy(Slot slot, bool stopFirst);

    static std::atomic<void *> s_objects[SlotCount];
};
