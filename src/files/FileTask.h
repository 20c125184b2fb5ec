#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>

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

// An item (or a child of a folder) that did not arrive, and why.
struct FailedItem
{
    QUrl item;
    QString reason;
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

    // Counts one more failed item and keeps its reason. Any thread.
    void addFailure(const QUrl &item, const QString &reason);
    QList<FailedItem> failures() const;

private:
    mutable std::mutex m_failuresLock;
    QList<FailedItem> m_failures; // under m_failuresLock
};

using FileTaskPtr = std::shared_ptr<FileTask>;
