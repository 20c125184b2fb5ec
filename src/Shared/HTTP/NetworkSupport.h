#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <memory>

// A worker thread not started by QThread gets its event dispatcher with its first QEventLoop;
// timers and sockets made before that would never fire.
inline void prepareThreadEventLoop()
{
    QEventLoop ensureDispatcher;
}

// The reader sits on the local network: its requests, and its credentials, never go to a proxy.
inline std::unique_ptr<QNetworkAccessManager> readerNetworkManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxy(QNetworkProxy::NoProxy);
    return manager;
}
