#include "Shared/HTTP/FileItemParser.h"
#include "Shared/Setting/Setting.h"

#include <cstddef>
#include <cstdint>

// Any PROPFIND reply a reader may send, parsed whole and in pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const QUrl folder(QStringLiteral("http://192.168.0.10:8080/Photos/"));
    const auto whole = FileItemParser::parse(reply, nullptr, folder);
    if (!whole)
        return 0;

    const FileItemList &items = whole->items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &name = items[i]->name;
        // Only the requested item may be "."; no name may reach outside its folder.
        if (name == QLatin1String("..") || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            __builtin_trap();
        if (name == QLatin1String(".") && i != 0)
            __builtin_trap();
        if (items[i]->isDirectory != (items[i]->filetype == FileTypeFolder))
            __builtin_trap();
    }

    // Fed in pieces, the reply must give the same result.
    FileItemParser pieces(nullptr, folder);
    const qsizetype step = 1 + (size > 0 ? data[0] % 61 : 0);
    for (qsizetype offset = 0; offset < reply.size(); offset += step)
        pieces.addData(reply.mid(offset, step));
    pieces.finish();
    if (pieces.hasError() != whole->hasError())
        __builtin_trap();
    // A broken encoding is found at different points; only a good reply must match entry by entry.
    if (whole->hasError())
        return 0;
    if (pieces.items().size() != items.size() || pieces.droppedItems() != whole->droppedItems())
        __builtin_trap();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (pieces.items()[i]->name != items[i]->name || pieces.items()[i]->size != items[i]->size ||
            pieces.items()[i]->date != items[i]->date ||
            pieces.items()[i]->isDirectory != items[i]->isDirectory)
            __builtin_trap();
    }
    return 0;
}
