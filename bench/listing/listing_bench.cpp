// Lists one folder of a WebDAV server several times and prints, per run, the time to the first
// batch of entries on the main thread, to the complete list sorted by name, and the heap the
// complete list holds; then the resident memory before the first listing and at its peak.
//   listing_bench BASE_URL FOLDER_PATH RUNS     e.g. http://127.0.0.1:8080 /big/ 5
//   listing_bench --body                        prints the PROPFIND body the listing sends

#include "../ProcessStatus.h"
#include "BenchReader.h"
#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/HTTP/WebDAVRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <thread>

namespace {

class FirstBatch : public FileSystemClientDelegate
{
public:
    void fileSystemClientFoundNewItems(const FileItemList &) override
    {
        if (firstMs < 0)
            firstMs = clock->nsecsElapsed() / 1e6;
    }
    const QElapsedTimer *clock = nullptr;
    double firstMs = -1;
};

// Bytes the heap has handed out and not taken back (every thread's arena, large blocks too).
long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--body")) {
        fwrite(
            WebDAVRequest::listingBody().constData(), 1, size_t(WebDAVRequest::listingBody().size()), stdout);
        return 0;
    }
    if (args.size() != 4) {
        fprintf(stderr, "usage: listing_bench BASE_URL FOLDER_PATH RUNS | --body\n");
        return 2;
    }
    const BenchReader reader(args[1]);
    const QUrl folder = reader.folder(args[2]);
    const int runs = args[3].toInt();
    const long long baseKiB = statusKiB("VmRSS:");

    int status = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        FirstBatch delegate;
        delegate.clock = &clock;
        bool ok = false;
        qsizetype count = 0;
        double completeMs = 0;
        long long heldBytes = 0;
        // The listing runs on a worker as the explorer runs it; the main thread sleeps in its
        // event loop, taking the batches, until the worker tells it the list is complete.
        QEventLoop loop;
        clock.start();
        std::thread worker([&] {
            const long long heapBefore = heapInUse();
            {
                WebDAVClient client;
                client.setDelegate(&delegate);
                FileItemList items;
                ok = client.listDir(folder, items);
                sortFileItems(items, FileSortNameAscending);
                completeMs = clock.nsecsElapsed() / 1e6;
                count = items.size();
                heldBytes = heapInUse() - heapBefore;
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        QCoreApplication::processEvents(); // batches queued behind the quit
        if (!ok)
            status = 1;
        printf("first_batch_ms %.2f complete_ms %.2f entries %lld ok %d held_bytes %lld\n", delegate.firstMs,
            completeMs, static_cast<long long>(count), ok ? 1 : 0, heldBytes);
        fflush(stdout);
    }
    printf("base_kib %lld peak_kib %lld\n", baseKiB, statusKiB("VmHWM:"));
    return status;
}
