// Opens one reader folder in a fresh explorer several times and prints, per run, the time until the
// first entries are painted and until the complete sorted list is painted.
//   explorer_bench BASE_URL FOLDER_PATH RUNS     e.g. http://127.0.0.1:8080 /big/ 5

#include "../listing/BenchReader.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "files/ui/explorer/FileExplorerModel.h"
#include "files/ui/explorer/NewFileExplorerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

// Notes the first paint of the grid after entries arrived, and the first after the sorted list.
class PaintProbe : public QObject
{
public:
    PaintProbe(NewFileExplorerView *view, const QElapsedTimer *clock, QEventLoop *loop)
        : m_view(view), m_clock(clock), m_loop(loop)
    {
        connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { m_sortedShown = true; });
        view->gridView()->viewport()->installEventFilter(this);
    }
    double firstMs = -1;
    double sortedMs = -1;
    bool sawBatch = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const int rows = m_view->model()->rowCount();
            if (rows > 0 && firstMs < 0) {
                firstMs = m_clock->nsecsElapsed() / 1e6;
                sawBatch = !m_sortedShown;
            }
            if (m_sortedShown && sortedMs < 0) {
                sortedMs = m_clock->nsecsElapsed() / 1e6;
                m_loop->quit();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NewFileExplorerView *m_view;
    const QElapsedTimer *m_clock;
    QEventLoop *m_loop;
    bool m_sortedShown = false;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        fprintf(stderr, "usage: explorer_bench BASE_URL FOLDER_PATH RUNS\n");
        return 2;
    }
    std::optional<BenchReader> reader(std::in_place, args[1]);
    const QUrl folder = reader->folder(args[2]);
    const int runs = args[3].toInt();

    int status = 0;
    for (int run = 0; run < runs; ++run) {
        NewFileExplorerView view;
        view.resize(1024, 768);
        view.setUrl(folder);
        view.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        QEventLoop loop;
        PaintProbe probe(&view, &clock, &loop);
        // The main thread sleeps in its event loop until the sorted list is painted (or 2 minutes).
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        clock.start();
        view.reload();
        loop.exec();
        const int entries = view.model()->rowCount();
        if (probe.sortedMs < 0 || entries == 0)
            status = 1;
        printf("first_drawn_ms %.2f sorted_drawn_ms %.2f entries %d streamed %d\n", probe.firstMs,
            probe.sortedMs, entries, probe.sawBatch ? 1 : 0);
        fflush(stdout);
    }
    // The listings queued their photos for metadata: the reader's end joins that worker too.
    reader.reset();
    return status;
}
