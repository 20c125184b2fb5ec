/*
 * Checks how Setting turns item URLs into cache paths and request URLs, maps file names to types,
 * attaches credentials, finds and orders storages, and drops hidden entries. Many of the tests run
 * a table of cases through one function and print the row's label or input on failure. Tests built
 * on SettingTest work with the shared Setting instance, and state set on it, such as the current
 * reader, the storage list or showHiddenFiles, steers the static functions called afterwards.
 * Tests declared with plain TEST run without the fixture and pass all their input as arguments.
 */
#include "SettingTestSupport.h"

#include <QImage>

namespace {

// Compares the escaped form, so that a literal character and its percent escape do not look alike
// in an expectation.
QString encoded(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

ServerItemPtr reader(const QString &address, const QString &username, const QString &password)
{
    auto server = std::make_shared<ServerItem>();
    server->name = server->ip = address;
    server->host = QStringLiteral("http://%1:8080").arg(address);
    server->username = username;
    server->password = password;
    return server;
}

FileItemPtr fileItem(const QString &name, bool isDirectory = false)
{
    auto item = std::make_shared<FileItem>();
    item->name = name;
    item->isDirectory = isDirectory;
    return item;
}

} // namespace

// A webdav item maps to root/host/decoded path, and a local file to root/localhost/path relative
// to the documents folder. Any component that is exactly ".." must yield an empty path, also when
// it only appears after decoding: a%2F..%2F..%2Fx becomes a/../../x. Names that merely contain
// dots, such as a..b and ..c, stay valid. The sibling case uses Documents2, which shares the text
// prefix of the documents folder but lies outside it.
TEST_F(SettingTest, CachePathsStayInsideTheirRoot)
{
    Setting *s = Setting::sharedInstance();
    const QString root = settings + QStringLiteral("/FileCaches");
    const struct
    {
        const char *label;
        QUrl url;
        QString expected; // empty: no path
    } cases[] = {
        {"reader item", QUrl(QStringLiteral("webdav://192.168.1.1/USB/a.jpg")),
            root + QStringLiteral("/192.168.1.1/USB/a.jpg")},
        {"escaped reader item", QUrl(QStringLiteral("webdav://192.168.1.1/My%20Music/a%20b.mp3")),
            root + QStringLiteral("/192.168.1.1/My Music/a b.mp3")},
        {"local item", QUrl::fromLocalFile(docs + QStringLiteral("/x/y.txt")),
            root + QStringLiteral("/localhost/x/y.txt")},
        {"other scheme", QUrl(QStringLiteral("http://192.168.1.1/USB/a.jpg")), QString()},
        {"dot-dot name", QUrl(QStringLiteral("webdav://192.168.1.1/USB/../../../x")), QString()},
        {"escaped dot-dot name", QUrl(QStringLiteral("webdav://192.168.1.1/USB/%2E%2E/%2e%2e/x")), QString()},
        {"escaped slash dot-dot", QUrl(QStringLiteral("webdav://192.168.1.1/USB/a%2F..%2F..%2Fx")),
            QString()},
        {"local dot-dot", QUrl::fromLocalFile(docs + QStringLiteral("/../../outside.txt")), QString()},
        {"local outside documents", QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), QString()},
        {"sibling of documents", QUrl::fromLocalFile(docs + QStringLiteral("2/x.txt")), QString()},
        {"dots inside a name", QUrl(QStringLiteral("webdav://192.168.1.1/USB/a..b/..c")),
            root + QStringLiteral("/192.168.1.1/USB/a..b/..c")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s->getFileCachePath(c.url), c.expected) << c.label;
}

// Thumbnails and metadata share the MediaMetaData folder and are told apart by suffix: a thumbnail
// keeps the whole item path and adds .thm, while all items of one host share a single host.mdb.
// Image caches keep the item's own name without an extra suffix.
TEST_F(SettingTest, EachCacheBuilderUsesItsFolder)
{
    Setting *s = Setting::sharedInstance();
    const QUrl item(QStringLiteral("webdav://192.168.1.1/USB/a.jpg"));
    const QUrl local = QUrl::fromLocalFile(docs + QStringLiteral("/Photos/b.png"));
    EXPECT_EQ(s->getMediaThumbnailPath(item),
        settings + QStringLiteral("/MediaMetaData/192.168.1.1/USB/a.jpg.thm"));
    EXPECT_EQ(s->getImageCachePath(item), settings + QStringLiteral("/ImageCaches/192.168.1.1/USB/a.jpg"));
    EXPECT_EQ(s->getMediaMetaDataPath(item), settings + QStringLiteral("/MediaMetaData/192.168.1.1.mdb"));
    EXPECT_EQ(s->getImageCachePath(local), settings + QStringLiteral("/ImageCaches/localhost/Photos/b.png"));
    EXPECT_EQ(s->getMediaMetaDataPath(local), settings + QStringLiteral("/MediaMetaData/localhost.mdb"));
    // The metadata archive is keyed by host alone, whatever the scheme.
    EXPECT_EQ(s->getMediaMetaDataPath(QUrl(QStringLiteral("http://10.0.0.2/x"))),
        settings + QStringLiteral("/MediaMetaData/10.0.0.2.mdb"));
    // The ftp URL has a host and a path, so only its scheme can be the reason for the empty
    // results.
    const QUrl other(QStringLiteral("ftp://192.168.1.1/a.jpg"));
    EXPECT_TRUE(s->getMediaThumbnailPath(other).isEmpty());
    EXPECT_TRUE(s->getImageCachePath(other).isEmpty());
    // An empty URL has no host to name the archive after, so there is no path.
    EXPECT_TRUE(s->getMediaMetaDataPath(QUrl()).isEmpty());
}

TEST_F(SettingTest, MediaThumbnailIsReadFromItsFile)
{
    Setting *s = Setting::sharedInstance();
    const QUrl item(QStringLiteral("webdav://192.168.1.1/USB/a.jpg"));
    // Nothing has been written yet, so a valid item gives no thumbnail, and neither does an empty
    // URL.
    EXPECT_FALSE(s->getMediaThumbnail(item));
    EXPECT_FALSE(s->getMediaThumbnail(QUrl()));

    QImage picture(4, 3, QImage::Format_RGB32);
    // A QImage created from a size has uninitialized pixels, so it is filled before it is saved.
    picture.fill(Qt::red);
    const QString path = s->getMediaThumbnailPath(item);
    // QImage::save does not create missing folders, so the parent directories must exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format is passed explicitly because the .thm suffix gives Qt no hint of the image type.
    ASSERT_TRUE(picture.save(path, "PNG"));
    const auto thumbnail = s->getMediaThumbnail(item);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->bitmap.size(), QSize(4, 3));
    EXPECT_EQ(thumbnail->scale, 1.0);
    EXPECT_EQ(thumbnail->orientation, ImageOrientation::Up);

