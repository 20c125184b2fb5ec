// A photo gallery of COUNT photos whose thumbnails are cached: prints, per run, the time until the
// first screen of thumbnails is drawn and the median and 99th-percentile times of the frames of a
// steady scroll through the grid.
//   gallery_bench COUNT RUNS     e.g. gallery_bench 10000 1

#include "../listing/BenchReader.h"
#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridModel.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/gallery/PhotoGalleryView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace {

// A 4:3 thumbnail as the download queue writes it (a JPEG of 160 x 120 pixels).
QByteArray thumbnailBytes(int seed)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

MediaMetadataList makeLibrary(int count)
{
    Setting *setting = Setting::sharedInstance();
    const QString folder = setting->docPath + QStringLiteral("/DCIM");
    QDir().mkpath(folder);
    MediaMetadataList photos;
    photos.reserve(count);
    // A handful of distinct images, so that decoding is real work but writing them stays quick.
    QList<QByteArray> thumbnails;
    for (int i = 0; i < 16; ++i)
        thumbnails << thumbnailBytes(i);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QUrl url = QUrl::fromLocalFile(path);
        const QString thumbnail = setting->getMediaThumbnailPath(url);
        QDir().mkpath(QFileInfo(thumbnail).absolutePath());
        QFile file(thumbnail);
        if (!file.open(QIODevice::WriteOnly) || file.write(thumbnails.at(i % thumbnails.size())) < 0)
            return {};
        auto record = std::make_shared<MediaMetadata>(path);
        record->setUrl(url);
        photos << record;
    }
    return photos;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values.at(index);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fprintf(stderr, "usage: gallery_bench COUNT RUNS\n");
        return 2;
    }
    const int count = args[1].toInt();
    const int runs = args[2].toInt();
    // No reader is ever asked: the photos are local and their thumbnails cached.
    std::optional<BenchReader> reader(std::in_place, QStringLiteral("http://127.0.0.1:9"));
    const MediaMetadataList photos = makeLibrary(count);
    if (photos.size() != count) {
        fprintf(stderr, "gallery_bench: could not write the thumbnails\n");
        return 1;
    }
    // The download queue would only confirm that every photo is cached; it stays out of the timing.
    Setting::sharedInstance()->playingVideo = true;

    int status = 0;
    for (int run = 0; run < runs; ++run) {
        PhotoGalleryView view(nullptr);
        view.resize(1024, 768);
        view.show();
        QApplication::processEvents();
        QWidget *viewport = view.gridView()->viewport();

        QElapsedTimer clock;
        clock.start();
        view.setAllItems(photos);
        viewport->repaint();
        const double firstMs = clock.nsecsElapsed() / 1e6;

        // A steady scroll of 30 points a frame (1,800 points a second at 60 frames a second).
        QScrollBar *bar = view.gridView()->verticalScrollBar();
        QList<double> frames;
        for (int value = 0; value < bar->maximum() && frames.size() < 3000; value += 30) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            viewport->repaint();
            frames << frame.nsecsElapsed() / 1e6;
        }
        const int shown = view.model()->rowCount();
        if (shown != count || frames.isEmpty())
            status = 1;
        printf("first_screen_ms %.3f frame_median_ms %.3f frame_p99_ms %.3f frames %lld entries %d\n",
            firstMs, percentile(frames, 0.5), percentile(frames, 0.99), static_cast<long long>(frames.size()),
            shown);
        fflush(stdout);
    }
    reader.reset();
    return status;
}
