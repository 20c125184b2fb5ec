// Lists one folder of a WebDAV server several times and prints, per run, the time to the first
// batch of entries on the main thread and to the complete list sorted by name.
//   listing_bench BASE_URL FOLDER_PATH RUNS     e.g. http://127.0.0.1:8080 /big/ 5
//   listing_bench --body                        prints the PROPFIND body the listing sends

#include "BenchReader.h"
#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/HTTP/WebDAVRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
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

    int status = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        FirstBatch delegate;
        delegate.clock = &clock;
        std::atomic<bool> done {false};
        bool ok = false;
        qsizetype count = 0;
        double completeMs = 0;
        clock.start();
        std::thread worker([&] {
            WebDAVClient client;
            client.setDelegate(&delegate);
            FileItemList items;
            ok = client.listDir(folder, items);
            std::sort(items.begin(), items.end(), [](const FileItemPtr &a, const FileItemPtr &b) {
                return a->compare(*b, FileSortNameAscending) < 0;
            });
            completeMs = clock.nsecsElapsed() / 1e6;
            count = items.size();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        worker.join();
        QCoreApplication::processEvents();
        if (!ok)
            status = 1;
        printf("first_batch_ms %.2f complete_ms %.2f entries %lld ok %d\n", delegate.firstMs, completeMs,
            static_cast<long long>(count), ok ? 1 : 0);
        fflush(stdout);
    }
    return status;
}
