// Drives the video player screen for bench/video/run:
//   video_bench first-frame BASE_URL PATH   opens the reader item PATH of the reader at BASE_URL
//       ("http://127.0.0.1:PORT") and plays it; prints the seconds from the tap to the first frame
//       painted ("tap_to_frame_s S").
//   video_bench drift FILE.mp4 SPOTS SECONDS   plays a local clip whose folder holds one SRT file with
//       a cue every two seconds, SECONDS at each of SPOTS places spread over the clip; prints the
//       largest distance, in seconds, between a cue's start or end and the frame at which the drawn
//       subtitle changed ("drift_s S edges N").

#include "Shared/MediaPlayer/SubtitleEngine.h"
#include "Shared/Setting/ServerItem.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/videoplayer/VideoPreviewView.h"
#include "media/ui/videoplayer/VideoSurface.h"
#include "platform/AppPaths.h"
#include "platform/Background.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoSink>
#include <cmath>
#include <cstdio>

namespace {

// Runs the event loop until `done` holds or `ms` pass, waking on events only.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int firstFrame(const QString &base, const QString &path)
{
    const QUrl baseUrl(base);
    auto reader = std::make_shared<ServerItem>();
    reader->name = reader->ip = baseUrl.host();
    reader->host = base;
    reader->port = baseUrl.port();
    Setting::sharedInstance()->setServerItem(reader);
    QUrl item;
    item.setScheme(QStringLiteral("webdav"));
    item.setHost(baseUrl.host());
    item.setPath(path);

    VideoPreviewView view;
    view.resize(1280, 800);
    view.show();
    bool shown = false;
    QElapsedTimer clock;
    QObject::connect(view.surface(), &VideoSurface::firstFrameShown, &view, [&] { shown = true; });
    // The tap: the screen loads the item and the user starts it.
    clock.start();
    view.load({item}, 0, {});
    view.play();
    const bool ok = waitFor([&] { return shown || view.player()->error() != QMediaPlayer::NoError; }, 60000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok || !shown) {
        std::fprintf(stderr, "no frame: %s\n", qPrintable(view.player()->errorString()));
        return 1;
    }
    std::printf("tap_to_frame_s %.4f\n", seconds);
    return 0;
}

int drift(const QString &file, int spots, double seconds)
{
    VideoPreviewView view;
    view.resize(640, 400);
    view.show();
    view.load({QUrl::fromLocalFile(file)}, 0, {});
    if (!waitFor([&] { return !view.subItems().isEmpty(); }, 30000)) {
        std::fprintf(stderr, "no subtitle file beside %s\n", qPrintable(file));
        return 1;
    }
    view.preloadSubtitle(0);
    if (!waitFor([&] { return !view.loadedSubtitle().isEmpty(); }, 30000))
        return 1;
    const SubtitleList cues = SubtitleEngine::engine()->subtitles();

    // Each change of the drawn text, with the time of the frame that brought it.
    struct Change
    {
        double time;
        QString text;
    };
    QList<Change> changes;
    QString last;
    QObject::connect(
        view.surface()->videoSink(), &QVideoSink::videoFrameChanged, &view, [&](const QVideoFrame &frame) {
            const QString text = view.subtitleText();
            if (frame.startTime() >= 0 && text != last)
                changes.append({frame.startTime() / 1e6, text});
            last = text;
        });
    view.play();
    if (!waitFor([&] { return view.player()->duration() > 0 || view.player()->error(); }, 30000) ||
        view.player()->error()) {
        std::fprintf(stderr, "cannot play: %s\n", qPrintable(view.player()->errorString()));
        return 1;
    }
    const double duration = view.player()->duration() / 1000.0;
    double worst = 0;
    int edges = 0;
    for (int spot = 0; spot < spots; ++spot) {
        const double at = (duration - seconds - 1) * spot / std::max(1, spots - 1);
        changes.clear();
        view.seekTo(at);
        QElapsedTimer clock;
        clock.start();
        waitFor([&] { return clock.elapsed() > seconds * 1000; }, int(seconds * 1000) + 1000);
        // The first change after a seek belongs to the jump, not to a cue's edge.
        for (qsizetype i = 1; i < changes.size(); ++i) {
            const Change &c = changes.at(i);
            double nearest = 1e9;
            for (const Subtitle &cue : cues) {
                nearest = std::min(
                    {nearest, std::abs(c.time - cue.start), std::abs(c.time - (cue.start + cue.duration))});
            }
            worst = std::max(worst, nearest);
            ++edges;
        }
    }
    if (edges == 0) {
        std::fprintf(stderr, "no cue edge was seen\n");
        return 1;
    }
    std::printf("drift_s %.4f edges %d\n", worst, edges);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir documents;
    QTemporaryDir temporary;
    AppPaths::setDocumentsOverride(documents.path());
    AppPaths::setTemporaryOverride(temporary.path());
    const QStringList args = app.arguments().mid(1);
    int rc = 2;
    if (args.value(0) == QLatin1String("first-frame") && args.size() == 3)
        rc = firstFrame(args.at(1), args.at(2));
    else if (args.value(0) == QLatin1String("drift") && args.size() == 4)
        rc = drift(args.at(1), args.at(2).toInt(), args.at(3).toDouble());
    else
        std::fprintf(stderr, "usage: video_bench first-frame BASE_URL PATH | drift FILE SPOTS SECONDS\n");
    Background::joinAll();
    return rc;
}
