/*
 * Writes the input bytes to a file and reads them as a metadata archive; when that succeeds,
 * writes the result to a second file, reads it again and traps if the entry count or a value's
 * size differs.
 */
#include "Shared/MediaPlayer/MediaMetadata.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// Bytes as one server's metadata archive; whatever reads back must survive a write and a second read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.mdb"));
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    {
        // The inner scope closes the file, which flushes the bytes to disk, before the archive is
        // read.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const auto map = MetadataArchive::read(input);
    if (!map)
        return 0;
    if (!MetadataArchive::write(copy, *map))
        return 0;
    const auto again = MetadataArchive::read(copy);
    if (!again || again->size() != map->size())
        __builtin_trap();
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (again->value(it.key()).size() != it.value().size())
            __builtin_trap();
    }
    return 0;
}