    // Overwrites the same path, which shows that a file that exists but cannot be decoded counts
    // as no thumbnail, and that the image read before is not returned again.
    ASSERT_TRUE(TestSupport::writeFile(path, "not an image"));
    EXPECT_FALSE(s->getMediaThumbnail(item));
}

// Each extension is tried twice, as a bare lower-case name and in upper case behind a folder path,
// so both case folding and path handling are covered for every row. For srt these are f.srt and
// /USB/F.SRT.
TEST(SettingFileType, ExtensionsMapToTheirCodes)
{
    const struct
    {
        int type;
        const char *extensions;
    } table[] = {
        {FileTypeSubtitle, "srt ssa ass"},
        {FileTypeMusic, "mp3 aac m4a m4r wav"},
        {FileTypeOtherAudio, "wma aiff m4p mid midi ogg"},
        {FileTypeVideo, "mov 3gp mp4 m4v"},
        {FileTypeOtherVideo, "mjpeg mpg mpeg mkv rm rmvb avi vob wmv divx xvid swf asf flv"},
        {FileTypePhoto, "bmp jpg jpeg png tif tiff gif"},
        {FileTypeOtherImage, "webp"},
        {FileTypePDF, "pdf"},
        {FileTypeRichText, "rtf"},
        {FileTypeWord, "doc docx"},
        {FileTypeExcel, "xls xlsx"},
        {FileTypePowerPoint, "ppt pptx"},
        {FileTypeKeynote, "keys"},
        {FileTypePages, "pages"},
        {FileTypeNumbers, "numbers"},
        {FileTypeText, "txt"},
        {FileTypeWebPage, "htm html xml shtml"},
    };
    int count = 0;
    for (const auto &row : table) {
        const QStringList extensions = QString::fromLatin1(row.extensions).split(QLatin1Char(' '));
        for (const QString &extension : extensions) {
            ++count;
            EXPECT_EQ(Setting::detectFileType(QStringLiteral("f.") + extension), row.type)
                << qPrintable(extension);
            EXPECT_EQ(Setting::detectFileType(QStringLiteral("/USB/F.") + extension.toUpper()), row.type)
                << qPrintable(extension);
        }
    }
    // Catches an extension that is dropped from or added to the table by accident. Whoever changes
    // the table on purpose must change this total as well.
    EXPECT_EQ(count, 56);
}

