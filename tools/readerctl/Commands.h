#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Global options of readerctl, parsed before a command runs, and where the command writes.
struct ReaderctlContext
{
    QString readerIP; // --reader IP
    QString interfaceName; // --interface NAME
    QString documentsDir; // --documents DIR
    QString readerCAFile; // --reader-ca FILE
    QString model; // --model NAME: the reader's model when no discovery ran
    QString user; // --user NAME (storage commands)
    QString password; // --password TEXT (storage commands)
    QTextStream *out = nullptr;
    QTextStream *err = nullptr;
};

// Exit codes of every command.
enum ReaderctlExit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One sub-command. `run` is called on a worker thread while the main thread runs its event loop;
// it answers an exit code (ExitUsage after writing what is wrong to err).
struct CommandEntry
{
    QString name;
    QString usage; // arguments after the name, e.g. "KEY=VALUE..."
    int (*run)(ReaderctlContext &context, const QStringList &args);
    // The command needs --reader.
    bool needsReader = true;
    // The command runs on the main thread and drives the event loop itself (discovery).
    bool onMainThread = false;
};

QList<CommandEntry> deviceCommands();
QList<CommandEntry> storageCommands();
QList<CommandEntry> libraryCommands();
QList<CommandEntry> transferCommands();
QList<CommandEntry> mediaCommands();
