// Transfer commands of readerctl: copy and move through the application's transfer engine.
// A source or destination is a local path, a local file URL (file:///path), a reader item URL
// (webdav://IP/path, on port 8080) or an http URL (http://HOST:PORT/path), which makes that server
// the current reader.

#include "Commands.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/LoginPrompt.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "device/Configuration.h"
#include "files/FileHandle.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <cstdio>

namespace {

CancellingLoginPrompt noLogin;

// Answers the overwrite question from --overwrite, or from standard input for "ask".
class TransferAlerts : public AlertPresenter
{
public:
    TransferAlerts(QTextStream &out, const QString &mode) : m_out(out), m_mode(mode) { }

    void showMessage(const QString &message, const QString &title) override
    {
        m_out << "alert: " << title << ": " << message << Qt::endl;
    }
    void showConfirmation(int tag, const QString &, const QString &message, const QStringList &buttons,
        const QObject *, Answer answer) override
    {
        if (tag != FileHandle::OverwriteQuestionTag) {
            answer(tag, 0);
            return;
        }
        m_out << "question: " << message << Qt::endl;
        int index = 0;
        if (m_mode == QLatin1String("all"))
            index = OverwriteAll;
        else if (m_mode == QLatin1String("skip"))
            index = SkipOnce;
        else if (m_mode == QLatin1String("skip-all"))
            index = SkipAll;
        else
            index = askOnStandardInput(buttons);
        answer(tag, index);
    }
    void showTextInput(int tag, const QString &, const QString &, const QString &, bool, const QStringList &,
        const QObject *, TextAnswer answer) override
    {
        answer(tag, 0, QString());
    }

private:
    // One line: a button's number or its text ("Overwrite all"); anything else is Cancel.
    int askOnStandardInput(const QStringList &buttons)
    {
        for (int i = 0; i < buttons.size(); ++i)
            m_out << "  " << i << ": " << buttons[i] << '\n';
        m_out << "answer: " << Qt::flush;
        char line[256];
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
        const QString text = QString::fromLocal8Bit(line).trimmed();
        bool number = false;
        const int value = text.toInt(&number);
        if (number)
            return value >= 0 && value < buttons.size() ? value : 0;
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i].compare(text, Qt::CaseInsensitive) == 0)
                return i;
        }
        return 0;
    }

    QTextStream &m_out;
    QString m_mode;
};

// The item URL of a local path; folders end in "/". Invalid when there is nothing (a source) or
// no folder (a destination) at it.
QUrl localItem(const QString &path, bool folder)
{
    const QFileInfo info(path);
    if (folder ? !info.isDir() : !info.exists())
        return {};
    QUrl local = QUrl::fromLocalFile(info.absoluteFilePath());
    if ((folder || (info.isDir() && !info.isSymLink())) && !local.path().endsWith(QLatin1Char('/')))
        local.setPath(local.path() + QLatin1Char('/'));
    return local;
}

// An argument that starts with "SCHEME://" is a URL; anything else, colons included, is a path.
bool looksLikeUrl(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return url.match(text).hasMatch();
}

// The item URL of an argument; folders end in "/". Invalid when it names nothing usable, with
// the reason in `error`; `refused` tells an argument of a form that is not accepted at all.
QUrl itemFor(const ReaderctlContext &context, const QString &text, bool folder, QString &error, bool &refused)
{
    error = folder ? QStringLiteral("not a destination folder: ") + text
                   : QStringLiteral("no such item: ") + text;
    refused = false;
    if (!looksLikeUrl(text))
        return localItem(text, folder);
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        // Only this computer's files: no other host, and nothing after the path.
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || url.hasQuery() ||
            url.hasFragment()) {
            error = QStringLiteral("not a file URL of this computer: ") + text;
            refused = true;
            return {};
        }
        return localItem(url.toLocalFile(), folder);
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("webdav")) {
        error = QStringLiteral("unsupported URL (file, http or webdav only): ") + text;
        refused = true;
        return {};
    }
    if (url.host().isEmpty())
        return {};
    const QString host = url.host();
    QString base;
    if (scheme == QLatin1String("http")) {
        QUrl server;
        server.setScheme(scheme);
        server.setHost(host);
        server.setPort(url.port());
        base = server.toString(QUrl::FullyEncoded);
    }
    runOnMain(
        [host, base] {
            Setting *setting = Setting::sharedInstance();
            const ServerItemPtr current = setting->serverItem();
            if (current && current->ip == host && (base.isEmpty() || current->host == base))
                return;
            auto reader = current ? std::make_shared<ServerItem>(*current) : std::make_shared<ServerItem>();
            reader->ip = reader->name = host;
            reader->host = base.isEmpty() ? QStringLiteral("http://%1:8080").arg(host) : base;
            setting->setServerItem(reader);
        },
        true);
    if (!context.password.isEmpty()) {
        const QString user = context.user.isEmpty() ? QStringLiteral("admin") : context.user;
        CredentialCache::store(
            CredentialCache::hostKey(base.isEmpty() ? QStringLiteral("http://%1:8080").arg(host) : base),
            {user, context.password});
    }
    QUrl item;
    item.setScheme(QStringLiteral("webdav"));
    item.setHost(host);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    item.setPath(path, QUrl::DecodedMode);
    if (!path.endsWith(QLatin1Char('/'))) {
        // A reader folder named without its final "/" is still a folder.
        WebDAVClient client;
        const QUrl resolved = client.resolveItem(item);
        // Only a reader that says the item is not there makes it "no such item".
        const bool missing =
            client.lastFailure() == WebDAVClient::Failure::Status && client.lastStatusCode() == 404;
        if (!resolved.isValid() && !missing)
            error = QStringLiteral("cannot use ") + text + QStringLiteral(": ") + client.lastError();
        return resolved;
    }
    return item;
}

