#pragma once

#include "files/PhotoLibraryJob.h"

#include <QList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <mutex>

class HTTPPut;
class ReaderLink;
struct PhotoAsset;

// Copies picked photo-library assets into a local folder or a reader folder, in the order picked,
// asking its own overwrite question for names already there.
class PhotoImportJob : public PhotoLibraryJob
{
public:
    using ServerSync = std::function<void(const QString &host)>;
    // The alert tag of the overwrite question.
    static constexpr int OverwriteQuestionTag = 10;
    // Bytes read from an asset at a time.
    static constexpr qint64 pieceSize = 61440;
    // Bytes between two progress reports of an asset of `size` bytes.
    static qint64 progressStep(qint64 size);

    // `picked`: the assets' URL dictionaries; `folder`: a "file" or "webdav" folder URL.
    PhotoImportJob(const QVariantList &picked, const QUrl &folder, ServerSync sync);
    ~PhotoImportJob() override;

protected:
    void run() override;
    void cancelled() override;

private:
    enum class Outcome { Done, Skipped, Failed, Stop };
    Outcome importAsset(const PhotoAsset &asset);
    // Copies the asset into `path` piece by piece; false on a failed or short read, or a cancel.
    bool copyBytes(const PhotoAsset &asset, const QString &path, const QString &targetName);
    // Go ahead (nothing there, or replacing allowed); `exists` tells whether something is there.
    bool mayWrite(const QUrl &target, bool *exists);
    bool askOverwrite(const QString &name);
    bool upload(const QString &path, const QUrl &target, bool replace);

    const QVariantList m_picked;
    const QUrl m_folder;
    const ServerSync m_sync;
    std::atomic<bool> m_stopped {false}; // Cancel in the overwrite question
    bool m_broken = false; // the reader could not be asked; the job's thread only
    std::atomic<int> m_overwrite {0}; // this job's remembered answer
    std::atomic<int> m_answer {-1}; // the answer to the open question, -1 while none came
    std::unique_ptr<ReaderLink> m_link; // the job's thread only
    std::mutex m_putLock;
    HTTPPut *m_runningPut = nullptr; // under m_putLock
};
