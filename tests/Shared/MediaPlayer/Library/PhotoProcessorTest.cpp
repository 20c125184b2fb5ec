/*
 * Checks the photo helpers behind the cache: the text for exposure times, the sizes of cached
 * copies and thumbnails, the EXIF fields, and the refusal of a file that is no image. The text and
 * size tests are plain tables of input and result; the EXIF test writes small JPEGs into a
 * temporary folder and reads them back.
 */
#include "LibraryFixture.h"

#include "Shared/MediaPlayer/PhotoProcessor.h"
#include "support/TestSupport.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PhotoProcessorTest, ExposureTimeTexts)
{
    struct Case
    {
        qint64 num, den;
        const char *text;
    };
    // From one second up the time is shown in seconds with two decimals. Below that it is 1/t: cut
    // to a whole number when above 2, otherwise with two decimals, so 3/5 gives 1/1.67 and 2/5
    // gives 1/2.
    const Case cases[] = {
        {1, 2, "1/2.00"}, // 1/t exactly 2
        {2, 5, "1/2"}, // 0.4: 1/t 2.5 cut to 2
        {1, 125, "1/125"},
        {10, 1250, "1/125"}, // from the rational, not from 0.008
        {3, 5, "1/1.67"},
        {5, 2, "2.50"},
        {1, 1, "1.00"},
        {30, 1, "30.00"},
        {1, 8000, "1/8000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PhotoProcessor::exposureTimeText(c.num, c.den), QLatin1String(c.text))
            << c.num << "/" << c.den;
    // The overload for a plain number must give the same texts as the one for a fraction.
    EXPECT_EQ(PhotoProcessor::exposureTimeText(0.008), QStringLiteral("1/125"));
    EXPECT_EQ(PhotoProcessor::exposureTimeText(0.6), QStringLiteral("1/1.67"));
    EXPECT_EQ(PhotoProcessor::exposureTimeText(2.5), QStringLiteral("2.50"));
}

TEST(PhotoProcessorTest, CapAndThumbnailSizes)
{
    struct Case
    {
        QSize in;
        int cap;
        QSize out;
    };
    // The cap is a side length whose square limits the area, not the longer side. 1601 x 1600 is
    // just over 2,560,000 pixels and shrinks to 1600 x 1599, while 20000 x 10 has only 200,000 and
    // stays.
    const Case caps[] = {
        {{4000, 3000}, 1600, {1847, 1385}}, {{3000, 4000}, 1600, {1385, 1847}},
        {{1600, 1200}, 1600, {1600, 1200}}, // fits: unchanged
        {{1600, 1600}, 1600, {1600, 1600}}, {{1601, 1600}, 1600, {1600, 1599}},
        {{1600, 1200}, 1200, {1385, 1039}}, {{20000, 10}, 1600, {20000, 10}}, // few pixels, however long
    };
    for (const Case &c : caps)
        EXPECT_EQ(PhotoProcessor::cappedSize(c.in, c.cap), c.out) << c.in.width() << "x" << c.in.height();
    // The given length becomes the short side: 4000 x 160 / 3000 = 213.3, cut to 213.
    EXPECT_EQ(PhotoProcessor::thumbnailSize({4000, 3000}, 160), QSize(213, 160)); // phone at scale 2
    EXPECT_EQ(PhotoProcessor::thumbnailSize({3000, 4000}, 120), QSize(120, 160));
    EXPECT_EQ(PhotoProcessor::thumbnailSize({500, 500}, 80), QSize(80, 80));
    // A side of zero gives an invalid size instead of a division by zero.
    EXPECT_FALSE(PhotoProcessor::thumbnailSize({0, 10}, 80).isValid());
}

TEST(PhotoProcessorTest, ExifFieldsAndMissingOnes)
{
    QTemporaryDir dir;
    TestExif exif;
    exif.make = QStringLiteral("Maker");
    exif.model = QStringLiteral("M 2");
    exif.focalNum = 43;
    exif.focalDen = 10;
    exif.fNum = 28;
    exif.fDen = 10;
    exif.exposureNum = 1;
    exif.exposureDen = 2;
    exif.original = QStringLiteral("2015:01:02 03:04:05");
    const QString full = dir.filePath(QStringLiteral("full.jpg"));
    ASSERT_TRUE(TestSupport::writeFile(full, makeJpeg(QSize(32, 24), exif)));
    const PhotoExif read = PhotoProcessor::readExif(full);
    EXPECT_TRUE(read.read);
    EXPECT_EQ(read.cameraManufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(read.cameraModel, QStringLiteral("M 2"));
    EXPECT_EQ(read.cameraLens, QStringLiteral("4.30"));
    EXPECT_EQ(read.cameraFNumber, QStringLiteral("2.8"));
    EXPECT_EQ(read.cameraExposureTime, QStringLiteral("1/2.00"));
    EXPECT_EQ(read.originalTime, QStringLiteral("2015:01:02 03:04:05"));

    const QString bare = dir.filePath(QStringLiteral("bare.jpg"));
    ASSERT_TRUE(TestSupport::writeFile(bare, makeJpeg(QSize(32, 24))));
    const PhotoExif none = PhotoProcessor::readExif(bare);
    // The flag says the file could be read, not that it had tags; missing tags show as empty
    // texts.
    EXPECT_TRUE(none.read);
    EXPECT_TRUE(none.cameraModel.isEmpty());
    EXPECT_TRUE(none.cameraExposureTime.isEmpty());

    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    // Starts like a JPEG but holds no picture, so the failure comes from loading the content.
    ASSERT_TRUE(TestSupport::writeFile(junk, "\xff\xd8\xff not really"));
    const PhotoResult result = PhotoProcessor::process(
        junk, dir.filePath(QStringLiteral("c.jpg")), dir.filePath(QStringLiteral("t.thm")), 1600, 120);
    EXPECT_FALSE(result.loaded);
    EXPECT_FALSE(result.cached);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c.jpg"))));
}