QString displayName(const QUrl &item)
{
    return item.isLocalFile() ? item.toLocalFile() : item.toDisplayString();
}

int runTransfer(ReaderctlContext &context, const QStringList &args, int action)
{
    QString mode = QStringLiteral("ask");
    bool sync = false;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--overwrite") && i + 1 < args.size())
            mode = args[++i];
        else if (args[i] == QLatin1String("--sync"))
            sync = true;
        else
            paths << args[i];
    }
    static const QStringList modes {
        QStringLiteral("ask"), QStringLiteral("all"), QStringLiteral("skip"), QStringLiteral("skip-all")};
    if (paths.size() < 2 || !modes.contains(mode))
        return ExitUsage;

    LoginPrompt::setCurrent(&noLogin);
    QString error;
    bool refused = false;
    const QUrl dest = itemFor(context, paths.takeLast(), true, error, refused);
    if (!dest.isValid()) {
        *context.err << "readerctl: " << error << '\n';
        return ExitUsage;
    }
    auto task = std::make_shared<FileTask>();
    for (const QString &path : std::as_const(paths)) {
        const QUrl item = itemFor(context, path, false, error, refused);
        if (!item.isValid()) {
            *context.err << "readerctl: " << error << '\n';
            return refused ? ExitUsage : ExitFailed;
        }
        task->items << item;
    }

    TransferAlerts alerts(*context.out, mode);
    AlertPresenter *previous = AlertPresenter::current();
    QObject observer;
    int lastPercent = -1;
    bool accepted = false;
    QTextStream &out = *context.out;
    runOnMain(
        [&] {
            AlertPresenter::setCurrent(&alerts);
            FileHandle *handle = FileHandle::instance();
            if (sync)
                handle->setServerSync(
                    [](const QString &host) { Configuration::defaultConfiguration()->doSyncOnServer(host); });
            NotificationCenter::defaultCenter()->addObserver(
                &observer, QStringLiteral("FileTransferInProgressNotification"), [&](const QVariant &object) {
                    // Only the posts that carry their progress: the setting may have moved on since.
                    if (object.typeId() != QMetaType::Float)
                        return;
                    const int percent = int(object.toFloat() * 100.0f);
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        out << "progress " << percent << "%" << Qt::endl;
                    }
                });
            handle->addFileTask(task);
            NotificationCenter::defaultCenter()->post(action == FileTaskActionMove
                    ? QStringLiteral("FileMoveNotification")
                    : QStringLiteral("FileCopyNotification"),
                dest);
            accepted = handle->currentTask() == nullptr;
        },
        true);
    if (accepted)
        FileHandle::instance()->waitUntilIdle();
    runOnMain(
        [&] {
            NotificationCenter::defaultCenter()->removeObserver(&observer);
            AlertPresenter::setCurrent(previous);
            // A move told the media library; its workers end before the process does.
            MediaCenter::shutdown();
        },
        true);
    if (!accepted)
        return ExitFailed;
    out << (task->state == FileTaskStateCancelled ? "cancelled" : "done") << ": " << task->transferredItems
        << " of " << task->totalItems << " items, " << task->transferredSize << " bytes, "
        << task->failedItems << " failed" << Qt::endl;
    for (const FailedItem &failure : task->failures())
        out << "failed: " << displayName(failure.item) << ": " << failure.reason << Qt::endl;
    return task->state == FileTaskStateDone && task->failedItems == 0 ? ExitOk : ExitFailed;
}

int runCopy(ReaderctlContext &context, const QStringList &args)
{
    return runTransfer(context, args, FileTaskActionCopy);
}

int runMove(ReaderctlContext &context, const QStringList &args)
{
    return runTransfer(context, args, FileTaskActionMove);
}

} // namespace

QList<CommandEntry> transferCommands()
{
    const QString usage = QStringLiteral("[--overwrite ask|all|skip|skip-all] [--sync] SRC... DEST");
    return {
        {QStringLiteral("copy"), usage, runCopy, false},
        {QStringLiteral("move"), usage, runMove, false},
    };
}