// Only the text after the last dot of the last path component counts: a.tar.srt is a subtitle,
// while /USB/music.mp3/cover has no extension because the dot belongs to a folder. A trailing
// slash is ignored, so /USB/album.mp3/ is still music. The Kelvin sign literal is split in two
// because the e of "eys" is a hex digit and would otherwise be read as part of the preceding \xaa
// escape.
TEST(SettingFileType, NamesWithoutAKnownExtension)
{
    const struct
    {
        const char *path;
        int type;
    } cases[] = {
        {"Movie.MP4", FileTypeVideo},
        {"song.ogg", FileTypeOtherAudio},
        {"archive.zip", FileTypeUnknown},
        {"README", FileTypeUnknown},
        {"a.tar.srt", FileTypeSubtitle},
        {"/USB/music.mp3/cover", FileTypeUnknown},
        {"/USB/Photos/IMG_1.JPG", FileTypePhoto},
        {"/USB/album.mp3/", FileTypeMusic},
        {"name.", FileTypeUnknown},
        {"", FileTypeUnknown},
        // Only ASCII letters fold: the Kelvin sign must not turn into "k".
        {"deck.\xe2\x84\xaa"
         "eys",
            FileTypeUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Setting::detectFileType(QString::fromUtf8(c.path)), c.type) << c.path;
}

TEST(SettingUrls, UrlWithFullPathAppendsEachComponent)
{
    const QUrl base(QStringLiteral("webdav://192.168.0.10/USB/"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(base, fileItem(QStringLiteral("Photos"), true))),
        QStringLiteral("webdav://192.168.0.10/USB/Photos/"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(base, fileItem(QStringLiteral("a.jpg")))),
        QStringLiteral("webdav://192.168.0.10/USB/a.jpg"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(base, fileItem(QStringLiteral("a/b"), true))),
        QStringLiteral("webdav://192.168.0.10/USB/a/b/"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(base, QStringLiteral("a/b.txt"))),
        QStringLiteral("webdav://192.168.0.10/USB/a/b.txt"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(base, QStringLiteral("/a//b/"))),
        QStringLiteral("webdav://192.168.0.10/USB/a/b"));
    EXPECT_EQ(encoded(Setting::urlWithFullPath(QUrl(QStringLiteral("webdav://h/USB")), QStringLiteral("x"))),
        QStringLiteral("webdav://h/USB/x"));
    // With nothing to append, be it an empty string or a null item, the base comes back unchanged,
    // including its trailing slash.
    EXPECT_EQ(Setting::urlWithFullPath(base, QString()), base);
    EXPECT_EQ(Setting::urlWithFullPath(base, FileItemPtr()), base);

    // Characters that mean something in a URL stay part of the name.
    const QUrl odd = Setting::urlWithFullPath(base, QStringLiteral("my file#1?%.txt"));
    EXPECT_EQ(odd.path(QUrl::FullyDecoded), QStringLiteral("/USB/my file#1?%.txt"));
    // If the name were parsed as URL text, #1?%.txt would be cut off as a fragment and the path
    // would end at "my file".
    EXPECT_TRUE(odd.fragment().isEmpty());
    EXPECT_TRUE(odd.query().isEmpty());
}

// The name is taken as plain text, not as an already escaped URL. Were x%41.txt decoded, it would
// turn into xA.txt and point at another file. The folder has no trailing slash here, so the
// separator must be added, which is why an empty name gives /USB/.
TEST(SettingUrls, ChildUrlKeepsTheNameLiteral)
{
    const QUrl folder(QStringLiteral("webdav://198.18.0.2/USB"));
    const struct
    {
        const char *name;
        bool isFolder;
        const char *path;
    } cases[] = {
        {"x%41.txt", false, "/USB/x%41.txt"},
        {"a b#?;", true, "/USB/a b#?;/"},
        {"", false, "/USB/"},
    };
    for (const auto &c : cases) {
        const QUrl child = Setting::childURL(folder, QString::fromUtf8(c.name), c.isFolder);
        EXPECT_EQ(child.path(QUrl::FullyDecoded), QString::fromUtf8(c.path)) << c.name;
        EXPECT_TRUE(child.query().isEmpty() && child.fragment().isEmpty()) << c.name;
    }
}

// The item's path is decoded and then escaped again, so reserved characters that a URL may carry
// literally are escaped too: a;b.txt is requested as a%3Bb.txt and + as %2B, while - _ . ~ stay as
// they are. A folder loses its trailing slash, but the root keeps its single one.
TEST_F(SettingTest, WebDAVRequestUrlEscapesEverythingOutsideTheUnreservedSet)
{
    Setting *s = Setting::sharedInstance();
    s->setServerItem(reader(QStringLiteral("192.168.0.10"), QStringLiteral("admin"), QString()));
    const QString host = QStringLiteral("http://192.168.0.10:8080");
    const struct
    {
        const char *label;
        const char *item;
        const char *request;
    } cases[] = {
        {"space", "webdav://192.168.0.10/My%20Music/a%20b.mp3", "/My%20Music/a%20b.mp3"},
        {"accent", "webdav://192.168.0.10/caf%C3%A9.jpg", "/caf%C3%A9.jpg"},
        {"percent", "webdav://192.168.0.10/100%25.txt", "/100%25.txt"},
        {"question mark", "webdav://192.168.0.10/a%3Fb.txt", "/a%3Fb.txt"},
        {"hash", "webdav://192.168.0.10/a%23b.txt", "/a%23b.txt"},
        {"semicolon", "webdav://192.168.0.10/a;b.txt", "/a%3Bb.txt"},
        {"other reserved", "webdav://192.168.0.10/a+b&c=d,e!'()*@$:.txt",
            "/a%2Bb%26c%3Dd%2Ce%21%27%28%29%2A%40%24%3A.txt"},
        {"unreserved", "webdav://192.168.0.10/a-b_c.d~e", "/a-b_c.d~e"},
        {"folder", "webdav://192.168.0.10/USB/Photos/", "/USB/Photos"},
        {"root", "webdav://192.168.0.10/", "/"},
        {"item host ignored", "webdav://10.9.9.9/USB/a.jpg", "/USB/a.jpg"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            encoded(Setting::getWebDAVURL(QUrl(QString::fromUtf8(c.item)))), host + QLatin1String(c.request))
            << c.label;
    }

    // URLs that are not webdav pass through untouched, even while a reader is set.
    const QUrl local = QUrl::fromLocalFile(docs + QStringLiteral("/a b.txt"));
    EXPECT_EQ(Setting::getWebDAVURL(local), local);
    const QUrl web(QStringLiteral("http://example.invalid/x?y"));
    EXPECT_EQ(Setting::getWebDAVURL(web), web);

    s->setServerItem(nullptr);
    EXPECT_EQ(
        encoded(Setting::getWebDAVURL(QUrl(QStringLiteral("webdav://192.168.0.10/My%20Music/a%3B.mp3")))),
        QStringLiteral("http://127.0.0.1/My%20Music/a%3B.mp3"));
}

TEST_F(SettingTest, AuthenticationGoesOnlyToTheCurrentReader)
{
    Setting *s = Setting::sharedInstance();
    const struct
    {
        const char *label;
        ServerItemPtr server;
        const char *requestUrl;
        QByteArray header; // empty: none
    } cases[] = {
        {"reader", reader(QStringLiteral("192.168.0.10"), QStringLiteral("admin"), QStringLiteral("pw")),
            "http://192.168.0.10:8080/USB/a.jpg", "Basic YWRtaW46cHc="},
        {"utf-8",
            reader(QStringLiteral("192.168.0.10"), QStringLiteral("admin"), QString::fromUtf8("pässwörd")),
            "http://192.168.0.10:8080/", "Basic YWRtaW46cMOkc3N3w7ZyZA=="},
        {"empty password", reader(QStringLiteral("192.168.0.10"), QStringLiteral("admin"), QString()),
            "http://192.168.0.10:8080/", {}},
        {"empty username", reader(QStringLiteral("192.168.0.10"), QString(), QStringLiteral("pw")),
            "http://192.168.0.10:8080/", {}},
        {"other host", reader(QStringLiteral("192.168.0.10"), QStringLiteral("admin"), QStringLiteral("pw")),
            "http://192.168.0.100:8080/", {}},
        {"no reader", nullptr, "http://192.168.0.10:8080/", {}},
    };
    for (const auto &c : cases) {
        s->setServerItem(c.server);
        // A fresh request for each case, so a header set by an earlier row cannot carry over.
        QNetworkRequest request(QUrl(QString::fromLatin1(c.requestUrl)));
        Setting::setAuthentication(request, request.url());
        EXPECT_EQ(request.rawHeader("Authorization"), c.header) << c.label;
        // rawHeader returns an empty array both for a missing header and for an empty one, so
        // presence is checked separately.
        EXPECT_EQ(request.hasRawHeader("Authorization"), !c.header.isEmpty()) << c.label;
    }
}

// The list order is fixed as offline, USB, SD, and only the offline record starts out available
// and with a URL. The checks below index by that order, and the last ones depend on it for which
// record wins.
TEST_F(SettingTest, StoragesStartWithThreeRecordsAndAreFoundByTypeAndUrl)
{
    Setting *s = Setting::sharedInstance();
    ASSERT_EQ(s->storages.size(), 3);
    const StorageInfoPtr offline = s->storages.at(0);
    EXPECT_EQ(offline->name, QStringLiteral("Offline Files"));
    EXPECT_EQ(offline->type, StorageTypeOffline);
    EXPECT_TRUE(offline->available);
    // The trailing slash is part of the stored URL and matters for the lookup by prefix: without
    // it, a file in Documents2 would match the offline record.
    EXPECT_EQ(offline->url, QUrl::fromLocalFile(docs + QLatin1Char('/')));
    EXPECT_EQ(s->storages.at(1)->name, QStringLiteral("USB Drive"));
    EXPECT_EQ(s->storages.at(1)->type, StorageTypeUSB);
    EXPECT_FALSE(s->storages.at(1)->available);
    EXPECT_TRUE(s->storages.at(1)->url.isEmpty());
    EXPECT_EQ(s->storages.at(2)->name, QStringLiteral("SD Storage"));
    EXPECT_FALSE(s->storages.at(2)->available);

    EXPECT_EQ(Setting::storageForType(StorageTypeSD), s->storages.at(2));
    EXPECT_EQ(Setting::storageForType(StorageTypeUSB), s->storages.at(1));
    EXPECT_EQ(Setting::storageForType(StorageTypeDevice), nullptr);

    EXPECT_EQ(Setting::storageForURL(QUrl::fromLocalFile(docs + QStringLiteral("/x/y.txt"))), offline);
    EXPECT_EQ(Setting::storageForURL(QUrl::fromLocalFile(docs + QStringLiteral("2/y.txt"))), nullptr);
    const QUrl usbItem(QStringLiteral("webdav://192.168.0.10/usb1/a.jpg"));
    // The USB and SD records have empty URLs at this point, and an empty URL must not count as a
    // prefix of everything.
    EXPECT_EQ(Setting::storageForURL(usbItem), nullptr);

    // The first record in list order whose url is a prefix wins.
    s->storages.at(2)->url = QUrl(QStringLiteral("webdav://192.168.0.10/usb1/"));
    // Both records are now prefixes of usb1/a.jpg. The SD record's URL is the longer match, yet
    // the USB record at index 1 is found first.
    s->storages.at(1)->url = QUrl(QStringLiteral("webdav://192.168.0.10/usb"));
    EXPECT_EQ(Setting::storageForURL(usbItem), s->storages.at(1));
    // With /sd/ the USB record no longer matches, so the search goes on to index 2.
    s->storages.at(1)->url = QUrl(QStringLiteral("webdav://192.168.0.10/sd/"));
    EXPECT_EQ(Setting::storageForURL(usbItem), s->storages.at(2));
}

// Between an available and an unavailable record that needs no login, availability decides first,
// then having items, then the lower type. So an available empty record of type 10 precedes an
// unavailable one of type 0 with items, and among available records type 10 with items precedes an
// empty type 0. Two records alike in all of these answer false.
TEST(SettingStorageOrder, CompareNeverAnswersEqual)
{
    const auto make = [](bool available, bool needLogin, bool hasItems, int type) {
        StorageInfo info;
        info.available = available;
        info.needLogin = needLogin;
        info.type = type;
        // One default item is enough, since the cases only distinguish an empty list from a filled
        // one.
        if (hasItems)
            info.items.append(std::make_shared<FileItem>());
        return info;
    };
    const struct
    {
        const char *label;
        StorageInfo receiver;
        StorageInfo other;
        bool before;
    } cases[] = {
        {"locked receiver vs available", make(false, true, false, 0), make(true, false, false, 10), true},
        {"available receiver vs locked", make(true, false, false, 10), make(false, true, false, 0), true},
        {"unavailable vs available", make(false, false, true, 0), make(true, false, false, 10), false},
        {"available vs unavailable", make(true, false, false, 10), make(false, false, true, 0), true},
        {"with items vs empty", make(true, false, true, 10), make(true, false, false, 0), true},
        {"empty vs with items", make(true, false, false, 0), make(true, false, true, 10), false},
        {"lower type", make(true, false, true, 0), make(true, false, true, 10), true},
        {"higher type", make(false, false, false, 11), make(false, false, false, 0), false},
        {"equal type", make(true, false, true, 10), make(true, false, true, 10), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.receiver.orderedBefore(c.other), c.before) << c.label;
}

// An entry is hidden when its last path component starts with a dot. So /USB/.hidden is removed,
// while /.x/visible stays although its parent folder is hidden.
TEST_F(SettingTest, HiddenEntriesAreRemovedOnlyWhenNotShown)
{
    Setting *s = Setting::sharedInstance();
    const FileItemList all {fileItem(QStringLiteral(".profile")), fileItem(QStringLiteral("a.txt")),
        fileItem(QStringLiteral("/USB/.hidden"), true), fileItem(QStringLiteral("/.x/visible"))};
    // Works on a copy because removeHiddenFiles edits the list in place; all keeps the four
    // entries for the comparisons.
    FileItemList items = all;
    Setting::removeHiddenFiles(items);
    // showHiddenFiles has not been touched yet, so this also pins its default: hidden entries are
    // shown.
    EXPECT_EQ(items, all);

    s->showHiddenFiles = false;
    Setting::removeHiddenFiles(items);
    EXPECT_EQ(items, (FileItemList {all.at(1), all.at(3)}));
}
