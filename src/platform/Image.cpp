/*
 * Turns a picture's EXIF orientation number into the orientation an Image carries: 6 gives Right,
 * while 1 and numbers outside 1 to 8 give Up.
 */
#include "platform/Image.h"

ImageOrientation orientationFromExif(int exifOrientation)
{
    switch (exifOrientation) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}
