// One transfer through the application's HTTP helpers, for bench/transfer/run.
//   transfer_bench get URL FILE     download into FILE (created empty first)
//   transfer_bench put FILE URL     streamed upload
// Prints the bytes, the seconds and the peak resident memory in KiB.

#include "../ProcessStatus.h"
#include "Shared/HTTP/HTTPClient.h"
#include "Shared/HTTP/HTTPPut.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("get") && args[1] != QLatin1String("put"))) {
        fprintf(stderr, "usage: transfer_bench get URL FILE | put FILE URL\n");
        return 2;
    }
    bool ok = false;
    quint64 bytes = 0;
    double seconds = 0;
    // Both helpers run on a worker, as the transfer engine runs them; the main thread sleeps in its
    // event loop, taking what they post, until the worker is done.
    QEventLoop loop;
    std::thread worker([&] {
        QElapsedTimer clock;
        clock.start();
        if (args[1] == QLatin1String("get")) {
            QFile file(args[3]);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.close();
            HTTPClient client {QNetworkRequest(QUrl(args[2])), args[3]};
            ok = client.waitForCompleted();
            bytes = client.downloadedSize();
        } else {
            auto put = HTTPPut::create(QUrl(args[3]), args[2]);
            if (put) {
                ok = put->put([](quint64, quint64, bool &) {}, {});
                bytes = put->fileSize();
            }
        }
        seconds = clock.nsecsElapsed() / 1e9;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    printf("bytes %llu seconds %.3f peak_kib %lld ok %d\n", static_cast<unsigned long long>(bytes), seconds,
        statusKiB("VmHWM:"), ok ? 1 : 0);
    return ok ? 0 : 1;
}
