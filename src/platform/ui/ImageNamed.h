#pragma once

#include "platform/Image.h"

#include <QIcon>
#include <QImage>
#include <QString>

// The one source of the application's named images (":/images/<name>@2x.png", else
// ":/images/<name>.png"), all drawn by resources/tools/make_icons.cpp. The
// QImage carries its device pixel ratio, so size()/devicePixelRatio() is its size in points. A name
// with no image gives a null result. Main thread only (the loaded images are cached).
QImage imageNamed(const QString &name);
QIcon iconNamed(const QString &name);
// The same image as an Image (bitmap and scale) for the image helpers.
Image scaledImageNamed(const QString &name);
// Size in points of a QImage that carries a device pixel ratio.
QSizeF imagePointSize(const QImage &image);
