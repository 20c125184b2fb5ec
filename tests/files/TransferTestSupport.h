#pragma once

#include "support/HttpTestSupport.h"

#include "files/FileHandle.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/SystemInfo.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class FixedSystemInfo : public SystemInfo
{
public:
    qint64 free = qint64(1) << 40;
    qint64 freeSpace(const QString &) const override { return free; }
};

// Drives FileHandle as the screens and the destination chooser do, answering the overwrite
// question from a script, and records the transfer notifications.
class TransferTest : public HttpTest
{
protected:
    struct Post
    {
        QString name;
        bool inTransferring = false;
        QVariant object;
    };

    void SetUp() override;
    void TearDown() override;

    QString docs() const;
    // A "file" item URL below the documents folder; folders end in "/".
    QUrl localUrl(const QString &relative) const;
    QString docPath(const QString &relative) const { return docs() + QLatin1Char('/') + relative; }

    // Chooses `dest` for a new task at the chooser; false when the task was refused.
    FileTaskPtr queue(const QList<QUrl> &items, const QUrl &dest, int action = FileTaskActionCopy);
    // Runs the event loop until no worker runs, answering each overwrite question with the next
    // scripted button (Cancel once the script is used up).
    bool waitIdle();
    QStringList questions() const; // the messages of the overwrite questions asked
    QStringList messages() const; // the one-button messages shown
    QList<Post> posts() const { return m_posts; }
    // Files below `root`, relative, sorted, with their contents.
    static QList<QPair<QString, QByteArray>> tree(const QString &root);
    // Hands files put below a running Apache's root over to the server's user.
    static void handOver(const QString &root);

    RecordingAlertPresenter m_alerts;
    FixedSystemInfo m_system;
    QList<int> m_answers;
    std::unique_ptr<QObject> m_observer;
    QList<Post> m_posts;
};

inline void PrintTo(const QByteArray &data, std::ostream *os)
{
    *os << data.size() << " bytes \"" << data.left(24).toHex().toStdString() << "\"";
}
