#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the command line asks of a launch.
struct LaunchOptions
{
    bool tablet = true; // --idiom=phone|tablet
    QString documentsDir; // --documents DIR; empty: the default folder
    QString photoLibraryDir; // --photo-library DIR; empty: the user's Pictures folder
    int quitAfterMs = -1; // --quit-after MS: quit the event loop after MS milliseconds
    std::optional<QString> interfaceName; // --interface NAME: the network interface to the reader
    std::optional<QString> readerCAFile; // --reader-ca FILE: the reader's CA (absolute path)
    QString firmwareDir; // --firmware DIR: the firmware images' folder; empty: the installed one
    QStringList files; // absolute paths of files handed in
    QList<QUrl> urls; // other URLs handed in (the social login callback)
    QString error; // non-empty when the command line is unusable
    QString message; // --help or --version: print this and exit

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    static LaunchOptions parse(const QStringList &arguments);
};
