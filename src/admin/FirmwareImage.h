#pragma once

#include <QString>

// The firmware images the application carries, one per API level of the reader, in a "fw" folder
// found at run time. No real image ships: the installed folder is empty, and only tests and the
// demo point the application at a folder of stand-in images.
namespace FirmwareImage {

// The image's file name for an API level ("zkwfw_v1.1.5.2.bin", "zkwG2_v2.0.0.6.bin"); empty for
// an unknown level.
QString fileName(int apiLevel);
// The folder given at launch (--firmware DIR), else the installed "fw" data folder.
void setFolder(const QString &folder);
QString folder();
// The image for an API level when a regular file is there; empty otherwise.
QString existingImagePath(int apiLevel);

} // namespace FirmwareImage
