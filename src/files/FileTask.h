#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

enum FileTaskAction : int {
    FileTaskActionCopy = 1,
    FileTaskActionMove = 3,
};

enum FileTaskState : int {
    FileTaskStatePending = 0,
    FileTaskStateRunning = 1,
    FileTaskStateDone = 2,
    FileTaskStateCancelled = 3,
};

// One copy or move job. The screen fills `items` before handing it over; from then on the worker
// owns it. The counters are read by the progress bar while the worker writes them.
struct FileTask
{
    FileTask();

    const QString uuid;
    QList<QUrl> items; // item URLs; folders end in "/"
    bool copyToLocal = false;
    QUrl destination;
    std::atomic<int> totalItems {0};
    std::atomic<int> transferredItems {0};
    std::atomic<int> action {FileTaskActionCopy};
    std::atomic<int> state {FileTaskStatePending};
    std::atomic<quint64> totalSize {0};
    std::atomic<qint64> transferredSize {0};
    std::atomic<int> failedItems {0}; // items (and children) whose route failed or was cancelled
};

using FileTaskPtr = std::shared_ptr<FileTask>;
