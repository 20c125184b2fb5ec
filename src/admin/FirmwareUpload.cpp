/*
 * Replaces the firmware image on one of the reader's volumes and then asks the reader to reboot.
 * run() blocks while it finds the local image, pauses, lists the root over WebDAV, deletes the old
 * image, uploads the new one and sends the reboot; after a failed upload it deletes the target
 * again. cancel() works from another thread through an atomic flag and the pointers to the running
 * requests, which run() publishes and clears under m_mutex.
 */
#include "admin/FirmwareUpload.h"

#include "Shared/HTTP/HTTPPut.h"
#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/StorageRules.h"
#include "admin/FirmwareImage.h"
#include "device/Configuration.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcFirmware, "zk.firmware")

namespace {

constexpr double kShownStep = 0.001;
constexpr int kStartPauseMs = 1000;
constexpr int kPauseSliceMs = 50;

} // namespace

std::optional<double> FirmwareProgress::advance(quint64 sent, quint64 fileSize)
{
    if (fileSize == 0)
        return std::nullopt;
    const double fraction = double(sent) / double(fileSize);
    // The distance is taken from the last fraction shown, so small steps add up. With 1,000,000
    // bytes, 1,000 sent is 0.001 and gives none, while 2,000 gives 0.002.
    if (fraction - m_shown <= kShownStep)
        return std::nullopt;
    m_shown = fraction;
    return fraction;
}

FirmwareUpload::FirmwareUpload(int apiLevel, const QString &readerAddress)
    : m_apiLevel(apiLevel), m_readerAddress(readerAddress)
{ }

FirmwareUpload::~FirmwareUpload() = default;

FileItemPtr FirmwareUpload::targetVolume(const FileItemList &root)
{
    int usb = 0;
    for (const FileItemPtr &entry : root) {
        if (!entry)
            continue;
        // The rule wants the number of USB entries before this one, so the count rises only
        // afterwards. Plain files with such a name are counted as well.
        const int type = StorageRules::storageTypeForRootName(entry->name, usb);
        if (entry->name.contains(QLatin1String("usb"), Qt::CaseInsensitive))
            ++usb;
        if (entry->isDirectory && type >= 0 &&
            entry->name.compare(QLatin1String("config"), Qt::CaseInsensitive))
            return entry;
    }
    return nullptr;
}

QUrl FirmwareUpload::target() const
{
    std::lock_guard lock(m_mutex);
    return m_target;
}

void FirmwareUpload::cancel()
{
    // The flag is set before the lock is taken, and run() publishes a pointer before it tests the
    // flag. Whichever side comes first, either the request is found here or run() sees the flag
    // and does not start it.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_client)
        m_client->cancel();
    if (m_put)
        m_put->stop();
}

bool FirmwareUpload::pauseBeforeStart()
{
    // Sleeping in slices of 50 ms lets a cancel end the one-second pause early.
    for (int waited = 0; waited < kStartPauseMs && !m_cancelled; waited += kPauseSliceMs)
        QThread::msleep(kPauseSliceMs);
    return !m_cancelled;
}

FirmwareUpload::Result FirmwareUpload::run(const std::function<void(double)> &progress)
{
    const QString image = FirmwareImage::existingImagePath(m_apiLevel);
    if (image.isEmpty()) {
        qCWarning(lcFirmware) << "No firmware image for API level" << m_apiLevel << "in"
                              << FirmwareImage::folder();
        return Result::ImageMissing;
    }
    if (!pauseBeforeStart())
        return Result::UploadFailed;

    WebDAVClient client;
    {
        std::lock_guard lock(m_mutex);
        m_client = &client;
    }
    // The pointers refer to objects local to run(), so they must be cleared before it returns;
    // cancel() uses them under the same lock and so cannot reach a destroyed object.
    const auto release = [this] {
        std::lock_guard lock(m_mutex);
        m_client = nullptr;
        m_put = nullptr;
    };

    QUrl root;
    root.setScheme(QStringLiteral("webdav"));
    root.setHost(m_readerAddress);
    root.setPath(QStringLiteral("/"));
    FileItemList listing;
    const bool listed = !m_cancelled && client.listDir(root, listing, false);
    const FileItemPtr volume = listed ? targetVolume(listing) : nullptr;
    if (!volume) {
        release();
        if (m_cancelled)
            return Result::UploadFailed;
        qCWarning(lcFirmware) << "No volume for the firmware image:"
                              << (listed ? QStringLiteral("none listed") : client.lastError());
        return Result::NoVolume;
    }
    const QUrl target =
        Setting::urlWithFullPath(Setting::urlWithFullPath(root, volume), QFileInfo(image).fileName());
    {
        std::lock_guard lock(m_mutex);
        m_target = target;
    }
    client.deleteFiles({target});

    // Stays false when no HTTPPut could be created or the flag was already set, so these cases
    // also reach the deletion below.
    bool uploaded = false;
    if (std::unique_ptr<HTTPPut> put = HTTPPut::create(Setting::getWebDAVURL(target), image)) {
        {
            std::lock_guard lock(m_mutex);
            m_put = put.get();
        }
        if (!m_cancelled) {
            FirmwareProgress shown;
            uploaded = put->put(
                [&](quint64 sent, quint64 size, bool &stop) {
                    if (const auto fraction = shown.advance(sent, size); fraction && progress)
                        progress(*fraction);
                    stop = m_cancelled;
                },
                {});
        }
        if (!uploaded)
            qCWarning(lcFirmware) << "Firmware upload to" << target.toDisplayString() << "failed, status"
                                  << put->statusCode() << (m_cancelled ? "(cancelled)" : "");
        std::lock_guard lock(m_mutex);
        m_put = nullptr;
    }
    // A cancel that came as the last bytes went still means no reboot.
    if (!uploaded || m_cancelled) {
        // The reader installs what it finds at reboot: a partial or cancelled image must not stay.
        WebDAVClient cleanup;
        // This client is not published in m_client, so the cancel that may have led here cannot
        // stop the deletion.
        cleanup.deleteFiles({target});
        release();
        return Result::UploadFailed;
    }
    // From here the flag is not read again: a later cancel() finds no request, and the reboot goes
    // ahead.
    release();
    if (!Configuration::defaultConfiguration()->rebootDevice()) {
        qCWarning(lcFirmware) << "The reader did not accept the reboot after the firmware upload";
        return Result::RebootFailed;
    }
    return Result::Rebooting;
}
