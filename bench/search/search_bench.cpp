// Searches a tree by name as the search screen does and prints the time from the request to the
// first result shown and to the complete, sorted results, and how many there are:
//   search_bench local DIR TEXT                  every entry below DIR
//   search_bench reader BASE_URL PATH TEXT       the reader's folder PATH, recursively
// Output: "first_ms F complete_ms C results N".

#include "BenchReader.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageInfo.h"
#include "files/FileSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool local = args.size() == 4 && args[1] == QLatin1String("local");
    const bool reader = args.size() == 5 && args[1] == QLatin1String("reader");
    if (!local && !reader) {
        std::fprintf(stderr, "usage: search_bench local DIR TEXT | search_bench reader BASE_URL PATH TEXT\n");
        return 2;
    }
    BenchReader bench(reader ? args[2] : QStringLiteral("http://127.0.0.1:1"));
    auto storage = std::make_shared<StorageInfo>();
    storage->available = true;
    if (local) {
        storage->type = StorageTypeOffline;
        storage->url = QUrl::fromLocalFile(args[2] + QLatin1Char('/'));
    } else {
        storage->type = StorageTypeUSB;
        storage->url = bench.folder(args[3]);
    }
    Setting::sharedInstance()->storages = {storage};
    const QString text = args.last();

    FileSearch search;
    search.setUrl(storage->url);
    QElapsedTimer clock;
    double firstMs = -1;
    QObject::connect(&search, &FileSearch::itemsChanged, [&] {
        if (firstMs < 0 && !search.items().isEmpty())
            firstMs = clock.nsecsElapsed() / 1e6;
    });
    QEventLoop loop;
    QObject::connect(&search, &FileSearch::loadingChanged, [&](bool loading) {
        if (!loading)
            loop.quit();
    });
    clock.start();
    search.search(text, FileSearchScopeFolder);
    loop.exec();
    const double completeMs = clock.nsecsElapsed() / 1e6;
    std::printf("first_ms %.3f complete_ms %.3f results %lld\n", firstMs, completeMs,
        static_cast<long long>(search.items().size()));
    return search.items().isEmpty() ? 1 : 0;
}
