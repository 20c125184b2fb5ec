/*
 * Checks the values that HTTP requests are built from without starting a server: the PROPFIND
 * bodies and headers, the request URL made from an item URL, the credentials added to a request,
 * and the transfer limits. The expected results are written out as exact bytes, URLs and numbers.
 * CredentialCache and NetworkLimits keep state shared by the whole process, so their tests clear
 * or reset it before relying on it and again before they end or check defaults.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/HTTP/WebDAVRequest.h"

TEST(WebDAVRequest, PropfindBodies)
{
    const QByteArray listing = WebDAVRequest::listingBody();
    // The exact size catches any change in the padding, which the prefix and suffix checks could
    // miss in the middle of the body.
    EXPECT_EQ(listing.size(), 233);
    EXPECT_TRUE(listing.startsWith(R"(<?xml version="1.0" encoding="utf-8"?>)"
                                   "\t\t\t\t\t <D:propfind xmlns:D=\"DAV:\">\t\t\t\t\t <D:prop>"));
    // Two kinds of padding are mixed on purpose: 21 spaces before one property, five tabs and a
    // space before the next.
    EXPECT_TRUE(listing.contains(QByteArray(21, ' ') + "<D:creationdate/>\t\t\t\t\t <D:getlastmodified/>"));
    EXPECT_TRUE(listing.endsWith("\t\t\t\t\t </D:propfind>"));

    const QByteArray item = WebDAVRequest::itemBody();
    EXPECT_EQ(item.size(), 338);
    EXPECT_TRUE(item.endsWith(QByteArray(21, ' ') + "<D:resourcetype/>" + QByteArray(21, ' ') + "</D:prop>" +
        QByteArray(21, ' ') + "</D:propfind>"));

    const WebDAVRequest one = WebDAVRequest::PropfindItem(QUrl(QStringLiteral("http://h:8080/a.jpg")));
    EXPECT_EQ(one.verb, "PROPFIND");
    // In WebDAV, depth 0 asks about the resource itself and depth 1 adds its direct children,
    // which is what separates an item query from a listing.
    EXPECT_EQ(one.request.rawHeader("Depth"), "0");
    // The declared length has to equal the 338 bytes of itemBody(), or the server would cut the
    // body short or wait for more.
    EXPECT_EQ(one.request.header(QNetworkRequest::ContentLengthHeader).toLongLong(), 338);
    EXPECT_EQ(
        WebDAVRequest::PropfindListing(QUrl(QStringLiteral("http://h:8080/"))).request.rawHeader("Depth"),
        "1");
}

TEST(WebDAVRequest, RequestUrlEscapesAllButUnreservedAndSlash)
{
    ServerItem reader;
    reader.host = QStringLiteral("http://192.168.0.10:8080");
    const struct
    {
        const char *path;
        // The folder flag, not the spelling of the path, decides the trailing slash: "/Photos/"
        // with false loses it, "/Photos" with true gains it, and the root "/" keeps it either way.
        bool folder;
        const char *expected;
    } cases[] = {
        {"/My Music/a b.mp3", false, "http://192.168.0.10:8080/My%20Music/a%20b.mp3"},
        {"/q?.txt", false, "http://192.168.0.10:8080/q%3F.txt"},
        {"/hash#1;x%.txt", false, "http://192.168.0.10:8080/hash%231%3Bx%25.txt"},
        {"/été/", true, "http://192.168.0.10:8080/%C3%A9t%C3%A9/"},
        {"/Photos/", false, "http://192.168.0.10:8080/Photos"},
        {"/Photos", true, "http://192.168.0.10:8080/Photos/"},
        {"/", false, "http://192.168.0.10:8080/"},
        {"/a-b_c.~d", false, "http://192.168.0.10:8080/a-b_c.~d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The item URL carries no port and a scheme of its own, so the http and 8080 in the
        // expected URLs can come only from reader.host.
        QUrl item;
        item.setScheme(QStringLiteral("webdav"));
        item.setHost(QStringLiteral("192.168.0.10"));
        // DecodedMode takes '?', '#' and '%' as plain path characters; "/q?.txt" would otherwise
        // risk being split into a path and a query.
        item.setPath(QString::fromUtf8(c.path), QUrl::DecodedMode);
        EXPECT_EQ(requestUrlForItem(item, &reader, c.folder).toEncoded(), QByteArray(c.expected));
    }
    // A local file URL comes back unchanged even with a reader, while a webdav URL without a
    // reader gives an invalid URL.
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/x"));
    EXPECT_EQ(requestUrlForItem(local, &reader, false), local);
    EXPECT_FALSE(requestUrlForItem(QUrl(QStringLiteral("webdav://h/x")), nullptr, false).isValid());
}

TEST(CredentialCache, CredentialsGoOnlyToTheirOrigin)
{
    CredentialCache::clear();
    // The password holds a colon and a non-ASCII letter: Basic credentials split at the first
    // colon, so later ones belong to the password, and the letter must be encoded as UTF-8.
    CredentialCache::store(CredentialCache::hostKey(QUrl(QStringLiteral("http://192.168.0.10:8080/"))),
        {QStringLiteral("admin"), QStringLiteral("pä:ss")});

    // Scheme, host and port all count; the case of the host does not.
    const struct
    {
        const char *url;
        bool sent;
    } cases[] = {
        {"http://192.168.0.10:8080/a", true},
        {"HTTP://192.168.0.10:8080/b/c", true},
        {"http://192.168.0.11:8080/a", false},
        {"http://192.168.0.10:8081/a", false},
        {"http://192.168.0.10/a", false},
        {"https://192.168.0.10:8080/a", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        QNetworkRequest request(QUrl(QString::fromLatin1(c.url)));
        // The planted header shows that apply() replaces an old value on a match and removes it
        // when the origin does not match.
        request.setRawHeader("Authorization", "Basic stale");
        EXPECT_EQ(CredentialCache::apply(request).has_value(), c.sent);
        if (c.sent) {
            EXPECT_EQ(request.rawHeader("Authorization"), "Basic " + QByteArray("admin:pä:ss").toBase64());
        } else {
            EXPECT_FALSE(request.hasRawHeader("Authorization"));
        }
    }
    EXPECT_EQ(CredentialCache::hostKey(QUrl(QStringLiteral("http://Reader.local/x"))),
        QStringLiteral("http://reader.local:80"));
    EXPECT_EQ(CredentialCache::hostKey(QUrl(QStringLiteral("https://h/"))), QStringLiteral("https://h:443"));

    // A rejected credential is forgotten only while it is still the one cached.
    const QString key = QStringLiteral("http://192.168.0.10:8080");
    // The password differs from the cached one, so the entry stays; the second call passes the
    // same pair and removes it.
    CredentialCache::forgetIfUnchanged(key, {QStringLiteral("admin"), QStringLiteral("old")});
    EXPECT_TRUE(CredentialCache::lookup(key));
    CredentialCache::forgetIfUnchanged(key, {QStringLiteral("admin"), QStringLiteral("pä:ss")});
    EXPECT_FALSE(CredentialCache::lookup(key));
    CredentialCache::clear();
}

TEST(NetworkLimits, MinimumTransferKeepsItsRateInAShortenedWindow)
{
    NetworkLimits::reset();
    EXPECT_EQ(NetworkLimits::transferStallTimeout(), std::chrono::seconds(60));
    EXPECT_EQ(NetworkLimits::minimumTransferBytes(), 64 * 1024);
    NetworkLimits::setTransferStallTimeout(std::chrono::milliseconds(300));
    // The minimum shrinks with the window: 65536 * 300 / 60000 is 327.68, which integer division
    // makes 327 bytes.
    EXPECT_EQ(NetworkLimits::minimumTransferBytes(), 64 * 1024 * 300 / 60000);
    // A minimum set explicitly is used as it is, although the 300 ms window is still in force.
    NetworkLimits::setMinimumTransferBytes(10);
    EXPECT_EQ(NetworkLimits::minimumTransferBytes(), 10);
    NetworkLimits::reset();
    EXPECT_EQ(NetworkLimits::listingEntryLimit(), 1000000);
    EXPECT_EQ(NetworkLimits::listingByteLimit(), 256 * 1024 * 1024);
    EXPECT_EQ(NetworkLimits::requestTimeout(), std::chrono::seconds(30));
}
