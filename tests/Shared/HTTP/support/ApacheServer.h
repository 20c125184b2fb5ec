#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Apache httpd with mod_dav_fs serving a fresh folder on 127.0.0.1 and a free port, started by
// tools/apache-dav/start-apache and stopped when the object goes. Put files in place before start():
// the server gets them handed over then.
class ApacheServer
{
public:
    struct Options
    {
        QString auth; // "user:password" for Basic authentication; empty: none
        bool directorySlash = true;
    };

    explicit ApacheServer(Options options);
    ApacheServer();
    ~ApacheServer();

    bool start();
    void stop();
    QString error() const { return m_error; }

    QString root() const { return m_root; }
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Creates a file (and its folders) below the root.
    bool addFile(const QString &relativePath, const QByteArray &data) const;
    bool addFolder(const QString &relativePath) const;
    QString pathOf(const QString &relativePath) const { return m_root + QLatin1Char('/') + relativePath; }

    static QString scriptDir();

private:
    Options m_options;
    QTemporaryDir m_base;
    QString m_root;
    QString m_state;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};
