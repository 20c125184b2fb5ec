/*
 * Holds the application's settings in one shared object and keeps them on disk as CBOR files, with
 * network passwords going to the credential store. Creation fills in defaults and prepares the
 * cache folders; once the object is reachable, the stored archive is laid over the defaults, then
 * corrected for bad values, a newer version, the device kind, and old caches or low space. Saving
 * writes the archive and then any new passwords. Fields belong to the main thread, while separate
 * locks cover the archive file, cache folders, password record, version override and current
 * reader.
 */
#include "Shared/Setting/Setting.h"

#include "platform/MainThread.h"

#include "AppInfo.h"
#include "Shared/Setting/SettingInternal.h"
#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/Logging.h"
#include "platform/SystemInfo.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Copied into deviceIsiPad when a Setting is constructed, so a later change does not reach an
// existing one.
std::atomic<bool> g_tabletIdiom {true};

std::mutex g_versionMutex;
// Empty means no override: bundleVersion then gives the version built into the application.
QString g_versionOverride;

// One writer of ".settings" at a time; clearCache may run on a media worker.
std::mutex g_archiveMutex;
// Keeps two clearCache calls from deleting and creating the same folders at once.
std::mutex g_cacheMutex;

// What the credential store is known to hold, so that save writes only new and changed entries.
std::mutex g_networkMutex;
QMap<QString, QString> g_storedNetworks;

// In milliseconds, to match msecsTo: 864000 seconds are ten days.
constexpr qint64 kCleanIntervalMs = 864000LL * 1000;
constexpr qint64 kMinimumFreeSpace = 104857600;

const QString kArchiveName = QStringLiteral(".settings");
const QString kVideoCachesName = QStringLiteral("videoCaches.list");
const QString kCloudName = QStringLiteral("cloud.list");

QDateTime now()
{
    return Clock::current()->now();
}

// Deletes a folder with its contents and creates it again empty. A symbolic link in its place is
// removed, never followed.
void recreateFolder(const QString &path)
{
    const QFileInfo info(path);
    // The link test comes first because exists() follows links and is false for a dangling one,
    // which would otherwise stay in the way of mkpath.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
    QDir().mkpath(path);
}

// A whole CBOR item from a file; none when the file is missing, empty, damaged or has trailing bytes.
std::optional<QCborValue> readCborFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return std::nullopt;
    QCborStreamReader reader(data);
    QCborValue value = QCborValue::fromCbor(reader);
    // The offset check catches a file whose first item is sound but is followed by more bytes.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != data.size()) {
        qCWarning(lcSetting) << "Damaged archive treated as missing:" << path;
        return std::nullopt;
    }
    return value;
}

// QSaveFile replaces the target only on commit, so after a failed or short write the previous file
// is still there.
bool writeCborFile(const QString &path, const QCborValue &value)
{
    QSaveFile file(path);
    const QByteArray data = value.toCbor();
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    file.cancelWriting();
    qCWarning(lcSetting) << "Archive not written:" << path << file.errorString();
    return false;
}

// A key missing from the archive (or of another type) reads as 0, NO or none.
double readDouble(const QCborMap &map, const QString &key)
{
    const QCborValue v = map.value(key);
    return v.isInteger() || v.isDouble() ? v.toDouble() : 0.0;
}

int readInt(const QCborMap &map, const QString &key)
{
    const QCborValue v = map.value(key);
    if (v.isInteger()) {
        const qint64 n = v.toInteger();
        // An integer outside int's range reads as 0 and is not cut to its low bits: 3000000000
        // gives 0.
        return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : int(n);
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range must be checked before the cast, since converting NaN or too large a double to
        // int is undefined. 3.9 passes and becomes 3.
        const bool fits =
            std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
        return fits ? int(d) : 0;
    }
    return 0;
}

bool readBool(const QCborMap &map, const QString &key)
{
    const QCborValue v = map.value(key);
    if (v.isBool())
        return v.toBool();
    // Any non-zero integer counts as true; other types, doubles included, read as false.
    return v.isInteger() && v.toInteger() != 0;
}

// Run-time state such as apiLevel, model and loggedIn is left out too.
QCborValue serverToCbor(const ServerItem &server)
{
    // The password is a secret: it never goes into a list archive.
    QCborMap map;
    map.insert(QStringLiteral("serverType"), server.serverType);
    map.insert(QStringLiteral("title"), server.title);
    map.insert(QStringLiteral("name"), server.name);
    map.insert(QStringLiteral("ip"), server.ip);
    map.insert(QStringLiteral("host"), server.host);
    map.insert(QStringLiteral("path"), server.path);
    map.insert(QStringLiteral("username"), server.username);
    map.insert(QStringLiteral("port"), server.port);
    return map;
}

