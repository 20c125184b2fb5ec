/*
 * Both methods take the same lock, so a reader always gets a whole copy of the list while failures
 * are added.
 */
#include "files/FileTask.h"

#include "Shared/Setting/Setting.h"

FileTask::FileTask() : uuid(Setting::generateGUID()) { }

void FileTask::addFailure(const QUrl &item, const QString &reason)
{
    std::lock_guard lock(m_failuresLock);
    m_failures.append({item, reason});
    ++failedItems;
}

QList<FailedItem> FileTask::failures() const
{
    std::lock_guard lock(m_failuresLock);
    return m_failures;
}
