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
        ActionSheets,
        SlotCount
    };

    // How a slot's object is made and ended. Only `create` is needed.
    template<class T>
    struct Spec
    {
        std::unique_ptr<T> (*create)() = nullptr;
        // Runs once the object is reachable through its slot (a load that calls back into it).
        void (*published)(T &) = nullptr;
        // Asks the object's threads to stop and joins them.
        void (*stop)(T &) = nullptr;
        // Writes the object's archives; runs after every slot has stopped.
        void (*save)(T &) = nullptr;
    };

    // The slot's object, created from `spec` when there is none. `spec` must outlive the process
    // (a static constant of the accessor).
    template<class T>
    static T *obtain(Slot slot, const Spec<T> &spec)
    {
        if (void *existing = s_objects[slot].load(std::memory_order_acquire))
            return static_cast<T *>(existing);
        return static_cast<T *>(create(slot, &spec, &Thunks<T>::table));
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
        void *(*make)(const void *spec);
        void (*published)(const void *spec, void *object);
        void (*stop)(const void *spec, void *object);
        void (*save)(const void *spec, void *object);
        void (*destroy)(void *object);
    };
    template<class T>
    struct Thunks
    {
        static const Spec<T> &of(const void *spec) { return *static_cast<const Spec<T> *>(spec); }
        static T &as(void *object) { return *static_cast<T *>(object); }
        static void *make(const void *spec) { return of(spec).create().release(); }
        static void published(const void *spec, void *object)
        {
            if (of(spec).published)
                of(spec).published(as(object));
        }
        static void stop(const void *spec, void *object)
        {
            if (of(spec).stop)
                of(spec).stop(as(object));
        }
        static void save(const void *spec, void *object)
        {
            if (of(spec).save)
                of(spec).save(as(object));
        }
        static void destroy(void *object) { delete static_cast<T *>(object); }
        static constexpr Table table {make, published, stop, save, destroy};
    };

    static void *create(Slot slot, const void *spec, const Table *table);
    static void tearDown(bool writeArchives);
    static void destroy(Slot slot, bool stopFirst);

    static std::atomic<void *> s_objects[SlotCount];
};
