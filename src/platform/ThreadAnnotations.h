#pragma once

// Happens-before edges announced to ThreadSanitizer by hand, where the tool cannot see the ordering
// itself: the system's Qt is not built with it, and code that runs inside Qt's event dispatch on the
// main thread has its locks ignored. Other builds compile nothing.
#if defined(__SANITIZE_THREAD__)
#define ZK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZK_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZK_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

// Everything this thread wrote before is visible to a thread that calls announceAcquire(address) after.
inline void announceRelease([[maybe_unused]] const void *address)
{
#ifdef ZK_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(address));
#endif
}

inline void announceAcquire([[maybe_unused]] const void *address)
{
#ifdef ZK_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(address));
#endif
}
