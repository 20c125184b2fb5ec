/*
 * Checks cropping, resizing, tinting and loading of images by comparing pixels with positions
 * worked out independently. Generated pictures go through the helpers either directly or by way of
 * a temporary file whose EXIF orientation is set with Exiv2. The bitmap and its orientation travel
 * separately: loading leaves the stored pixels unturned, and resize, thumbnail and uprightBitmap
 * apply the turn. Exact comparisons use lossless pictures with a distinct colour per pixel, while
 * those against fixed colours in JPEG files use flat quadrants and a tolerance.
 */
#include "Shared/MediaPlayer/ImageHelpers.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every pixel its own colour, so any misplaced pixel shows.
QImage numbered(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Red and green hold the low bytes of x and y, and blue holds what overflows: pixel (300, 260)
    // becomes (44, 4, 17), where 17 = 16 * 1 + 1. Colours stay unique as long as both sides are at
    // most 4096.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 16 * (x / 256) + y / 256));
    return image;
}

// Reads the stored 32-bit word itself, so a test sees the premultiplied bytes as they lie in
// memory. It is valid for 32-bit formats only and does not check the coordinates.
QRgb rawPixel(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

// Four flat quadrants (red, green / blue, white) that survive JPEG compression.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The halves meet at w / 2 and h / 2, so in a 64 x 32 picture the right half begins at
            // x = 32 and the lower one at y = 16.
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            image.setPixel(x, y,
                bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                       : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    return image;
}

// Two different quadrant colours are 255 apart in at least one channel, so a tolerance below 48
// absorbs JPEG noise without confusing them.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 48 && std::abs(qGreen(a) - qGreen(b)) < 48 &&
        std::abs(qBlue(a) - qBlue(b)) < 48;
}

// Existing metadata is read first so that writing it back changes the orientation alone. The value
// is assigned as uint16_t because the EXIF tag is a 16-bit type. Exiv2 reports failure by
// throwing, and nothing is caught here, so a failure ends the calling test.
void setExifOrientation(const QString &path, int exif)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exifData = image->exifData();
    exifData["Exif.Image.Orientation"] = uint16_t(exif);
    image->setExifData(exifData);
    image->writeMetadata();
}

// An exif value of 0 leaves the file without an orientation tag at all, which is a different case
// from 1, the explicit upright value. An empty path means that the picture could not be saved, and
// callers check for it.
QString jpegWithOrientation(const QTemporaryDir &dir, int exif)
{
    const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(exif));
    if (!quadrants(64, 32).save(path, "JPEG", 95))
        return {};
    if (exif != 0)
        setExifOrientation(path, exif);
    return path;
}

} // namespace

TEST(ImageHelpers, CroppedThumbnailKeepsTheCentredSquare)
{
    struct Case
    {
        QSize pixels;
        qreal scale;
        QPoint origin;
        int side;
    };
    // The side is the shorter edge in pixels, and the origin is half of what is left over: (600 -
    // 400) / 2 = 100. An odd remainder rounds down, so 201 x 100 starts at 50 and not 50.5. The
    // scale is passed on but does not change which pixels are kept.
    const Case cases[] = {
        {{600, 400}, 2, {100, 0}, 400}, // 300 x 200 points at scale 2
        {{200, 300}, 1, {0, 50}, 200},
        {{201, 100}, 1, {50, 0}, 100},
        {{50, 50}, 3, {0, 0}, 50},
    };
    for (const Case &c : cases) {
        const QImage source = numbered(c.pixels.width(), c.pixels.height());
        const Image thumbnail = getCroppedThumbnail(Image {source, c.scale, ImageOrientation::Up});
        ASSERT_EQ(thumbnail.bitmap.size(), QSize(c.side, c.side));
        EXPECT_EQ(thumbnail.scale, c.scale);
        EXPECT_EQ(thumbnail.orientation, ImageOrientation::Up);
        // Three corners and one inner point are enough to expose a shift, because no two source
        // pixels share a colour.
        for (const QPoint p : {QPoint(0, 0), QPoint(c.side - 1, 0), QPoint(c.side / 2, c.side / 3),
                 QPoint(c.side - 1, c.side - 1)})
            EXPECT_EQ(thumbnail.bitmap.pixel(p), source.pixel(p + c.origin)) << c.pixels.width();
    }
    EXPECT_TRUE(getCroppedThumbnail(Image {}).isNull());
}