// Writes only entries that differ from the record of what is stored. The lock is held across the
// store calls, so two callers cannot both write the same entry.
void storeNetworkPasswords(const QMap<QString, QString> &networks)
{
    std::lock_guard lock(g_networkMutex);
    CredentialStore *store = CredentialStore::current();
    if (!store)
        return;
    for (auto it = networks.cbegin(); it != networks.cend(); ++it) {
        const auto known = g_storedNetworks.constFind(it.key());
        if (known != g_storedNetworks.cend() && *known == it.value())
            continue;
        // Recorded only on success, so an entry the store refused is tried again at the next save.
        if (store->storeNetworkPassword(it.key(), it.value()))
            g_storedNetworks.insert(it.key(), it.value());
    }
}

} // namespace

// A missing, damaged or non-map archive leaves the constructor's defaults in force, so showGuide
// and firstUse stay true as on a first run.
Setting *Setting::sharedInstance()
{
    static const AppServices::Recipe<Setting> recipe {
        .create = [] { return std::unique_ptr<Setting>(new Setting()); },
        // Loaded once reachable, so that the load rules' clearCache can save.
        .published =
            [](Setting &setting) {
                if (auto archive = readCborFile(setting.settingPath + QLatin1Char('/') + kArchiveName);
                    archive && archive->isMap())
                    setting.loadFromArchive(*archive);
            },
    };
    return AppServices::obtain(AppServices::Settings, recipe);
}

// Unlike sharedInstance, this does not create the object, so callers must handle null. save and
// clearCache use it to avoid building settings just to write them.
Setting *Setting::existingInstance()
{
    return AppServices::existing<Setting>(AppServices::Settings);
}

void Setting::resetForTesting()
{
    AppServices::reset(AppServices::Settings);
}

// Sets the values for a run without an archive. Once an archive is loaded, a key missing from it
// reads as 0 or false and does not fall back to the default given here.
Setting::Setting()
{
    AppPaths::prepareTemporaryFolder();

    cloudServers.clear();
    videoCaches.clear();
    initStorages();
    apKeychain.clear();
    if (CredentialStore *store = CredentialStore::current()) {
        apKeychain = store->networkPasswords();
        std::lock_guard lock(g_networkMutex);
        // What the store has just returned needs no writing back, so the first save skips these
        // entries unless they change.
        g_storedNetworks = apKeychain;
    }

    maxAttachmentSize = 26214400;
    musicRepeatType = 0;
    musicShuffleOn = false;
    slideInterval = 6.0;
    transitionType = 4;
    slideshowWithMusic = false;
    cleanPoint = now();
    playingVideo = false;
    showGuide = true;
    isGridMode = false;
    firstUse = true;
    showHiddenFiles = true;
    performanceOptimizeNotified = false;
    fileSortType = 256;
    supportedOrientation = 30;

    deviceModel = deviceTierForMachine(platform());
    deviceIsiPad = g_tabletIdiom.load();

    docPath = QDir::cleanPath(AppPaths::documentsPath());
    settingPath = docPath + QStringLiteral("/.Settings");
    QDir().mkpath(settingPath);
    // An unreadable list is the same as an empty one.
    if (auto list = deserialize(settingPath + QLatin1Char('/') + kVideoCachesName); list && list->isArray()) {
        const QCborArray array = list->toArray();
        for (const QCborValue &entry : array)
            videoCaches.append(entry);
    }
    QDir().mkpath(settingPath + QStringLiteral("/ImageCaches"));
    QDir().mkpath(settingPath + QStringLiteral("/MediaMetaData"));
    // FileCaches is emptied each time a Setting is built; ImageCaches and MediaMetaData above are
    // merely created when absent and last until clearCache.
    recreateFolder(settingPath + QStringLiteral("/FileCaches"));

    fileTypes = SettingInternal::fileTypeTable();
}

