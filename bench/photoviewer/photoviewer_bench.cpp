// Drives the paged photo viewer for bench/photoviewer/run (offscreen, a phone-sized window):
//   photoviewer_bench prepare DOCS COUNT CAP FILE...  COUNT photos of the documents folder DOCS (the
//       files under COUNT names), each with its cache copy and thumbnail in place: the copy the media
//       library writes (its longer side capped at CAP), or with CAP 0 the file itself. Prints the
//       cache copy of each file.
//   photoviewer_bench page DOCS COUNT      a page turn to each photo after the first: the median and
//       slowest time until its sharp picture is painted
//   photoviewer_bench memory DOCS COUNT    turns through all COUNT photos; prints the peak resident memory

#include "../ProcessStatus.h"
#include "Shared/MediaPlayer/PhotoProcessor.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/photoviewer/PagedPhotoView.h"
#include "media/ui/photoviewer/PhotoView.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdio>

namespace {

QList<QUrl> photoUrls(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(Setting::sharedInstance()->docPath +
            QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    return urls;
}

bool prepare(int count, int cap, const QStringList &files)
{
    Setting *setting = Setting::sharedInstance();
    const QList<QUrl> urls = photoUrls(count);
    for (int i = 0; i < count; ++i) {
        const QString source = QFileInfo(files.at(i % files.size())).absoluteFilePath();
        const QUrl &url = urls.at(i);
        const QString cache = setting->getImageCachePath(url);
        const QString thumbnail = setting->getMediaThumbnailPath(url);
        QDir().mkpath(QFileInfo(cache).absolutePath());
        QDir().mkpath(QFileInfo(thumbnail).absolutePath());
        if (!QFile::link(source, url.toLocalFile()))
            return false;
        if (i >= files.size()) {
            // A repeated file shares the outputs of its first name.
            const QUrl &first = urls.at(i % files.size());
            if (!QFile::link(setting->getImageCachePath(first), cache) ||
                !QFile::link(setting->getMediaThumbnailPath(first), thumbnail))
                return false;
            continue;
        }
        if (cap > 0) {
            const QString temp = cache + QStringLiteral(".source");
            if (!QFile::copy(source, temp))
                return false;
            const PhotoResult result = PhotoProcessor::process(temp, cache, thumbnail, cap, 120);
            QFile::remove(temp);
            if (!result.cached || !result.thumbnail)
                return false;
        } else {
            QImageReader reader(source);
            reader.setScaledSize(QSize(160, 120));
            if (!QFile::link(source, cache) || !reader.read().save(thumbnail, "JPEG"))
                return false;
        }
        std::printf("%s\n", qPrintable(cache));
    }
    return true;
}

bool sharp(PagedPhotoView &view, int index)
{
    const PhotoView *page = view.visiblePage(index);
    return page && page->hasImage() && !page->isThumbnail();
}

// A page turn that comes to rest on `index`, then the page painted: the sharp picture on screen.
bool turnTo(PagedPhotoView &view, const QList<QUrl> &urls, int index)
{
    view.load(urls, index);
    PhotoView *page = view.visiblePage(index);
    if (!page || !sharp(view, index))
        return false;
    page->repaint();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    AppPaths::setDocumentsOverride(args.at(1));
    Setting::sharedInstance();
    const int count = args.at(2).toInt();
    if (count < 2)
        return 2;
    if (args.first() == QLatin1String("prepare") && args.size() >= 5)
        return prepare(count, args.at(3).toInt(), args.mid(4)) ? 0 : 1;

    PagedPhotoView view;
    view.resize(375, 667);
    view.show();
    QCoreApplication::processEvents();
    const QList<QUrl> urls = photoUrls(count);
    if (!turnTo(view, urls, 0))
        return 1;
    if (args.first() == QLatin1String("page")) {
        QList<double> ms;
        for (int i = 1; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!turnTo(view, urls, i))
                return 1;
            ms << timer.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("page %lld %.3f %.3f\n", qlonglong(ms.size()), ms.at(ms.size() / 2), ms.last());
        return 0;
    }
    if (args.first() == QLatin1String("memory")) {
        for (int i = 1; i < count; ++i) {
            if (!turnTo(view, urls, i))
                return 1;
            QCoreApplication::processEvents();
        }
        std::printf("memory %d rss %lld peak %lld\n", count, statusKiB("VmRSS:"), statusKiB("VmHWM:"));
        return 0;
    }
    return 2;
}
