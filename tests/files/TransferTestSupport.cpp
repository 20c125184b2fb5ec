/*
 * Fixture for file transfer tests that runs the real queue in FileHandle against recording
 * doubles. Setup installs the alert and system doubles and starts logging transfer notifications;
 * a test then queues a task and waits for idle, while overwrite questions are answered from a
 * prepared list. Afterwards the recorded alerts, the logged posts and a sorted snapshot of the
 * files on disk can be compared with what was expected.
 */
#include "TransferTestSupport.h"

#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ReaderLink.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenAwake.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

void TransferTest::SetUp()
{
    HttpTest::SetUp();
    m_alerts.install();
    SystemInfo::setCurrent(&m_system);
    QDir().mkpath(docs());
    m_observer = std::make_unique<QObject>();
    for (const char *name : {"FileStartTransferringNotification", "FileTransferInProgressNotification",
             "RefreshContentOfDirectoryNotification", "EditingFinishedNotification"}) {
        const QString notification = QString::fromLatin1(name);
        NotificationCenter::defaultCenter()->addObserver(
            m_observer.get(), notification, [this, notification](const QVariant &object) {
                // The flag is sampled at delivery, so a test can check whether a transfer counted
                // as running when each notification arrived.
                m_posts.append({notification, Setting::sharedInstance()->inTransferring.load(), object});
            });
    }
}

void TransferTest::TearDown()
{
    // The transfer worker ends while the doubles it may still call are installed.
    m_services.reset();
    // The timeout is static state, so a value changed by one test would otherwise carry over into
    // the next.
    ReaderLink::setServerCopyTimeout(ReaderLink::defaultServerCopyTimeout);
    m_observer.reset();
    SystemInfo::setCurrent(nullptr);
    AlertPresenter::setCurrent(nullptr);
    HttpTest::TearDown();
}

QString TransferTest::docs() const
{
    return AppPaths::documentsPath();
}

QUrl TransferTest::localUrl(const QString &relative) const
{
    QUrl url = QUrl::fromLocalFile(docPath(relative));
    // Restores a trailing slash lost on the way through docPath, so a relative path such as "a/"
    // still yields a URL ending in a slash.
    if (relative.endsWith(QLatin1Char('/')) && !url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

FileTaskPtr TransferTest::queue(const QList<QUrl> &items, const QUrl &dest, int action)
{
    auto task = std::make_shared<FileTask>();
    task->items = items;
    // The notification carries only the destination, so the items must be in FileHandle before it
    // is posted.
    FileHandle::instance()->addFileTask(task);
    NotificationCenter::defaultCenter()->post(action == FileTaskActionMove
            ? QStringLiteral("FileMoveNotification")
            : QStringLiteral("FileCopyNotification"),
        dest);
    return task;
}

bool TransferTest::waitIdle()
{
    // Lives across polls and advances only when an answer is accepted, so each prepared answer is
    // used once.
    int answered = 0;
    return TestSupport::waitUntil(
        [&] {
            const QList<RecordingAlertPresenter::Alert> alerts = m_alerts.alerts();
            for (int i = 0; i < alerts.size(); ++i) {
                if (alerts[i].tag != FileHandle::OverwriteQuestionTag ||
                    alerts[i].kind != RecordingAlertPresenter::Kind::Confirmation)
                    continue;
                // Button 0 is the fallback once the list runs out: with answers {1, 2}, three
                // questions get 1, 2 and 0.
                const int button = answered < m_answers.size() ? m_answers[answered] : 0;
                if (m_alerts.answer(i, button))
                    ++answered;
            }
            return !FileHandle::instance()->isTransferring();
        },
        60000);
}

QStringList TransferTest::questions() const
{
    QStringList list;
    for (const auto &alert : m_alerts.alerts()) {
        if (alert.kind == RecordingAlertPresenter::Kind::Confirmation &&
            alert.tag == FileHandle::OverwriteQuestionTag)
            list << alert.message;
    }
    return list;
}

QStringList TransferTest::messages() const
{
    QStringList list;
    for (const auto &alert : m_alerts.alerts()) {
        if (alert.kind == RecordingAlertPresenter::Kind::Message)
            list << alert.title + QStringLiteral(": ") + alert.message;
    }
    return list;
}

QList<QPair<QString, QByteArray>> TransferTest::tree(const QString &root)
{
    QList<QPair<QString, QByteArray>> files;
    // Only files are listed, dot files included, so an empty directory leaves no trace in the
    // result.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append({QDir(root).relativeFilePath(path), TestSupport::readFile(path)});
    }
    // Directory iteration order is unspecified; sorting by relative path makes two snapshots
    // comparable.
    std::sort(files.begin(), files.end());
    return files;
}

void TransferTest::handOver(const QString &root)
{
    // Does nothing unless running as root on a system that has this account.
    const passwd *user = getuid() == 0 ? getpwnam("www-data") : nullptr;
    if (!user)
        return;
    const auto own = [user](const std::filesystem::path &path) {
        [[maybe_unused]] const int result = lchown(path.c_str(), user->pw_uid, user->pw_gid);
    };
    const std::filesystem::path top(QFile::encodeName(root).toStdString());
    // The recursive iterator does not yield its starting directory, so that one is changed
    // separately.
    own(top);
    std::error_code error;
    // With the error code overloads, a failed open or step ends the loop instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        own(it->path());
}
