#pragma once

#include <atomic>

// A process-wide service the shell or a test may replace. current() answers the installed object,
// or the shipped fallback while none is installed; the installer keeps ownership.
//
//   class Clock : public Installable<Clock> { ... };
//   template <> Clock *Installable<Clock>::fallback();   // in the header, after the class
//   template <> Clock *Installable<Clock>::fallback() { static SystemClock c; return &c; }  // .cpp
template<typename T>
class Installable
{
public:
    static T *current()
    {
        T *installed = slot().load(std::memory_order_acquire);
        return installed ? installed : fallback();
    }
    // nullptr puts the fallback back.
    static void setCurrent(T *object) { slot().store(object, std::memory_order_release); }

    // Installs an object for a scope and puts the previous one back when the scope ends.
    class Scoped
    {
    public:
        explicit Scoped(T *object) : m_previous(slot().exchange(object)) { }
        ~Scoped() { slot().store(m_previous); }
        Scoped(const Scoped &) = delete;
        Scoped &operator=(const Scoped &) = delete;

    private:
        T *m_previous;
    };

protected:
    ~Installable() = default;

private:
    static std::atomic<T *> &slot()
    {
        static std::atomic<T *> installed {nullptr};
        return installed;
    }
    static T *fallback();
};
