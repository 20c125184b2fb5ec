#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QLocalServer;
class QLockFile;
class QLocalSocket;

// One running instance per user session: a later launch, whatever its options, hands its files and
// URLs to the running one over a local socket that only this user can reach, then exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket path, in the user's runtime folder. It depends on nothing a launch is given, so
    // every launch in the session finds the same running instance.
    static QString serverName();

    // Hands `files` and `urls` to the running instance; true when it took them.
    bool forwardToRunning(const QStringList &files, const QList<QUrl> &urls, int timeoutMs = 5000);

    enum class ListenResult { Listening, OtherRunning, Failed };
    // Becomes the running instance; a stale socket or lock left by a crashed one is replaced.
    ListenResult listen();

    // The largest message accepted, in bytes.
    static constexpr int MaxMessageSize = 1 << 20;

signals:
    // A later launch handed these in (the lists may both be empty: it only asked to be shown).
    void received(const QStringList &files, const QList<QUrl> &urls);

private:
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    // Held while this is the running instance: Qt replaces a socket file even while it is served.
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