// The order matters: fields are read first, then repaired, then the version and device rules
// override them, and the cleaning rule comes after cleanPoint is known to be valid. A rule moved
// above the reads would be overwritten by the archive.
void Setting::loadFromArchive(const QCborValue &archive)
{
    const QCborMap map = archive.toMap();
    const QCborValue storedVersion = map.value(QStringLiteral("version"));
    const QString stored = storedVersion.isString() ? storedVersion.toString() : QString();
    slideInterval = readDouble(map, QStringLiteral("slideInterval"));
    musicRepeatType = readInt(map, QStringLiteral("musicRepeatType"));
    musicShuffleOn = readBool(map, QStringLiteral("musicShuffleOn"));
    transitionType = readInt(map, QStringLiteral("transitionType"));
    slideshowWithMusic = readBool(map, QStringLiteral("slideshowWithMusic"));
    const QCborValue clean = map.value(QStringLiteral("cleanPoint"));
    cleanPoint = clean.isDateTime() ? clean.toDateTime() : QDateTime();
    showGuide = readBool(map, QStringLiteral("showGuide"));
    firstUse = readBool(map, QStringLiteral("firstUse"));
    showHiddenFiles = readBool(map, QStringLiteral("showHiddenFiles"));
    performanceOptimizeNotified = readBool(map, QStringLiteral("performanceOptimizeNotified"));
    const QCborValue iface = map.value(QStringLiteral("interfaceName"));
    interfaceName = iface.isString() ? iface.toString() : QString();
    const QCborValue readerCA = map.value(QStringLiteral("readerCAFile"));
    readerCAFile = readerCA.isString() ? readerCA.toString() : QString();

    // Passwords from an older archive move into the credential store once.
    const bool carriesPasswords = map.contains(QStringLiteral("apKeychain"));
    // A missing key gives an empty map, so the loop does nothing. For a network known to both, the
    // archive's password replaces the one read from the store.
    const QCborMap passwords = map.value(QStringLiteral("apKeychain")).toMap();
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        if (it.key().isString() && it.value().isString())
            apKeychain.insert(it.key().toString(), it.value().toString());
    }
    if (carriesPasswords)
        storeNetworkPasswords(apKeychain);

    slideshowWithMusic = false;
    // Written as a negation so that NaN fails it too. A missing interval was read as 0 and so also
    // becomes 5.0.
    if (!(slideInterval > 1.0))
        slideInterval = 5.0;
    if (!cleanPoint.isValid())
        cleanPoint = now();

    const QString running = bundleVersion();
    // True for an upgrade, not for a downgrade. An archive without a version gives an empty text,
    // which sorts below any real one and so counts as an upgrade.
    if (running != stored && compareNumericText(running, stored) >= 0) {
        showGuide = true;
        if (compareNumericText(stored, QStringLiteral("4.4.0.0")) >= 0)
            showHiddenFiles = true;
        clearCache();
    }

    if (!deviceIsiPad) {
        slideshowWithMusic = false;
        transitionType = 4;
    }

    qint64 freeSpace = SystemInfo::current()->freeSpace(docPath);
    // A negative reading counts as no space at all, which makes the test below clear the caches.
    if (freeSpace < 0)
        freeSpace = 0;
    // A cleanPoint in the future gives a negative age, so it does not cause a cleaning by itself.
    if (cleanPoint.msecsTo(now()) > kCleanIntervalMs || freeSpace < kMinimumFreeSpace)
        clearCache();

    // Drop the plain-text passwords from disk now rather than at the next save.
    if (carriesPasswords)
        writeArchive();
}

// Stores the running version, which the next load compares with its own. The fields are read
// before the lock is taken, as it guards the file and not the fields, so this must run on the
// thread that owns them.
void Setting::writeArchive()
{
    QCborMap map;
    map.insert(QStringLiteral("version"), bundleVersion());
    map.insert(QStringLiteral("slideInterval"), slideInterval);
    map.insert(QStringLiteral("musicRepeatType"), musicRepeatType);
    map.insert(QStringLiteral("musicShuffleOn"), musicShuffleOn);
    map.insert(QStringLiteral("transitionType"), transitionType);
    map.insert(QStringLiteral("slideshowWithMusic"), slideshowWithMusic);
    // An invalid date is stored as an undefined value, which loadFromArchive replaces with the
    // current time.
    map.insert(QStringLiteral("cleanPoint"), cleanPoint.isValid() ? QCborValue(cleanPoint) : QCborValue());
    map.insert(QStringLiteral("showGuide"), showGuide);
    map.insert(QStringLiteral("firstUse"), firstUse);
    map.insert(QStringLiteral("showHiddenFiles"), showHiddenFiles);
    map.insert(QStringLiteral("performanceOptimizeNotified"), performanceOptimizeNotified);
    // The command line's device-link choices, kept until another is given.
    if (!interfaceName.isEmpty())
        map.insert(QStringLiteral("interfaceName"), interfaceName);
    if (!readerCAFile.isEmpty())
        map.insert(QStringLiteral("readerCAFile"), readerCAFile);

    std::lock_guard lock(g_archiveMutex);
    QDir().mkpath(settingPath);
    writeCborFile(settingPath + QLatin1Char('/') + kArchiveName, map);
}

// Does nothing when no Setting exists yet, as there is nothing to write.
void Setting::save()
{
    Setting *setting = existingInstance();
    if (!setting)
        return;
    setting->writeArchive();
    storeNetworkPasswords(setting->apKeychain);
}

// Writes the reader list and the video cache list as two separate files, skipping null readers. It
// creates the shared object if need be, unlike save.
void Setting::saveServers()
{
    Setting *setting = sharedInstance();
    QCborArray servers;
    for (const ServerItemPtr &server : std::as_const(setting->cloudServers)) {
        if (server)
            servers.append(serverToCbor(*server));
    }
    serialize(servers, setting->settingPath + QLatin1Char('/') + kCloudName);
    QCborArray caches;
    for (const QCborValue &entry : std::as_const(setting->videoCaches))
        caches.append(entry);
    serialize(caches, setting->settingPath + QLatin1Char('/') + kVideoCachesName);
}

