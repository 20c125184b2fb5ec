// Library commands of readerctl: the media library scan and the metadata of one item.

#include "Commands.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The scan lists the reader only while it has a title; readerctl names it after its address.
void prepareReader(const ReaderctlContext &context)
{
    // Without a reader address there is no reader to name or log in to, so a given password is
    // left unused as well.
    if (context.readerIP.isEmpty())
        return;
    runOnMain(
        [] {
            Setting *setting = Setting::sharedInstance();
            const ServerItemPtr current = setting->serverItem();
            // A title that is already set is kept; only a current reader with an empty title goes
            // on to be named.
            if (!current || !current->title.isEmpty())
                return;
            // The item is copied and replaced rather than edited in place, so code still holding
            // the old pointer does not see it change.
            auto named = std::make_shared<ServerItem>(*current);
            named->title = named->name;
            setting->setServerItem(named);
        },
        true);
    // A password alone is enough, as the user name defaults to "admin"; a user name without a
    // password stores nothing. The credentials are filed under the reader's host.
    if (!context.password.isEmpty()) {
        const QString user = context.user.isEmpty() ? QStringLiteral("admin") : context.user;
        const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
        if (reader)
            CredentialCache::store(CredentialCache::hostKey(reader->host), {user, context.password});
    }
}

// A category missing from the map yields an empty default and counts as 0, so a line always has
// all three numbers, such as "localhost music 3 videos 0 photos 12".
void printCounts(QTextStream &out, const QString &key, const MediaServerMap &map)
{
    out << key << " music " << map.value(MediaCenter::audioKey).size() << " videos "
        << map.value(MediaCenter::videoKey).size() << " photos " << map.value(MediaCenter::pictureKey).size()
        << '\n';
}

// scan: the library scan of the documents folder and, with --reader, of the reader's whole tree.
int runScan(ReaderctlContext &context, const QStringList &args)
{
    if (!args.isEmpty()) {
        *context.err << "readerctl: scan takes no arguments\n";
        return ExitUsage;
    }
    prepareReader(context);
    MediaCenter *center = MediaCenter::defaultCenter();
    center->prepareForServerItem(Setting::sharedInstance()->serverItem());
    // The pool is read only after this wait; read earlier, it could give the counts of an
    // unfinished scan.
    center->waitForScan();
    const QHash<QString, MediaServerMap> pool = center->mediaItemPool();
    printCounts(*context.out, QStringLiteral("localhost"), pool.value(QStringLiteral("localhost")));
    // The pool is keyed by address. A reader that contributed nothing is shown with three zeros,
    // not as an error.
    if (!context.readerIP.isEmpty())
        printCounts(*context.out, context.readerIP, pool.value(context.readerIP));
    MediaCenter::shutdown();
    return ExitOk;
}

QUrl itemUrlFor(const QString &target)
{
    if (target.contains(QLatin1String("://")))
        return QUrl(target);
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

// meta URL: reads one media item (a webdav:// item URL, or a file inside the documents folder)
// through the download queue and prints its record.
int runMeta(ReaderctlContext &context, const QStringList &args)
{
    if (args.size() != 1) {
        *context.err << "readerctl: meta needs one URL\n";
        return ExitUsage;
    }
    const QUrl url = itemUrlFor(args.first());
    // The '/' added to the folder keeps out siblings with the same beginning: with /docs as the
    // folder, /docs2/a.mp3 does not match.
    if (url.isLocalFile() &&
        !url.toLocalFile().startsWith(Setting::sharedInstance()->docPath + QLatin1Char('/'))) {
        *context.err << "readerctl: a local item must lie inside the documents folder\n";
        return ExitUsage;
    }
    prepareReader(context);
    MediaCenter *center = MediaCenter::defaultCenter();
    const MediaMetadataPtr record = center->metadataForURL(url);
    if (!record) {
        *context.err << "readerctl: not a song, video or photo: " << args.first() << '\n';
        return ExitFailed;
    }
    center->addMediaURLToDownloadQueue(url);
    center->waitForDownloads();
    // The fields are taken after the wait, since it is the queued download that reads the item.
    const MediaMetadataFields f = record->fields();
    QTextStream &out = *context.out;
    out << "path\t" << f.path << '\n'
        << "updated\t" << (f.updated ? "yes" : "no") << '\n'
        << "fileSize\t" << f.fileSize << '\n'
        << "duration\t" << QString::number(f.duration, 'f', 3) << '\n'
        << "width\t" << f.width << '\n'
        << "height\t" << f.height << '\n';
    const QList<std::pair<const char *, QString>> texts = {{"title", f.title}, {"artist", f.artist},
        {"album", f.album}, {"year", f.year}, {"cameraManufacturer", f.cameraManufacturer},
        {"cameraModel", f.cameraModel}, {"cameraLens", f.cameraLens}, {"cameraFNumber", f.cameraFNumber},
        {"cameraExposureTime", f.cameraExposureTime}, {"originalTime", f.originalTime}};
    // Empty texts are left out, whereas the numbers above are printed even when they are 0.
    for (const auto &[key, value] : texts) {
        if (!value.isEmpty())
            out << key << '\t' << value << '\n';
    }
    out << "hasEXIF\t" << (f.hasEXIF ? "yes" : "no") << '\n';
    const QString thumbnail = Setting::sharedInstance()->getMediaThumbnailPath(url);
    // size() is 0 for a missing file too, so one test turns both an absent and an empty thumbnail
    // into "-".
    out << "thumbnail\t" << (QFileInfo(thumbnail).size() > 0 ? thumbnail : QStringLiteral("-")) << '\n';
    MediaCenter::shutdown();
    // The record is printed either way; the exit code tells whether the item was really read.
    return f.updated ? ExitOk : ExitFailed;
}

} // namespace

QList<CommandEntry> libraryCommands()
{
    return {
        {QStringLiteral("scan"), QString(), runScan, false},
        {QStringLiteral("meta"), QStringLiteral("URL"), runMeta, false},
    };
}
