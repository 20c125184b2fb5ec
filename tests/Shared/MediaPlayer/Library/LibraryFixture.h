#pragma once

#include "support/HttpTestSupport.h"

#include "Shared/MediaPlayer/MediaCenter.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <mutex>

// Runs a program to its end; true when it exited with 0.
bool runProgram(const QString &program, const QStringList &args, QString *output = nullptr);

// The EXIF fields a test photo carries; empty texts and zero rationals are left out.
struct TestExif
{
    QString make;
    QString model;
    int focalNum = 0, focalDen = 1;
    int fNum = 0, fDen = 1;
    int exposureNum = 0, exposureDen = 1;
    QString original;
    int orientation = 0;
};

// A JPEG of a solid colour (with a darker top-left quadrant so that orientation shows).
QByteArray makeJpeg(const QSize &size, const TestExif &exif = {});
bool addExif(const QString &path, const TestExif &exif);

// A fresh Setting, folders and credential cache (HttpTest) plus a fresh media library.
class LibraryTest : public HttpTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    static MediaCenter *center() { return MediaCenter::defaultCenter(); }
    static QString docs();
    static QUrl localUrl(const QString &path);
    static QString archivePath(const QString &key);
    // Watches "MediaCachedNotification" and "MediaFilesIsLoadedOnServerNotification".
    QList<QUrl> cached() const;
    int loadedPosts() const;

    QObject m_owner;
    mutable std::mutex m_mutex;
    QList<QUrl> m_cached;
    int m_loaded = 0;
};