TEST(ImageHelpers, ResizeMultipliesByTheScaleAndRoundsUp)
{
    struct Case
    {
        QSizeF points;
        qreal scale;
        QSize pixels;
        qreal resultScale;
    };
    // Pixels are points times scale, rounded up: 10.2 becomes 11. The thirds must come to 100 and
    // not 101, so a tiny floating-point excess may not push the result up a pixel.
    const Case cases[] = {
        {{80, 80}, 2, {160, 160}, 2},
        {{80, 40}, 0.5, {80, 40}, 1}, // a scale below 1 counts as 1
        {{10.5, 10.2}, 1, {11, 11}, 1},
        {{100.0 / 3.0, 20}, 3, {100, 60}, 3},
    };
    for (const Case &c : cases) {
        // The 37 x 23 source has other proportions than the targets, so the requested size wins
        // over the aspect ratio.
        const Image resized = resize(Image {numbered(37, 23), c.scale, ImageOrientation::Up}, c.points);
        EXPECT_EQ(resized.bitmap.size(), c.pixels) << c.points.width();
        EXPECT_EQ(resized.scale, c.resultScale);
    }
    // A null source or a target side that is not positive gives a null image.
    EXPECT_TRUE(resize(Image {}, QSizeF(10, 10)).isNull());
    EXPECT_TRUE(resize(Image {numbered(4, 4)}, QSizeF(0, 10)).isNull());
    EXPECT_TRUE(resize(Image {numbered(4, 4)}, QSizeF(-3, 10)).isNull());

    // A mask has to remain an 8-bit alpha image through a resize. The size stays the same here, so
    // the value 200 must come back unchanged.
    QImage mask(8, 8, QImage::Format_Alpha8);
    mask.fill(0);
    mask.scanLine(0)[0] = 200;
    const Image resizedMask = resize(Image {mask, 1, ImageOrientation::Up}, QSizeF(8, 8));
    EXPECT_EQ(resizedMask.bitmap.format(), QImage::Format_Alpha8);
    EXPECT_EQ(qAlpha(resizedMask.bitmap.pixel(0, 0)), 200);
}

TEST(ImageHelpers, EveryOrientationIsDrawnUpright)
{
    // Where the upright pixel (X, Y) lies in the stored bitmap of w x h, per the EXIF definitions.
    using Source = std::function<QPoint(int X, int Y, int w, int h)>;
    struct Case
    {
        ImageOrientation orientation;
        Source source;
    };
    // For Right, the upright top-left pixel comes from (0, h - 1), the stored bottom-left corner.
    // For Left it comes from (w - 1, 0), the stored top-right corner. The four sideways cases read
    // X from the stored y axis and so swap width and height.
    const Case cases[] = {
        {ImageOrientation::Up, [](int X, int Y, int, int) { return QPoint(X, Y); }},
        {ImageOrientation::UpMirrored, [](int X, int Y, int w, int) { return QPoint(w - 1 - X, Y); }},
        {ImageOrientation::Down, [](int X, int Y, int w, int h) { return QPoint(w - 1 - X, h - 1 - Y); }},
        {ImageOrientation::DownMirrored, [](int X, int Y, int, int h) { return QPoint(X, h - 1 - Y); }},
        {ImageOrientation::LeftMirrored, [](int X, int Y, int, int) { return QPoint(Y, X); }},
        {ImageOrientation::Right, [](int X, int Y, int, int h) { return QPoint(Y, h - 1 - X); }},
        {ImageOrientation::RightMirrored,
            [](int X, int Y, int w, int h) { return QPoint(w - 1 - Y, h - 1 - X); }},
        {ImageOrientation::Left, [](int X, int Y, int w, int) { return QPoint(w - 1 - Y, X); }},
    };
    // Unequal sides make a forgotten swap of width and height visible in the size checks, and the
    // distinct colours reveal a wrong mirror.
    const QImage raw = numbered(5, 3);
    for (const Case &c : cases) {
        // At scale 1 points equal pixels, so resizing to image.size() only turns the picture and
        // its pixels can be compared exactly.
        const Image image {raw, 1, c.orientation};
        const Image resized = resize(image, image.size());
        const QImage upright = uprightBitmap(image);
        EXPECT_EQ(resized.orientation, ImageOrientation::Up);
        // This has to be an ASSERT, because the loops below read both results at every position of
        // the upright size.
        ASSERT_EQ(resized.bitmap.size(), image.size().toSize()) << int(c.orientation);
        ASSERT_EQ(upright.size(), image.size().toSize());
        for (int Y = 0; Y < upright.height(); ++Y)
            for (int X = 0; X < upright.width(); ++X) {
                const QRgb expected = raw.pixel(c.source(X, Y, raw.width(), raw.height()));
                EXPECT_EQ(resized.bitmap.pixel(X, Y), expected)
                    << int(c.orientation) << " at " << X << "," << Y;
                EXPECT_EQ(upright.pixel(X, Y), expected) << int(c.orientation) << " at " << X << "," << Y;
            }
    }
}

