/*
 * Gives the media library tests their helpers: running a program, building JPEGs with chosen EXIF
 * fields, and a fixture that records what the library announces. SetUp registers two observers
 * that append to the fixture's list and counter, and tests read these back through locked
 * accessors. The paths come from the current Setting, so they are valid only after the base SetUp
 * has run.
 */
#include "LibraryFixture.h"

#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryFile>
#include <exiv2/exiv2.hpp>

bool runProgram(const QString &program, const QStringList &args, QString *output)
{
    QProcess process;
    // Error output is merged into the normal one, so a caller that prints the log also gets the
    // reason for a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted())
        return false;
    process.waitForFinished(300000);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool addExif(const QString &path, const TestExif &exif)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // This is a reference into the image, so the assignments below change what writeMetadata()
        // stores.
        Exiv2::ExifData &data = image->exifData();
        if (!exif.make.isEmpty())
            data["Exif.Image.Make"] = exif.make.toStdString();
        if (!exif.model.isEmpty())
            data["Exif.Image.Model"] = exif.model.toStdString();
        if (exif.focalNum)
            data["Exif.Photo.FocalLength"] = Exiv2::Rational(exif.focalNum, exif.focalDen);
        if (exif.fNum)
            data["Exif.Photo.FNumber"] = Exiv2::Rational(exif.fNum, exif.fDen);
        if (exif.exposureNum)
            data["Exif.Photo.ExposureTime"] = Exiv2::Rational(exif.exposureNum, exif.exposureDen);
        if (!exif.original.isEmpty())
            data["Exif.Photo.DateTimeOriginal"] = exif.original.toStdString();
        if (exif.orientation)
            data["Exif.Image.Orientation"] = uint16_t(exif.orientation);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        // Exiv2 throws on unreadable or unwritable files, and callers get false instead.
        return false;
    }
}

QByteArray makeJpeg(const QSize &size, const TestExif &exif)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 220));
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(10, 20, 30));
    QTemporaryFile file;
    file.setAutoRemove(true);
    if (!file.open())
        return {};
    // Closing keeps the file and its name, so it can be reopened by path. It is removed when the
    // object goes out of scope.
    file.close();
    if (!image.save(file.fileName(), "JPEG", 80))
        return {};
    // Without any field set, the metadata step is skipped and the JPEG stays as Qt wrote it.
    if ((!exif.make.isEmpty() || exif.exposureNum || exif.orientation || exif.fNum || exif.focalNum ||
            !exif.model.isEmpty() || !exif.original.isEmpty()) &&
        !addExif(file.fileName(), exif))
        return {};
    QFile in(file.fileName());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

void LibraryTest::SetUp()
{
    // The base class has to come first, because it provides the fresh Setting and folders.
    HttpTest::SetUp();
    AppPaths::prepareTemporaryFolder();
    NotificationCenter::defaultCenter()->addObserver(
        &m_owner, QStringLiteral("MediaCachedNotification"), [this](const QVariant &object) {
            // The lock lets a notification arrive on a worker thread while the test reads the
            // list.
            std::lock_guard lock(m_mutex);
            m_cached << object.toUrl();
        });
    NotificationCenter::defaultCenter()->addObserver(
        &m_owner, QStringLiteral("MediaFilesIsLoadedOnServerNotification"), [this](const QVariant &) {
            std::lock_guard lock(m_mutex);
            ++m_loaded;
        });
}

void LibraryTest::TearDown()
{
    // The scan and download workers end with the process objects, and the observers with the centre.
    HttpTest::TearDown();
}

QString LibraryTest::docs()
{
    return Setting::sharedInstance()->docPath;
}

QUrl LibraryTest::localUrl(const QString &path)
{
    return QUrl::fromLocalFile(docs() + path);
}

QString LibraryTest::archivePath(const QString &key)
{
    return Setting::sharedInstance()->settingPath + QStringLiteral("/MediaMetaData/") + key +
        QStringLiteral(".mdb");
}

QList<QUrl> LibraryTest::cached() const
{
    // The copy to return is made while the lock is held, so the caller's list cannot change under
    // it.
    std::lock_guard lock(m_mutex);
    return m_cached;
}

int LibraryTest::loadedPosts() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}