// Wraps the value in a map under "cache", the key deserialize looks for; changing one without the
// other makes existing lists unreadable.
bool Setting::serialize(const QCborValue &root, const QString &path)
{
    QCborMap map;
    map.insert(QStringLiteral("cache"), root);
    return writeCborFile(path, map);
}

std::optional<QCborValue> Setting::deserialize(const QString &path)
{
    const auto value = readCborFile(path);
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap map = value->toMap();
    // Checked apart from the value, so that a stored null or undefined is still returned as a
    // value while an absent key gives none.
    if (!map.contains(QStringLiteral("cache")))
        return std::nullopt;
    return map.value(QStringLiteral("cache"));
}

void Setting::clearCache()
{
    {
        // The lock ends with this block, so it is not held while the main-thread part runs.
        std::lock_guard lock(g_cacheMutex);
        for (const char *name : {"ImageCaches", "FileCaches", "MediaMetaData"})
            recreateFolder(settingPath + QLatin1Char('/') + QLatin1String(name));
    }
    // The folders are emptied at once on any thread (the media worker needs the space before its next
    // item); the fields and the archive, which the main thread reads without a lock, change there only.
    runOnMain([] {
        // Looked up again here and not captured as `this`, because the object may be gone by the
        // time the main thread gets to it.
        Setting *setting = existingInstance();
        if (!setting)
            return;
        setting->videoCaches.clear();
        setting->cleanPoint = now();
        setting->writeArchive();
        storeNetworkPasswords(setting->apKeychain);
    });
}

QString Setting::platform()
{
    return SystemInfo::current()->machineName();
}

// Patterns are name prefixes, and a machine that fits none of them keeps tier 5. "iPhone3,1" gives
// 4, while "iPhone4,1" gives 5.
int Setting::deviceTierForMachine(const QString &machine)
{
    const auto matches = [&machine](const char *pattern) {
        const QLatin1String p(pattern);
        if (!machine.startsWith(p))
            return false;
        if (machine.size() == p.size())
            return true;
        const QChar next = machine.at(p.size());
        // A following digit means a different, longer number: "iPhone1" fits "iPhone1,2" but not
        // "iPhone10,3", which would otherwise land in tier 1.
        return !(next >= QLatin1Char('0') && next <= QLatin1Char('9'));
    };
    int tier = 5;
    if (matches("iPod1") || matches("iPhone1"))
        tier = 1;
    if (matches("iPod2,1"))
        tier = 2;
    if (matches("iPhone2") || matches("iPod2,2") || matches("iPad1"))
        tier = 3;
    if (matches("iPhone3") || matches("iPod3,2") || matches("iPad2"))
        tier = 4;
    return tier;
}

void Setting::setTabletIdiom(bool tablet)
{
    g_tabletIdiom = tablet;
}

QString Setting::bundleVersion()
{
    std::lock_guard lock(g_versionMutex);
    return g_versionOverride.isEmpty() ? QString::fromLatin1(AppInfo::bundleVersion) : g_versionOverride;
}

void Setting::setBundleVersionOverride(const QString &version)
{
    std::lock_guard lock(g_versionMutex);
    g_versionOverride = version;
}

int Setting::compareNumericText(const QString &a, const QString &b)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            // Compare the digit runs by value: skip leading zeros, then length, then digits.
            while (i < a.size() && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b.at(j) == QLatin1Char('0'))
                ++j;
            qsizetype endA = i;
            while (endA < a.size() && isDigit(a.at(endA)))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isDigit(b.at(endB)))
                ++endB;
            // With leading zeros gone, the longer run is the larger number. Nothing is converted
            // to an integer, so runs of any length cannot overflow; a run of zeros alone has
            // length 0 here.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a.at(i) != b.at(j))
                    return a.at(i) < b.at(j) ? -1 : 1;
            }
            // Both positions now stand just past their runs. Each run had at least one digit, so
            // the loop moves forward on every pass.
            continue;
        }
        // Reached when at least one side is not a digit; such characters compare by their code.
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the text with something left is the greater.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Returns its own reference, so the caller's record stays alive and unchanged even if
// setServerItem replaces it a moment later.
ServerItemPtr Setting::serverItem() const
{
    std::lock_guard lock(m_serverMutex);
    return m_serverItem;
}

// Swaps in a whole record under the lock, so a reader on another thread gets either the old one or
// the new one, never a mixture.
void Setting::setServerItem(ServerItemPtr item)
{
    std::lock_guard lock(m_serverMutex);
    m_serverItem = std::move(item);
}
