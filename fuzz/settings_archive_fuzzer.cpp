/*
 * Sets up a memory credential store and a temporary home once, then writes each input both as the
 * preferences file and as a list archive. The shared Setting is checked for two fields' ranges,
 * and the list goes through Setting::deserialize(). The instance is then reset and both files are
 * removed before the next input.
 */
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *g_home = nullptr;

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static because QCoreApplication must live on after this call, as must the store, whose
    // address is handed over below.
    static QCoreApplication app(*argc, *argv);
    static MemoryCredentialStore store;
    CredentialStore::setCurrent(&store);
    g_home = new QTemporaryDir;
    AppPaths::setDocumentsOverride(g_home->path() + QStringLiteral("/Documents"));
    AppPaths::setTemporaryOverride(g_home->path() + QStringLiteral("/tmp"));
    return 0;
}

// Bytes on disk as the preferences archive and as a list archive, read the way start-up reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString settingsDir = AppPaths::settingsPath();
    QDir().mkpath(settingsDir);
    writeBytes(settingsDir + QStringLiteral("/.settings"), bytes);
    writeBytes(settingsDir + QStringLiteral("/videoCaches.list"), bytes);

    // Must come after the files are written. The negated comparison below also traps on NaN.
    Setting *setting = Setting::sharedInstance();
    // The load rules keep these in range whatever the archive held.
    if (!(setting->slideInterval > 1.0) || !setting->cleanPoint.isValid())
        __builtin_trap();
    Setting::deserialize(settingsDir + QStringLiteral("/videoCaches.list"));
    Setting::resetForTesting();
    QFile::remove(settingsDir + QStringLiteral("/.settings"));
    QFile::remove(settingsDir + QStringLiteral("/videoCaches.list"));
    return 0;
}
