#pragma once

#include "Shared/Setting/FileItem.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class HTTPPut;
class WebDAVClient;

// Which upload progress is worth showing: a fraction more than a thousandth above the last one shown.
class FirmwareProgress
{
public:
    std::optional<double> advance(quint64 sent, quint64 fileSize);

private:
    double m_shown = 0;
};

// The blocking part of a firmware upgrade, run on one worker: find the image, pick the volume,
// replace the image there, upload it and tell the reader to reboot. cancel() may come from any
// thread and stops the running request itself.
class FirmwareUpload
{
public:
    enum class Result {
        ImageMissing,
        NoVolume, // the root lists no usable volume, or could not be listed
        UploadFailed, // also when cancelled; the partial image was deleted
        RebootFailed, // the image is on the volume, but the reader refused or missed the reboot
        Rebooting,
    };

    FirmwareUpload(int apiLevel, const QString &readerAddress);
    ~FirmwareUpload();

    // `progress` gets the fractions worth showing, on the main thread.
    Result run(const std::function<void(double)> &progress);
    void cancel();
    bool cancelled() const { return m_cancelled; }
    // Where the image went (or was to go).
    QUrl target() const;

    // The first entry of the reader's root that is a folder the storage-type rule accepts as a
    // volume (never "config"), in listing order.
    static FileItemPtr targetVolume(const FileItemList &root);

private:
    bool pauseBeforeStart();

    const int m_apiLevel;
    const QString m_readerAddress;
    std::atomic<bool> m_cancelled {false};
    mutable std::mutex m_mutex;
    WebDAVClient *m_client = nullptr; // the request that cancel() stops
    HTTPPut *m_put = nullptr;
    QUrl m_target;
};
