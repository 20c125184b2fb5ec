// Shows a music library of COUNT songs and prints, per run, the time until the first screen of rows
// is painted and the time from choosing the artist order until the re-sorted rows are painted.
//   music_bench ours|peer COUNT RUNS
// "peer" is the stock Qt way: a QListView over a QStandardItemModel, sorted through a locale-aware
// QSortFilterProxyModel.

#include "Shared/MediaPlayer/MediaMetadata.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/MediaGridView.h"
#include "media/ui/music/MusicView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <cstdio>

namespace {

// Holds the bare artist on the peer's items, so that the proxy can sort by it apart from the
// displayed text.
constexpr int ArtistRole = Qt::UserRole + 1;

// Stops the loop at the first paint of `viewport` after arm().
class PaintProbe : public QObject
{
public:
    // Neither pointer is owned. The viewport and the loop must both outlive the probe, which is
    // why callers declare it after them.
    PaintProbe(QWidget *viewport, QEventLoop *loop) : m_loop(loop) { viewport->installEventFilter(this); }
    void arm() { m_armed = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && event->type() == QEvent::Paint) {
            // Disarmed at once, so later paints cannot queue a second quit that would end the next
            // `exec()` early.
            m_armed = false;
            // The filter sees the event before the widget paints, and a paint may even come before
            // `exec()` has started, when a direct `quit()` would be lost. The zero timer delivers
            // the quit from the running loop, after this paint.
            QTimer::singleShot(0, m_loop, [loop = m_loop] { loop->quit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
    bool m_armed = false;
};

// One song's generated text, the common source of the records given to `runOurs` and the items
// built in `runPeer`.
struct Tags
{
    QString title;
    QString artist;
    QString album;
};

// Song names from a small vocabulary with mixed case and accents, in a fixed pseudo-random order.
QList<Tags> makeTags(int count)
{
    const QStringList words = {QStringLiteral("river"), QStringLiteral("Éclair"), QStringLiteral("night"),
        QStringLiteral("Amber"), QStringLiteral("stone"), QStringLiteral("Über"), QStringLiteral("light"),
        QStringLiteral("Zephyr"), QStringLiteral("ocean"), QStringLiteral("Kite"), QStringLiteral("ëmber"),
        QStringLiteral("Dawn")};
    // The fixed seed makes separate "ours" and "peer" processes sort the same songs.
    QRandomGenerator random(2026);
    auto phrase = [&](int n) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << words.at(int(random.bounded(words.size())));
        return parts.join(QLatin1Char(' '));
    };
    QList<Tags> tags;
    // The index at the end keeps titles distinct. Songs 0, 7, 14 and so on have no artist and draw
    // five words instead of seven; braces evaluate left to right, so the sequence stays
    // reproducible.
    for (int i = 0; i < count; ++i)
        tags.append(
            {phrase(3) + QStringLiteral(" %1").arg(i), i % 7 == 0 ? QString() : phrase(2), phrase(2)});
    return tags;
}

// Returns the time to the first paint and stores the re-sort time in `resortMs`. The clock starts
// before the view is built, so construction, filling and layout all count.
double runOurs(const MediaMetadataList &songs, double *resortMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    MusicView view;
    view.resize(1024, 768);
    PaintProbe probe(view.gridView()->viewport(), &loop);
    view.setAllItems(songs);
    // Armed only once the songs are set, so an earlier paint of an empty grid cannot end the
    // measurement.
    probe.arm();
    view.show();
    loop.exec();
    const double first = clock.nsecsElapsed() / 1e6;

    clock.restart();
    // Action 1 chooses the artist order. The probe is armed after the call, so only a paint that
    // follows the re-sort stops the clock.
    view.didSelectActionItem({}, 1);
    probe.arm();
    // Requests a paint even if the new order did not, since `exec()` has no other way to end.
    view.gridView()->viewport()->update();
    loop.exec();
    *resortMs = clock.nsecsElapsed() / 1e6;
    return first;
}

// Follows the same steps as `runOurs` with stock classes; filling the model is inside the timed
// part here too.
double runPeer(const QList<Tags> &tags, double *resortMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QStandardItemModel model;
    for (const Tags &t : tags) {
        // The title leads the text, and the proxy's default sort role is the displayed text, so
        // the first sort is by title. The model takes ownership of each item on `appendRow`.
        auto *item =
            new QStandardItem(t.title + QLatin1Char('\n') + t.artist + QStringLiteral(" - ") + t.album);
        item->setData(t.artist, ArtistRole);
        model.appendRow(item);
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortLocaleAware(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    // Sorted before the view is attached, so the first paint already shows ordered rows.
    proxy.sort(0);
    QListView view;
    // Lets the view take one item's size for all rows instead of measuring each.
    view.setUniformItemSizes(true);
    view.setModel(&proxy);
    view.resize(1024, 768);
    PaintProbe probe(view.viewport(), &loop);
    probe.arm();
    view.show();
    loop.exec();
    const double first = clock.nsecsElapsed() / 1e6;

    clock.restart();
    // From here on the proxy compares the artist alone instead of the whole text.
    proxy.setSortRole(ArtistRole);
    proxy.sort(0);
    probe.arm();
    view.viewport()->update();
    loop.exec();
    *resortMs = clock.nsecsElapsed() / 1e6;
    return first;
}

} // namespace

// Tags and records are prepared once, outside the timed functions, and reused by each run, while
// the views and the peer's model are built anew.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("ours") && args[1] != QLatin1String("peer"))) {
        fprintf(stderr, "usage: music_bench ours|peer COUNT RUNS\n");
        return 2;
    }
    const int count = args[2].toInt();
    const int runs = args[3].toInt();
    const QList<Tags> tags = makeTags(count);
    // The songs lie in "Offline Files", so the storage filter shows them all.
    const QString base = Setting::sharedInstance()->storages.first()->url.toLocalFile();
    // These records are built in "peer" mode too, though only `runOurs` uses them. Their tags are
    // set directly and no file is created at the paths.
    MediaMetadataList songs;
    for (int i = 0; i < count; ++i) {
        // The path is joined without a separator, so `base` has to end in a slash. Song 42 becomes
        // "Music/song00042.mp3" below it.
        const QString path = base + QStringLiteral("Music/song%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        auto record = std::make_shared<MediaMetadata>(path);
        record->setUrl(QUrl::fromLocalFile(path));
        record->update([&](MediaMetadataFields &f) {
            f.title = tags.at(i).title;
            f.artist = tags.at(i).artist;
            f.album = tags.at(i).album;
            f.updated = true;
        });
        songs.append(record);
    }
    for (int run = 0; run < runs; ++run) {
        double resort = 0;
        const double first =
            args[1] == QLatin1String("ours") ? runOurs(songs, &resort) : runPeer(tags, &resort);
        printf("first_drawn_ms %.3f resort_ms %.3f songs %d\n", first, resort, count);
        fflush(stdout);
    }
    return 0;
}
