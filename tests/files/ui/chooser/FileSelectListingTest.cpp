/*
 * Checks two pure helpers of the chooser's listing: the order given to the reader's root and the
 * URL built for a child folder. Small builders turn plain C strings into file items and string
 * lists, so each case reads as names in and names out.
 */
#include "files/ui/chooser/FileSelectListing.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

FileItemList entries(
    std::initializer_list<const char *> folders, std::initializer_list<const char *> files = {})
{
    // Folders come first, then files, each in the order given, so a case controls the unsorted
    // input exactly.
    FileItemList list;
    for (const char *name : folders) {
        auto item = FileItem::itemWithName(QString::fromLatin1(name));
        item->isDirectory = true;
        list << item;
    }
    for (const char *name : files)
        list << FileItem::itemWithName(QString::fromLatin1(name));
    return list;
}

QStringList texts(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *name : names)
        out << QString::fromLatin1(name);
    return out;
}

QStringList names(const FileItemList &list)
{
    QStringList out;
    for (const FileItemPtr &item : list)
        out << item->name;
    return out;
}

} // namespace

// Up to four known slot folders get a fixed order, matched without regard to case. By name,
// microSDslot would come before sdslot, yet the expected order has sdslot first. A file or a fifth
// folder brings back the ordinary sort, where descending order puts a.txt ahead of the folders.
TEST(FileSelectListing, SlotFoldersKeepTheirOrderWhateverTheSortCode)
{
    const struct
    {
        const char *label;
        FileItemList list;
        int sortType;
        QStringList expected;
    } cases[] = {
        {"two slots, ascending", entries({"USBSLOT", "sdslot"}), FileSortNameAscending,
            texts({"sdslot", "USBSLOT"})},
        {"two slots, descending", entries({"sdslot", "USBSLOT"}), FileSortNameDescending,
            texts({"sdslot", "USBSLOT"})},
        {"four slots", entries({"usbslot", "microSDslot", "sdslot", "KA-VessaPlus"}), FileSortNameAscending,
            texts({"KA-VessaPlus", "sdslot", "microSDslot", "usbslot"})},
        {"a file among them: sorted", entries({"usbslot", "sdslot"}, {"a.txt"}), FileSortNameDescending,
            texts({"a.txt", "usbslot", "sdslot"})},
        {"five folders: sorted", entries({"usbslot", "sdslot", "microsdslot", "ka-vessaplus", "Other"}),
            FileSortNameDescending, texts({"usbslot", "sdslot", "Other", "microsdslot", "ka-vessaplus"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // orderReaderRoot sorts in place and the cases are const, so it works on a copy.
        FileItemList list = c.list;
        FileSelectListing::orderReaderRoot(list, c.sortType);
        EXPECT_EQ(names(list), c.expected);
    }
}

TEST(FileSelectListing, ChildFolderUrlsEndInASlash)
{
    EXPECT_EQ(FileSelectListing::childFolderUrl(
                  QUrl(QStringLiteral("webdav://198.18.0.2/usbslot")), QStringLiteral("Sub")),
        QUrl(QStringLiteral("webdav://198.18.0.2/usbslot/Sub/")));
    // A base that already ends in a slash gains no second one. path() decodes, so a%b comes back
    // intact only if its percent sign was encoded in the URL.
    EXPECT_EQ(FileSelectListing::childFolderUrl(QUrl(QStringLiteral("file:///docs/")), QStringLiteral("a%b"))
                  .path(),
        QStringLiteral("/docs/a%b/"));
}
