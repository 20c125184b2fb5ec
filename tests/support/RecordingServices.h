#pragma once

#include "files/DestinationChooser.h"
#include "files/FileTask.h"
#include "platform/services/ShareTargets.h"

#include <QList>
#include <QUrl>
#include <optional>

// Installed for its lifetime: keeps the copy and move tasks it is asked to choose a destination for.
class RecordingChooser : public DestinationChooser
{
public:
    void present(const FileTaskPtr &task, bool localOnly, const QString &, const QString &) override
    {
        tasks << task;
        this->localOnly = localOnly;
    }
    void dismiss() override { }

    QList<FileTaskPtr> tasks;
    std::optional<bool> localOnly; // of the last task; nothing before one
    Scoped installed {this};
};

// Installed for its lifetime: keeps the files it is asked to mail.
class RecordingMail : public MailService
{
public:
    void mailFiles(const QList<QUrl> &urls) override { mailed << urls; }
    QList<QList<QUrl>> mailed;
    Scoped installed {this};
};
