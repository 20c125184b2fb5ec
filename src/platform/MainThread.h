#pragma once

#include <functional>

class QObject;

// True on the Qt GUI thread (the application's main thread).
bool isMainThread();

// Calls `fn` directly on the main thread; from a worker, queues it to the main thread and,
// when `wait` is true, blocks until it has run. Needs a QCoreApplication.
void runOnMain(std::function<void()> fn, bool wait = false);

// The same for the thread `context` lives on; the call is dropped when `context` is gone by then.
void runOnThreadOf(QObject *context, std::function<void()> fn, bool wait = false);
