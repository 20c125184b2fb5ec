#pragma once

#include "Shared/Setting/FileItem.h"
#include "Shared/Setting/ServerItem.h"
#include "Shared/Setting/StorageInfo.h"
#include "platform/Image.h"

#include <QCborValue>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <mutex>
#include <optional>

enum FileType : int {
    FileTypeUnknown = 0,
    FileTypeSubtitle = 1,
    FileTypeMusic = 2,
    FileTypeOtherAudio = 3,
    FileTypeVideo = 4,
    FileTypeOtherVideo = 5,
    FileTypePhoto = 6,
    FileTypeOtherImage = 7,
    FileTypePDF = 8,
    FileTypeRichText = 9,
    FileTypeWord = 10,
    FileTypeExcel = 11,
    FileTypePowerPoint = 12,
    FileTypeKeynote = 13,
    FileTypePages = 14,
    FileTypeNumbers = 15,
    FileTypeText = 16,
    FileTypeWebPage = 17,
    FileTypeZip = 18,
    FileTypeFolder = 29,
};

inline bool isMediaFileType(int type)
{
    return type == FileTypeMusic || type == FileTypeVideo || type == FileTypePhoto;
}

// The process-wide settings and run-time state: persisted preferences, the application's folders,
// the cache paths, the file-type table, the storages, the current reader and the flags that
// screens and workers share. Created on the main thread at start-up; lives until the process ends.
class Setting
{
public:
    // Creates the object on first use (construction, then the archive's load rules).
    static Setting *sharedInstance();
    // The object, or nullptr before the first sharedInstance().
    static Setting *existingInstance();
    // Tests: destroys the object so that the next sharedInstance() constructs it anew.
    static void resetForTesting();

    // Writes ".settings" and the network passwords. Does nothing before the object exists.
    static void save();
    // Writes cloudServers to "cloud.list", then videoCaches to "videoCaches.list".
    static void saveServers();
    // List archives: one root object under the key "cache".
    static bool serialize(const QCborValue &root, const QString &path);
    static std::optional<QCborValue> deserialize(const QString &path);

    void clearCache();

    // Cache paths of an item URL; empty when the URL's scheme has none.
    QString getMediaThumbnailPath(const QUrl &itemUrl) const;
    QString getFileCachePath(const QUrl &itemUrl) const;
    QString getImageCachePath(const QUrl &itemUrl) const;
    QString getMediaMetaDataPath(const QUrl &itemUrl) const;
    std::optional<Image> getMediaThumbnail(const QUrl &itemUrl) const;

    static QString platform();

    // File types, item URLs and storages.
    static int detectFileType(const QString &path);
    static QUrl urlWithFullPath(const QUrl &base, const FileItemPtr &item);
    static QUrl urlWithFullPath(const QUrl &base, const QString &relativePath);
    // `folder` joined with one decoded entry name; a folder's URL ends in "/". An empty name gives the
    // folder's own URL ending in "/".
    static QUrl childURL(const QUrl &folder, const QString &name, bool isFolder);
    ServerItemPtr getWebDAVItem() const { return serverItem(); }
    static QUrl getWebDAVURL(const QUrl &itemUrl);
    // The request URL of a reader item on `server` (the loopback address when none); a folder's ends in "/"
    // when `asFolder` is set.
    static QUrl requestURLForServer(const QUrl &itemUrl, const ServerItem *server, bool asFolder);
    static void setAuthentication(QNetworkRequest &request, const QUrl &url);
    static StorageInfoPtr storageForType(int type);
    static StorageInfoPtr storageForURL(const QUrl &url);
    void initStorages();
    static void removeHiddenFiles(FileItemList &items);

    // Notifications and alerts (any thread).
    static void postNotificationOnMainThread(
        const QString &name, const QVariant &object = {}, bool waitUntilDone = false);
    static void showMessage(const QString &message, const QString &title);
    static void showReconnectMessage();
    static void showLocationServicesMessage();
    static QString appName();
    static QString localizedAppName();

    // Keychain look-up by server name: fills "acct", "sdmn" and "v_Data" (the password).
    bool getFromKeychain(const QString &server, QVariantMap &dictionary);
    static QString generateGUID();
    static QString getIncrementFileNameInPath(const QString &folder, const QString &name);

    // The current reader (main thread writes; any thread may read a copy).
    ServerItemPtr serverItem() const;
    void setServerItem(ServerItemPtr item);

    // Persisted preferences.
    double slideInterval = 6.0;
    int musicRepeatType = 0;
    bool musicShuffleOn = false;
    int transitionType = 4;
    bool slideshowWithMusic = false;
    QDateTime cleanPoint;
    bool showGuide = true;
    bool firstUse = true;
    bool showHiddenFiles = true;
    bool performanceOptimizeNotified = false;
    QMap<QString, QString> apKeychain;
    QString interfaceName; // --interface NAME; empty: the automatic choice
    QString readerCAFile; // --reader-ca FILE: extra trust anchors of the secured channel

    // Run-time state.
    QList<StorageInfoPtr> storages;
    QHash<QString, int> fileTypes;
    QString docPath;
    QString settingPath;
    bool deviceIsiPad = false;
    int deviceModel = 5;
    unsigned supportedOrientation = 30;
    quint64 maxAttachmentSize = 26214400;
    bool isGridMode = false;
    int fileSortType = 256;
    std::atomic<bool> inTransferring {false};
    std::atomic<float> transferredProgress {0.0f};
    std::atomic<bool> playingVideo {false};
    std::atomic<bool> stopProcessingMedia {false};
    std::atomic<bool> processingMedia {false};
    std::atomic<bool> waitForPlayingAudio {false};
    std::atomic<bool> resumeMusic {false};
    QList<QCborValue> videoCaches;
    QList<ServerItemPtr> cloudServers;

    // The device tier of a machine name (1..5).
    static int deviceTierForMachine(const QString &machine);

    // Start-up: the device idiom (--idiom=phone|tablet, default tablet); call before sharedInstance().
    static void setTabletIdiom(bool tablet);
    // The running bundle version: AppInfo::bundleVersion unless an override is set (empty clears it).
    static QString bundleVersion();
    static void setBundleVersionOverride(const QString &version);
    // Numeric text order (digit runs compare as numbers, a prefix orders first): -1, 0 or 1.
    static int compareNumericText(const QString &a, const QString &b);

private:
    Setting();
    void loadFromArchive(const QCborValue &archive);
    void writeArchive();

    mutable std::mutex m_serverMutex;
    ServerItemPtr m_serverItem;
    std::mutex m_keychainMutex;
};
