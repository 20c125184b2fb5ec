/*
 * Gives photo tests a temporary documents folder and writes JPEG files into it, along with the
 * cache copy and thumbnail looked up for each URL. SetUp has to run first, because photo() and
 * cache() take their paths from the settings that the services put in place.
 */
#pragma once

#include "Shared/Setting/Setting.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

// Photos of the documents folder with their cache copies and thumbnails, written as the media
// library would have left them.
class PhotoViewerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_services.emplace(m_dir.path());
        Setting *setting = Setting::sharedInstance();
        // In seconds: 50 ms a slide keeps the slideshow tests short.
        setting->slideInterval = 0.05;
        setting->transitionType = 4;
        m_docs = setting->docPath;
        ASSERT_FALSE(m_docs.isEmpty());
    }
    void TearDown() override { m_services.reset(); }

    // A picture of four coloured quadrants: red, green above blue, white.
    static QImage quadrants(const QSize &size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        // The right and lower parts take what the halves leave, so an odd width of 5 splits into 2
        // and 3. The image starts with undefined pixels, so the four parts must cover it.
        const int w = size.width() / 2;
        const int h = size.height() / 2;
        painter.fillRect(0, 0, w, h, Qt::red);
        painter.fillRect(w, 0, size.width() - w, h, Qt::green);
        painter.fillRect(0, h, w, size.height() - h, Qt::blue);
        painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
        return image;
    }

    static bool near(QRgb a, QColor b)
    {
        // JPEG and scaling shift colours a little. A margin of 60 per channel absorbs that and
        // still separates the four quadrant colours, which differ by 255 in at least one channel.
        return std::abs(qRed(a) - b.red()) < 60 && std::abs(qGreen(a) - b.green()) < 60 &&
            std::abs(qBlue(a) - b.blue()) < 60;
    }

    // A photo file of the documents folder; `cached` also writes its cache copy and thumbnail.
    QUrl photo(const QString &name, const QImage &image, bool cached = true)
    {
        const QString path = m_docs + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        const QUrl url = QUrl::fromLocalFile(path);
        if (cached)
            cache(url, image);
        return url;
    }
    QUrl photo(const QString &name, const QColor &colour = Qt::red, bool cached = true)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        return photo(name, image, cached);
    }
    void cache(const QUrl &url, const QImage &image)
    {
        Setting *setting = Setting::sharedInstance();
        // Both files get the picture at full size, so a thumbnail cannot be told from the full
        // image by its dimensions.
        for (const QString &path : {setting->getImageCachePath(url), setting->getMediaThumbnailPath(url)}) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(image.save(path, "JPEG", 95)) << path.toStdString();
        }
    }

    // Declared before the services, so the folder is removed after them.
    QTemporaryDir m_dir;
    std::optional<ScopedServices> m_services;
    QString m_docs;
};
