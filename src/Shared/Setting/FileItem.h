#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

// One directory entry.
struct FileItem
{
    QString name;
    bool isDirectory = false;
    qint64 size = 0; // 0 when the listing gives no length
    int filetype = 0;
    QDateTime date;
    QDateTime createdDate;
    QUrl objectUrl;
    QString Id;
    QString parentId;
    int storageType = 0;
};

using FileItemPtr = std::shared_ptr<FileItem>;
using FileItemList = QList<FileItemPtr>;
