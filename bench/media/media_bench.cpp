// Drives the media library's own code paths for bench/media/run:
//   media_bench photos OUT FILE...   cache copy and thumbnail of each photo (cap 1600, base 120)
//   media_bench songs FILE...        tags, duration and artwork of each song
//   media_bench archive DOCS N       writes a library archive of N photo records for DOCS
//   media_bench load DOCS            loads the library of DOCS and prints its resident memory

#include "../ProcessStatus.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/MediaExtractor.h"
#include "Shared/MediaPlayer/PhotoProcessor.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Takes OUT followed by the files, so the loop starts at index 1 and success means `args.size() -
// 1` photos were done. OUT is created when absent. With no files it prints "photos 0" and returns
// 0.
int photos(const QStringList &args)
{
    const QString out = args.value(0);
    QDir().mkpath(out);
    int done = 0;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // Only the last suffix is dropped: "a.b.jpg" gives "a.b.jpg" and "a.b.thm" in OUT. Sources
        // from different folders therefore need distinct base names, or they share the same output
        // paths.
        const QString name = QFileInfo(args[i]).completeBaseName();
        // The source is over the cap, so it is read and never moved.
        const PhotoResult r =
            PhotoProcessor::process(args[i], out + QLatin1Char('/') + name + QStringLiteral(".jpg"),
                out + QLatin1Char('/') + name + QStringLiteral(".thm"), 1600, 120);
        // A photo counts only when both its cache copy and its thumbnail were made; one without
        // the other adds 0 and makes the exit code 1.
        done += r.cached && r.thumbnail;
    }
    std::printf("photos %d\n", done);
    return done == args.size() - 1 ? 0 : 1;
}

// Counts the files for which the extractor finds a non-empty title, the one field looked at here.
// A single untitled song is enough for exit code 1, so the inputs must all carry titles.
int songs(const QStringList &args)
{
    int tagged = 0;
    for (const QString &file : args)
        tagged +=
            !MediaExtractor::extract(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())).title.isEmpty();
    std::printf("songs %d\n", tagged);
    return tagged == args.size() ? 0 : 1;
}

// Builds the records in memory and writes them as the file that `load` later reads from the same
// DOCS. The documents override comes first because the target folder is taken from `Setting`
// afterwards.
int archive(const QString &docs, int count)
{
    AppPaths::setDocumentsOverride(docs);
    MediaMetadataList photos;
    photos.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each run of 1,000 photos gets its own folder: i = 1234 gives
        // "/DCIM/101MEDIA/IMG_01234.JPG". The index is never reduced, so no two records share a
        // path.
        auto record = std::make_shared<MediaMetadata>(
            QStringLiteral("/DCIM/%1MEDIA/IMG_%2.JPG").arg(100 + i / 1000).arg(i, 5, 10, QLatin1Char('0')));
        // Size and date move with the index, one byte and one second per photo, while the camera
        // fields are the same for the whole library.
        record->update([i](MediaMetadataFields &f) {
            f.updated = f.hasEXIF = true;
            f.width = 4000;
            f.height = 3000;
            f.fileSize = 3'000'000 + i;
            f.modifiedDate = QDateTime::fromSecsSinceEpoch(1'400'000'000 + i, Qt::UTC);
            f.cameraManufacturer = QStringLiteral("Zembrik");
            f.cameraModel = QStringLiteral("ZK-1");
            f.cameraLens = QStringLiteral("4.15");
            f.cameraFNumber = QStringLiteral("2.2");
            f.cameraExposureTime = QStringLiteral("1/125");
            f.originalTime = QStringLiteral("2014:05:01 10:20:30");
        });
        photos.append(record);
    }
    MediaServerMap root;
    root.insert(MediaCenter::audioKey, {});
    root.insert(MediaCenter::videoKey, {});
    root.insert(MediaCenter::pictureKey, photos);
    const QString folder = Setting::sharedInstance()->settingPath + QStringLiteral("/MediaMetaData");
    QDir().mkpath(folder);
    return MetadataArchive::write(folder + QStringLiteral("/10.0.0.1.mdb"), root) ? 0 : 1;
}

// Measures what loading the library adds to the process. It returns 0 whatever was found, so the
// printed record count is what shows whether the archive was read.
int load(const QString &docs)
{
    AppPaths::setDocumentsOverride(docs);
    // Created ahead of the first reading so that the memory of the settings falls into before_kib
    // and not into the library's share.
    Setting::sharedInstance();
    const qint64 before = statusKiB("VmRSS:");
    MediaCenter *center = MediaCenter::defaultCenter();
    // `value()` gives an empty default for a missing server or key, so an absent library prints
    // "records 0".
    const qsizetype records =
        center->mediaItemPool().value(QStringLiteral("10.0.0.1")).value(MediaCenter::pictureKey).size();
    std::printf("records %lld rss_kib %lld peak_kib %lld before_kib %lld\n", static_cast<long long>(records),
        static_cast<long long>(statusKiB("VmRSS:")), static_cast<long long>(statusKiB("VmHWM:")),
        static_cast<long long>(before));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Lives in `main` so that the temporary folder outlasts whichever mode runs; it is removed on
    // return.
    QTemporaryDir temporary;
    AppPaths::setTemporaryOverride(temporary.path());
    // The program name is dropped, so args[0] is the mode. `value(0)` yields an empty string when
    // there is none, which matches no mode and ends at the usage text.
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("photos") && args.size() >= 2)
        return photos(args.mid(1));
    if (mode == QLatin1String("songs"))
        return songs(args.mid(1));
    if (mode == QLatin1String("archive") && args.size() == 3)
        return archive(args[1], args[2].toInt());
    if (mode == QLatin1String("load") && args.size() == 2)
        return load(args[1]);
    std::fprintf(
        stderr, "usage: media_bench photos OUT FILE... | songs FILE... | archive DOCS N | load DOCS\n");
    return 2;
}
