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

// One running instance per documents folder: a later launch hands its files and URLs to the
// running one over a local socket that only this user can reach, then exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &documentsPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket path: in the user's runtime folder, named after the documents folder.
    static QString serverName(const QString &documentsPath);
    QString serverName() const { return m_name; }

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
