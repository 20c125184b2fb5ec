#pragma once

#include "files/PhotoLibraryJob.h"

#include <QList>
#include <QUrl>

// Saves local and reader files into the photo library's camera roll, a reader file through a
// download into the file cache first.
class PhotoExportJob : public PhotoLibraryJob
{
public:
    explicit PhotoExportJob(const QList<QUrl> &urls);
    ~PhotoExportJob() override;

    // After the run: every file went in, without a cancel or an error.
    bool succeeded() const { return m_succeeded; }

protected:
    void run() override;

private:
    // Downloads a reader file into `path`; false on any failure (nothing is left there then).
    bool download(const QUrl &url, const QString &path);

    const QList<QUrl> m_urls;
    std::atomic<bool> m_succeeded {false};
    int m_downloadStatus = 0; // of the latest failed download; the job's thread only
};