TEST(ImageHelpers, ColoredPremultipliesTheColourByEachAlpha)
{
    // The icon is deliberately not premultiplied, and its colours differ from the tint, so any
    // source colour leaking into the result shows.
    QImage icon(4, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 0));
    icon.setPixel(1, 0, qRgba(200, 100, 50, 0)); // invisible, yet with colour bytes
    icon.setPixel(2, 0, qRgba(10, 20, 30, 128));
    icon.setPixel(3, 0, qRgba(10, 20, 30, 255));
    const Image source {icon, 2, ImageOrientation::Left};

    // Each output channel is the tint times the source alpha over 255. With alpha 128, blue
    // becomes 64 * 128 / 255 = 32.1, stored as 32, and red becomes 128. Alpha 0 must clear all
    // four bytes, even for the pixel that carries colour.
    const Image tinted = colored(source, QColor(255, 0, 64));
    ASSERT_EQ(tinted.bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(tinted.scale, 2);
    EXPECT_EQ(tinted.orientation, ImageOrientation::Left);
    EXPECT_EQ(rawPixel(tinted.bitmap, 0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(rawPixel(tinted.bitmap, 1, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(rawPixel(tinted.bitmap, 2, 0), qRgba(128, 0, 32, 128));
    EXPECT_EQ(rawPixel(tinted.bitmap, 3, 0), qRgba(255, 0, 64, 255));

    // Components are truncated to bytes; a colour without an RGB form tints black.
    EXPECT_EQ(
        rawPixel(colored(source, QColor::fromRgbF(0.5f, 1.0f, 0.0f)).bitmap, 3, 0), qRgba(127, 255, 0, 255));
    EXPECT_EQ(rawPixel(colored(source, QColor()).bitmap, 3, 0), qRgba(0, 0, 0, 255));
    // Truncation must not lose a step for whole byte values: 37 has to stay 37 and not fall to 36.
    EXPECT_EQ(rawPixel(colored(source, QColor(37, 201, 254)).bitmap, 3, 0), qRgba(37, 201, 254, 255));
    EXPECT_TRUE(colored(Image {}, Qt::red).isNull());
}

TEST(ImageHelpers, FilesCarryTheirExifOrientation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255);
    struct Case
    {
        int exif;
        ImageOrientation orientation;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    // The stored picture is 64 x 32: red, green over blue, white.
    const Case cases[] = {
        {0, ImageOrientation::Up, red, green, blue, white},
        {1, ImageOrientation::Up, red, green, blue, white},
        {6, ImageOrientation::Right, blue, red, white, green},
        {8, ImageOrientation::Left, green, white, red, blue},
    };
    for (const Case &c : cases) {
        const QString path = jpegWithOrientation(dir, c.exif);
        ASSERT_FALSE(path.isEmpty());
        const Image image = imageFromFile(path);
        ASSERT_FALSE(image.isNull()) << c.exif;
        EXPECT_EQ(image.orientation, c.orientation) << c.exif;
        // The bitmap keeps its stored 64 x 32 for every orientation, since the turn is recorded
        // beside it and not yet applied.
        EXPECT_EQ(image.bitmap.size(), QSize(64, 32));

        const Image resized = resize(image, image.size() / 2);
        // EXIF values from 5 up lie on their side, so half of the upright 32 x 64 is 16 x 32.
        const QSize expected = c.exif >= 5 ? QSize(16, 32) : QSize(32, 16);
        ASSERT_EQ(resized.bitmap.size(), expected) << c.exif;
        const int w = expected.width(), h = expected.height();
        // The samples lie in the middle of each quadrant, far from the edges where scaling and
        // JPEG compression blend neighbouring colours.
        EXPECT_TRUE(near(resized.bitmap.pixel(w / 4, h / 4), c.topLeft)) << c.exif;
        EXPECT_TRUE(near(resized.bitmap.pixel(3 * w / 4, h / 4), c.topRight)) << c.exif;
        EXPECT_TRUE(near(resized.bitmap.pixel(w / 4, 3 * h / 4), c.bottomLeft)) << c.exif;
        EXPECT_TRUE(near(resized.bitmap.pixel(3 * w / 4, 3 * h / 4), c.bottomRight)) << c.exif;

        // The centred square of the upright picture: the middle of the stored bitmap, turned.
        const Image thumbnail = getCroppedThumbnail(image);
        // The crop keeps 32 of 64 pixels along the long side, so the colours still meet at 16 in
        // the thumbnail. The probes at 4 and 27 stay well clear of that line.
        ASSERT_EQ(thumbnail.bitmap.size(), QSize(32, 32));
        EXPECT_EQ(thumbnail.orientation, ImageOrientation::Up);
        EXPECT_TRUE(near(thumbnail.bitmap.pixel(4, 4), c.topLeft)) << c.exif;
        EXPECT_TRUE(near(thumbnail.bitmap.pixel(27, 4), c.topRight)) << c.exif;
        EXPECT_TRUE(near(thumbnail.bitmap.pixel(4, 27), c.bottomLeft)) << c.exif;
        EXPECT_TRUE(near(thumbnail.bitmap.pixel(27, 27), c.bottomRight)) << c.exif;
    }
}

// Qt's own automatic rotation serves as an independent reference for all eight values, including
// the mirrored ones that the quadrant table leaves out.
TEST(ImageHelpers, AllEightExifOrientationsMatchTheDecoderOwnRotation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int exif = 1; exif <= 8; ++exif) {
        const QString path = jpegWithOrientation(dir, exif);
        ASSERT_FALSE(path.isEmpty());
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Both pictures are converted to one format, because QImage's comparison also takes the
        // format into account.
        const QImage decoderUpright = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage upright =
            uprightBitmap(imageFromFile(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(upright == decoderUpright) << exif;
    }
}

TEST(ImageHelpers, UnreadableFilesGiveNoImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first two bytes are the JPEG start marker, so both the name and the beginning promise a
    // picture that then cannot be decoded.
    file.write("\xff\xd8 not really a picture");
    // Closing flushes the bytes to disk before the helper opens the same path.
    file.close();
    EXPECT_TRUE(imageFromFile(garbage).isNull());
    EXPECT_TRUE(imageFromFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(ImageHelpers, PngOrientationComesFromItsMetadata)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("plain.png"));
    // PNG is lossless, so the last check can ask for the exact quadrant colour instead of using
    // near().
    ASSERT_TRUE(quadrants(6, 4).save(png, "PNG"));
    const Image plain = imageFromFile(png);
    EXPECT_EQ(plain.bitmap.size(), QSize(6, 4));
    EXPECT_EQ(plain.orientation, ImageOrientation::Up);

    setExifOrientation(png, 8);
    const Image turned = imageFromFile(png);
    EXPECT_EQ(turned.orientation, ImageOrientation::Left);
    // size() already swaps the sides for an orientation that lies on its side, although the stored
    // bitmap is still 6 x 4.
    EXPECT_EQ(turned.size(), QSizeF(4, 6));
    // Left brings the stored top-right corner to the top left, and that quadrant is green.
    EXPECT_EQ(uprightBitmap(turned).pixel(0, 0), qRgb(0, 255, 0));
}
