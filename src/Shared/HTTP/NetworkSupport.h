#pragma once

#include <QEventLoop>

// A worker thread not started by QThread gets its event dispatcher with its first QEventLoop;
// timers and sockets made before that would never fire.
inline void prepareThreadEventLoop()
{
    QEventLoop ensureDispatcher;
}
