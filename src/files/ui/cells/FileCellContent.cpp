#include "files/ui/cells/FileCellContent.h"

#include "Shared/MediaPlayer/ImageHelpers.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "platform/Localization.h"

namespace FileCellContent {

int cellFileType(const FileItem &item)
{
    return item.isDirectory ? int(FileTypeFolder) : Setting::detectFileType(item.name);
}

QString iconName(const FileItem &item, bool row)
{
    QString name;
    switch (cellFileType(item)) {
    case FileTypeFolder:
        name = QStringLiteral("file_folder");
        break;
    case FileTypeMusic:
    case FileTypeOtherAudio:
        name = QStringLiteral("file_music");
        break;
    case FileTypeVideo:
    case FileTypeOtherVideo:
        name = QStringLiteral("file_movie");
        break;
    case FileTypePhoto:
    case FileTypeOtherImage:
        name = QStringLiteral("file_photo");
        break;
    case FileTypePDF:
        name = QStringLiteral("file_pdf");
        break;
    case FileTypeWord:
        name = QStringLiteral("file_word");
        break;
    case FileTypeExcel:
        name = QStringLiteral("file_excel");
        break;
    case FileTypePowerPoint:
        name = QStringLiteral("file_ppt");
        break;
    case FileTypeWebPage:
        name = QStringLiteral("file_web");
        break;
    default:
        name = QStringLiteral("file_normal");
        break;
    }
    return row ? name + QStringLiteral("_small") : name;
}

QString tableIconName(const FileItem &item)
{
    const int type = cellFileType(item);
    if (type == FileTypeFolder || usesThumbnail(item))
        return iconName(item, true);
    return QStringLiteral("file_normal_small");
}

bool usesThumbnail(const FileItem &item)
{
    switch (cellFileType(item)) {
    case FileTypeMusic:
    case FileTypeOtherAudio:
    case FileTypeVideo:
    case FileTypeOtherVideo:
    case FileTypePhoto:
    case FileTypeOtherImage:
        return true;
    default:
        return false;
    }
}

QString kindName(int fileType)
{
    switch (fileType) {
    case FileTypePDF:
        return localized("PDF");
    case FileTypeWord:
        return localized("Word");
    case FileTypeExcel:
        return localized("Excel");
    case FileTypePowerPoint:
        return localized("PowerPoint");
    case FileTypeKeynote:
        return localized("Keynotes");
    case FileTypePages:
        return localized("Pages");
    case FileTypeNumbers:
        return localized("Numbers");
    case FileTypeWebPage:
        return localized("Web Pages");
    case FileTypeZip:
        return localized("Zip");
    default:
        return {};
    }
}

QString kindText(int fileType, const MediaMetadataFields *metadata)
{
    if (metadata && metadata->updated) {
        // Durations are cut to whole seconds, never rounded.
        const qint64 seconds = metadata->duration > 0 ? qint64(metadata->duration) : 0;
        switch (fileType) {
        case FileTypeMusic:
            return QString::asprintf("%0d:%02d", int(seconds / 60), int(seconds % 60));
        case FileTypeVideo:
            return QString::asprintf(
                "%d:%02d:%02d", int(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60));
        case FileTypePhoto:
            return QStringLiteral("%1×%2").arg(metadata->width).arg(metadata->height);
        default:
            break;
        }
    }
    return kindName(fileType);
}

QString subtitle(const FileItem &item, const MediaMetadata *metadata)
{
    if (item.isDirectory)
        return {};
    const QString size = getBytesString(item.size);
    std::optional<MediaMetadataFields> fields;
    if (metadata)
        fields = metadata->fields();
    const QString kind = kindText(cellFileType(item), fields ? &*fields : nullptr);
    return kind.isEmpty() ? size : QStringLiteral("%1, %2").arg(size, kind);
}

QString displayName(const QString &name)
{
    QString trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

Image cellImage(const Image &icon, const std::optional<Image> &thumbnail, qreal side)
{
    Image image = (thumbnail && !thumbnail->isNull()) ? getCroppedThumbnail(*thumbnail) : icon;
    if (!image.isNull() && image.size().width() > side)
        image = resize(image, QSizeF(side, side));
    return image;
}

} // namespace FileCellContent
