/*
 * Pins down what FileItemParser makes of a WebDAV multistatus reply: names, kinds, sizes and
 * dates, which entries it drops, which replies it refuses and how batches reach a delegate.
 * Helpers build the replies as bytes, in the shape Apache gives them. A reply goes in whole
 * through FileItemParser::parse or in pieces through addData and a closing finish, and both ways
 * must agree. The requested folder comes first under the name ".", so its children begin at
 * items()[1]. The network limits are shared state, which the test that lowers them puts back.
 */
#include "support/HttpTestSupport.h"

#include "Shared/HTTP/FileItemParser.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/Setting/Setting.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <atomic>
#include <thread>

namespace {

// One "response" as Apache's mod_dav_fs writes it: D: for the structure, lp1: for live properties.
QByteArray apacheEntry(const QByteArray &href, bool folder, qint64 size = -1,
    const QByteArray &modified = "Tue, 05 Aug 2014 09:01:02 GMT",
    const QByteArray &created = "2014-08-05T09:01:02Z")
{
    // The entry uses the D: prefix without declaring it, so it is well-formed only inside
    // multistatus() or another root that declares D:.
    QByteArray xml = "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n<D:href>" +
        href + "</D:href>\n<D:propstat>\n<D:prop>\n";
    xml += folder ? "<lp1:resourcetype><D:collection/></lp1:resourcetype>\n" : "<lp1:resourcetype/>\n";
    // An empty date or a negative size leaves the element out altogether, which is not the same as
    // an empty element. A size of 0 is written.
    if (!created.isEmpty())
        xml += "<lp1:creationdate>" + created + "</lp1:creationdate>\n";
    if (size >= 0)
        xml += "<lp1:getcontentlength>" + QByteArray::number(size) + "</lp1:getcontentlength>\n";
    if (!modified.isEmpty())
        xml += "<lp1:getlastmodified>" + modified + "</lp1:getlastmodified>\n";
    xml += "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n";
    return xml;
}

QByteArray multistatus(const QByteArray &entries)
{
    // Other tests cut off the declaration or replace the namespace attribute by its exact text, so
    // a change of wording or spacing here would make those replacements miss without notice.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" + entries +
        "</D:multistatus>\n";
}

// The requested URL for nearly all the tests: hrefs are compared with it to tell the folder itself
// from its children.
const QUrl photos(QStringLiteral("http://192.168.0.10:8080/Photos/"));

QStringList namesOf(const FileItemList &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item->name;
    return names;
}

// Keeps each batch as it was delivered and checks at each delivery that it happens on the main
// thread. The lists hold shared items, so a test can compare them by address with the parser's
// own.
class RecordingDelegate : public FileSystemClientDelegate
{
public:
    void fileSystemClientFoundNewItems(const FileItemList &items) override
    {
        EXPECT_TRUE(isMainThread());
        batches.append(items);
    }
    // Null unless a test sets it. A batch waiting for delivery is dropped once the object named
    // here is gone.
    const QObject *batchContext() const override { return context; }

    QList<FileItemList> batches;
    const QObject *context = nullptr;
};

} // namespace

TEST(FileItemParser, ReadsApacheListing)
{
    const QByteArray reply =
        multistatus(apacheEntry("/Photos/", true) + apacheEntry("/Photos/a%20b.jpg", false, 1234) +
            apacheEntry("/Photos/Sub%C3%A9/", true) + apacheEntry("/Photos/empty.txt", false, 0, "", ""));
    const auto parser = FileItemParser::parse(reply, nullptr, photos);
    ASSERT_TRUE(parser);
    EXPECT_FALSE(parser->hasError());
    // Items keep the order of the reply. A name is the last path segment, percent-decoded and
    // without the closing slash: "/Photos/Sub%C3%A9/" becomes "Subé".
    ASSERT_EQ(namesOf(parser->items()),
        (QStringList {QStringLiteral("."), QStringLiteral("a b.jpg"), QStringLiteral("Subé"),
            QStringLiteral("empty.txt")}));

    const FileItem &folder = *parser->items()[0];
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_EQ(folder.filetype, FileTypeFolder);

    const FileItem &photo = *parser->items()[1];
    EXPECT_FALSE(photo.isDirectory);
    EXPECT_EQ(photo.filetype, 0);
    EXPECT_EQ(photo.size, 1234);
    // The two date formats in the reply name the same moment, and both must come out in UTC rather
    // than local time.
    EXPECT_EQ(photo.date, QDateTime(QDate(2014, 8, 5), QTime(9, 1, 2), QTimeZone::utc()));
    EXPECT_EQ(photo.createdDate, QDateTime(QDate(2014, 8, 5), QTime(9, 1, 2), QTimeZone::utc()));
    EXPECT_EQ(photo.storageType, 0);

    EXPECT_TRUE(parser->items()[2]->isDirectory);
    EXPECT_EQ(parser->items()[2]->size, 0); // a folder has no length

    const FileItem &empty = *parser->items()[3];
    // A date missing from the reply stays invalid; it is not filled with a default that would look
    // real.
    EXPECT_FALSE(empty.date.isValid());
    EXPECT_FALSE(empty.createdDate.isValid());
}

TEST(FileItemParser, NoBodyGivesNoParser)
{
    // An empty body gives a null pointer, not a parser with an error, so callers must test the
    // pointer before asking hasError().
    EXPECT_FALSE(FileItemParser::parse(QByteArray(), nullptr, photos));
}

TEST(FileItemParser, RequestedItemIsNamedDot)
{
    // The requested item must be recognised however the server spells it: with a host or without,
    // with a closing slash that the request lacked, or with other escapes, as when "/My%20Music/"
    // was asked for and "/My Music/" comes back. If the comparison failed, a folder would be
    // listed as its own child.
    const struct
    {
        const char *label;
        const char *requested;
        QByteArray href;
        bool folder;
    } cases[] = {
        {"folder, relative href", "http://192.168.0.10:8080/Photos/", "/Photos/", true},
        {"folder asked without slash", "http://192.168.0.10:8080/Photos", "/Photos/", true},
        {"absolute href", "http://192.168.0.10:8080/Photos/", "http://192.168.0.10:8080/Photos/", true},
        {"absolute href, no slash asked", "http://192.168.0.10:8080/Photos",
            "http://192.168.0.10:8080/Photos/", true},
        {"file, depth 0", "http://192.168.0.10:8080/Photos/a.jpg", "/Photos/a.jpg", false},
        {"escaped differently", "http://192.168.0.10:8080/My%20Music/", "/My Music/", true},
        {"root", "http://192.168.0.10:8080/", "/", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parser =
            FileItemParser::parse(multistatus(apacheEntry(c.href, c.folder, c.folder ? -1 : 7)), nullptr,
                QUrl(QString::fromLatin1(c.requested)));
        ASSERT_TRUE(parser);
        ASSERT_EQ(parser->items().size(), 1);
        EXPECT_EQ(parser->items()[0]->name, QStringLiteral("."));
        EXPECT_EQ(parser->items()[0]->isDirectory, c.folder);
    }
}

// Names are checked after decoding: "%2E%2E" turns into ".." and "a%2Fb" into "a/b", so looking at
// the raw text would miss both. Only the last segment becomes the name, which is why
// "/Photos/../etc/passwd" gives a harmless "passwd". Decoding happens once: "100%25.jpg" ends as
// "100%.jpg".
TEST(FileItemParser, DropsNamesThatLeaveTheFolder)
{
    // Each case is one child after the folder itself; only "kept" survives.
    const struct
    {
        const char *label;
        QByteArray href;
        const char *name; // nullptr: dropped
    } cases[] = {
        {"plain", "/Photos/kept.jpg", "kept.jpg"},
        {"invalid percent sequence", "/Photos/bad%zz.jpg", nullptr},
        {"truncated percent sequence", "/Photos/bad%4", nullptr},
        {"not UTF-8", "/Photos/%FF%FE.jpg", nullptr},
        {"parent", "/Photos/..", nullptr},
        {"escaped parent", "/Photos/%2E%2E/", nullptr},
        {"dot", "/Photos/./x/.", nullptr},
        {"escaped slash", "/Photos/a%2Fb", nullptr},
        {"NUL", "/Photos/a%00b", nullptr},
        {"empty href", "", nullptr},
        {"folder itself again", "/Photos/", nullptr},
        {"outside by dot-dot", "/Photos/../etc/passwd", "passwd"},
        {"escaped percent", "/Photos/100%25.jpg", "100%.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parser = FileItemParser::parse(
            multistatus(apacheEntry("/Photos/", true) + apacheEntry(c.href, false, 5)), nullptr, photos);
        ASSERT_TRUE(parser);
        // A bad name costs only its own entry; the rest of the listing stays usable.
        EXPECT_FALSE(parser->hasError());
        QStringList expected {QStringLiteral(".")};
        if (c.name)
            expected << QString::fromUtf8(c.name);
        EXPECT_EQ(namesOf(parser->items()), expected);
        // A listing's user must be able to tell that something was left out.
        EXPECT_EQ(parser->droppedItems(), c.name ? 0 : 1);
    }
}

TEST(FileItemParser, LengthAndDateTexts)
{
    // A length is read up to its first non-digit, so "1234abc" gives 1234 and "abc" gives 0. Dates
    // are stricter. The modified date takes a day of one or two digits and either GMT or UTC; the
    // created date needs whole seconds and a final Z. Impossible dates such as 31 February become
    // invalid instead of rolling over into March. White space around a value does not count.
    const struct
    {
        const char *label;
        QByteArray length;
        QByteArray modified;
        QByteArray created;
        qint64 size;
        bool modifiedValid;
        bool createdValid;
    } cases[] = {
        {"plain", "1234", "Tue, 5 Aug 2014 09:01:02 GMT", "2014-08-05T09:01:02Z", 1234, true, true},
        {"digits then letters", "1234abc", "Tue, 05 Aug 2014 09:01:02 GMT", "2014-08-05T09:01:02Z", 1234,
            true, true},
        {"no digits", "abc", "Tue, 5 Aug 2014 09:01:02 UTC", "2014-08-05T09:01:02Z", 0, true, true},
        {"fractional seconds", "1", "Tue, 5 Aug 2014 09:01:02 GMT", "2014-08-05T09:01:02.5Z", 1, true, false},
        {"zone offset", "1", "Tue, 5 Aug 2014 09:01:02 GMT", "2014-08-05T09:01:02+02:00", 1, true, false},
        {"no zone letter", "1", "Tue, 5 Aug 2014 09:01:02 GMT", "2014-08-05T09:01:02", 1, true, false},
        {"impossible day", "1", "Tue, 31 Feb 2014 09:01:02 GMT", "2014-02-31T09:01:02Z", 1, false, false},
        {"unknown month", "1", "Tue, 5 Agu 2014 09:01:02 GMT", "2014-13-05T09:01:02Z", 1, false, false},
        {"ISO in the wrong field", "1", "2014-08-05T09:01:02Z", "Tue, 5 Aug 2014 09:01:02 GMT", 1, false,
            false},
        {"surrounding white space", " 77\n", "\n Tue, 5 Aug 2014 09:01:02 GMT \n", " 2014-08-05T09:01:02Z\t",
            77, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Size -1 keeps apacheEntry from writing a length of its own, so the replacement below can
        // put in the raw text, digits or not.
        QByteArray entry = apacheEntry("/Photos/a.jpg", false, -1, c.modified, c.created);
        entry.replace("<lp1:resourcetype/>",
            "<lp1:resourcetype/><lp1:getcontentlength>" + c.length + "</lp1:getcontentlength>");
        const auto parser = FileItemParser::parse(multistatus(entry), nullptr, photos);
        ASSERT_TRUE(parser);
        ASSERT_EQ(parser->items().size(), 1);
        const FileItem &item = *parser->items()[0];
        EXPECT_EQ(item.size, c.size);
        EXPECT_EQ(item.date.isValid(), c.modifiedValid) << item.date.toString().toStdString();
        EXPECT_EQ(item.createdDate.isValid(), c.createdValid);
    }
    // The table checks only whether a date is valid; this checks the value itself, on the static
    // function.
    EXPECT_EQ(FileItemParser::parseLastModified(QStringLiteral("Tue, 5 Aug 2014 09:01:02 GMT")),
        QDateTime(QDate(2014, 8, 5), QTime(9, 1, 2), QTimeZone::utc()));
}

TEST(FileItemParser, MatchesElementsByNamespace)
{
    // What counts is the namespace an element is in, whatever prefix (or none) names it.
    const QByteArray otherPrefix =
        "<?xml version=\"1.0\"?><a:multistatus xmlns:a=\"DAV:\">"
        "<a:response><a:href>/Photos/</a:href><a:propstat><a:prop><a:resourcetype>"
        "<a:collection/></a:resourcetype></a:prop></a:propstat></a:response>"
        "<a:response><a:href>/Photos/x.mp3</a:href><a:propstat><a:prop>"
        "<a:getcontentlength>9</a:getcontentlength></a:prop></a:propstat></a:response>"
        "</a:multistatus>";
    QByteArray defaultNamespace = otherPrefix;
    // The first replacement strips the prefix from the tags, the second turns the declaration into
    // a default one. The match is case-sensitive, so "DAV:" survives the first.
    defaultNamespace.replace("a:", "").replace("xmlns:a=", "xmlns=");
    QByteArray foreignNamespace = otherPrefix;
    // The names of the elements stay the same and only their namespace changes, so a parser that
    // went by "response" or "href" alone would still find two entries.
    foreignNamespace.replace("xmlns:a=\"DAV:\"", "xmlns:a=\"urn:not-dav\"");
    // The structure in DAV:, the length under a prefix of another namespace: not a length.
    QByteArray foreignLength = otherPrefix;
    foreignLength.replace("<a:getcontentlength>9</a:getcontentlength>",
        "<x:getcontentlength xmlns:x=\"urn:x\">9</x:getcontentlength>");
    // A foreign namespace is well-formed XML that holds nothing of interest, so it gives no items
    // and no error. A prefix that was never declared makes the document itself wrong, and that is
    // an error.
    const struct
    {
        const char *label;
        QByteArray data;
        QStringList names;
        qint64 size; // of x.mp3
        bool error;
    } cases[] = {
        {"other prefix", otherPrefix, {QStringLiteral("."), QStringLiteral("x.mp3")}, 9, false},
        {"default namespace", defaultNamespace, {QStringLiteral("."), QStringLiteral("x.mp3")}, 9, false},
        {"foreign namespace", foreignNamespace, {}, 0, false},
        {"length in a foreign namespace", foreignLength, {QStringLiteral("."), QStringLiteral("x.mp3")}, 0,
            false},
        {"undeclared prefix", QByteArray(otherPrefix).replace(" xmlns:a=\"DAV:\"", ""), {}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parser = FileItemParser::parse(c.data, nullptr, photos);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->hasError(), c.error);
        EXPECT_EQ(namesOf(parser->items()), c.names);
        // The other cases expect no items, so there is nothing to index.
        if (c.names.size() == 2) {
            EXPECT_TRUE(parser->items()[0]->isDirectory);
            EXPECT_EQ(parser->items()[1]->size, c.size);
        }
    }
}

TEST(FileItemParser, RefusesHostileReplies)
{
    // The reply is only about 9 KB long, yet 1000 references to a 4000-byte entity would expand to
    // 4,000,000 bytes. It stays below the byte limit set further down, so only the refusal of the
    // DOCTYPE can stop it.
    const QByteArray entity(4000, 'x');
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE D:multistatus [<!ENTITY big \"" + entity +
        "\">]>\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/Photos/</D:href></D:response>"
        "<D:response><D:href>/Photos/a";
    for (int i = 0; i < 1000; ++i)
        laughs += "&big;";
    laughs += "</D:href></D:response></D:multistatus>";
    // Declares no entity at all, and is refused just the same.
    const QByteArray plainDoctype =
        multistatus(apacheEntry("/Photos/", true))
            .replace("<D:multistatus", "<!DOCTYPE D:multistatus>\n<D:multistatus");

    // Small limits let short replies reach them. They must be in force before the first parse
    // below.
    NetworkLimits::setListingEntryLimit(3);
    NetworkLimits::setListingByteLimit(64 * 1024);
    // The folder counts as an entry: with three children this makes 4, one over the limit, while
    // threeEntries has two children and sits exactly on it.
    QByteArray fourEntries = apacheEntry("/Photos/", true);
    for (int i = 0; i < 3; ++i)
        fourEntries += "<D:response><D:href>/Photos/" + QByteArray::number(i) + "</D:href></D:response>";
    QByteArray threeEntries = apacheEntry("/Photos/", true);
    for (int i = 0; i < 2; ++i)
        threeEntries += "<D:response><D:href>/Photos/" + QByteArray::number(i) + "</D:href></D:response>";
    // Dropped entries count as well: the cap is on what the reply holds.
    QByteArray droppedEntries = apacheEntry("/Photos/", true);
    for (int i = 0; i < 3; ++i)
        droppedEntries += "<D:response><D:href>/Photos/%2E%2E</D:href></D:response>";
    // The padding is 71,680 bytes against a limit of 65,536. It is white space around a single
    // entry, so the entry limit cannot be what trips.
    const QByteArray padded = multistatus(apacheEntry("/Photos/", true) + QByteArray(70 * 1024, ' '));

    const struct
    {
        const char *label;
        QByteArray data;
        const char *message; // part of the error text; nullptr: no error
    } cases[] = {
        {"entity expansion", laughs, "DOCTYPE"},
        {"any DOCTYPE", plainDoctype, "DOCTYPE"},
        {"entries at the cap", multistatus(threeEntries), nullptr},
        {"entries over the cap", multistatus(fourEntries), "entries"},
        {"dropped entries over the cap", multistatus(droppedEntries), "entries"},
        {"bytes over the cap", padded, "bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parser = FileItemParser::parse(c.data, nullptr, photos);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->hasError(), c.message != nullptr);
        if (c.message) {
            EXPECT_TRUE(parser->errorString().contains(QLatin1String(c.message)))
                << parser->errorString().toStdString();
            // Entries read before the refusal may remain, but never more than the limit.
            EXPECT_LE(parser->items().size(), 3);
        }
    }
    // The byte cap holds however the reply is cut into pieces.
    FileItemParser pieces(nullptr, photos);
    // No piece of 1000 bytes comes near the limit, so the count has to run on across the addData
    // calls.
    for (qsizetype i = 0; i < padded.size(); i += 1000)
        pieces.addData(padded.mid(i, 1000));
    pieces.finish();
    EXPECT_TRUE(pieces.hasError());
    // The limits outlast this test and would otherwise make later listings fail.
    NetworkLimits::reset();
}

TEST(FileItemParser, MalformedOrTruncatedReplySetsError)
{
    const QByteArray good =
        multistatus(apacheEntry("/Photos/", true) + apacheEntry("/Photos/a.jpg", false, 1));
    const QByteArray escapedSlash =
        multistatus(apacheEntry("/Photos/", true) + apacheEntry("/Photos/a%2Fb", false));
    // The second case ends right after an opening href tag, so its entry has no name yet. The
    // third adds 14 to the index, 5 characters of name and 9 of closing tag, so the href is
    // complete while its response is still open; "a%2Fb" has then been read but must not show up
    // as "a/b".
    const struct
    {
        const char *label;
        QByteArray data;
        // Counts the folder and also an entry whose response element was still open when the reply
        // ended.
        int entriesKept;
    } cases[] = {
        {"mismatched tag", good.left(good.indexOf("</D:multistatus>")) + "</D:response></D:multistatus>", 2},
        {"cut in the middle", good.left(good.indexOf("/Photos/a.jpg")), 2},
        {"cut after an escaped slash", escapedSlash.left(escapedSlash.indexOf("a%2Fb</D:href>") + 14), 2},
        {"not XML", "<html><body>Not Found</body>", 0},
        {"garbage", "\x01\x02 no xml", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parser = FileItemParser::parse(c.data, nullptr, photos);
        ASSERT_TRUE(parser);
        EXPECT_TRUE(parser->hasError());
        // Keeping the entries read so far lets a caller show a partial listing; hasError() is what
        // tells it from a full one.
        EXPECT_EQ(parser->items().size(), c.entriesKept);
        // An entry left open keeps no name that could leave the folder.
        for (const auto &item : parser->items())
            EXPECT_FALSE(item->name.contains(QLatin1Char('/')));
    }

    // Fed in small pieces, the same complete reply parses as a whole one does.
    FileItemParser incremental(nullptr, photos);
    // Seven bytes are shorter than the tags here, so tags and names are split across calls.
    for (qsizetype i = 0; i < good.size(); i += 7)
        incremental.addData(good.mid(i, 7));
    incremental.finish();
    EXPECT_FALSE(incremental.hasError());
    EXPECT_EQ(namesOf(incremental.items()), (QStringList {QStringLiteral("."), QStringLiteral("a.jpg")}));
}

TEST(FileItemParser, DeliversBatchesOf101OnTheMainThread)
{
    // 250 children fill two batches of 101, which makes 202. The remaining 48 are announced in no
    // batch and are found only in items(), which holds all 251 entries.
    QByteArray entries = apacheEntry("/Photos/", true);
    for (int i = 0; i < 250; ++i)
        entries += apacheEntry("/Photos/p" + QByteArray::number(i) + ".jpg", false, i);
    const QByteArray reply = multistatus(entries);

    RecordingDelegate delegate;
    std::unique_ptr<FileItemParser> parser;
    // Parsing runs off the main thread, so the batches have to be queued to it, and the wait below
    // lets them arrive.
    HttpTestSupport::onWorker([&] { parser = FileItemParser::parse(reply, &delegate, photos); });
    TestSupport::waitUntil([&] { return delegate.batches.size() >= 2; });
    // The wait ends as soon as two batches are there. One more round of events would bring out a
    // third that should not exist.
    QCoreApplication::processEvents();

    ASSERT_TRUE(parser);
    ASSERT_EQ(parser->items().size(), 251);
    EXPECT_EQ(parser->items()[0]->name, QStringLiteral("."));
    ASSERT_EQ(delegate.batches.size(), 2);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(delegate.batches[b].size(), 101);
        for (int i = 0; i < 101; ++i) {
            // The parser's own entries, complete, in order; the folder itself never comes.
            const FileItemPtr &item = delegate.batches[b][i];
            // Child n has size n and sits at items()[n + 1], behind the folder. The first item of
            // the second batch is therefore items()[102], with size 101. Comparing addresses shows
            // that the batches share the items instead of copying them.
            EXPECT_EQ(item.get(), parser->items()[1 + b * 101 + i].get());
            EXPECT_EQ(item->size, b * 101 + i);
        }
    }
}

TEST(FileItemParser, BatchForAGoneContextIsDropped)
{
    QByteArray entries = apacheEntry("/Photos/", true);
    // Exactly enough children for one batch, so one delivery is surely queued.
    for (int i = 0; i < 101; ++i)
        entries += apacheEntry("/Photos/p" + QByteArray::number(i) + ".jpg", false, i);

    RecordingDelegate delegate;
    auto screen = std::make_unique<QObject>();
    delegate.context = screen.get();
    std::atomic<bool> parsed {false};
    // A plain thread with join() blocks the main thread without running its events, so the batch
    // cannot be delivered before the context is gone.
    std::thread worker([&] {
        FileItemParser::parse(multistatus(entries), &delegate, photos);
        parsed = true;
    });
    worker.join(); // the batch waits in the main thread's queue
    // The context must die before the events are processed. The delegate itself stays alive, so an
    // empty list can only come from the missing context.
    screen.reset();
    QCoreApplication::processEvents();
    // Shows that the worker got through the parse, as a worker that did nothing would leave no
    // batches either.
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(delegate.batches.isEmpty());
}

TEST(FileItemParser, StrictPercentDecoding)
{
    // Refusal covers more than broken escapes. "%C3" is valid hex but only the first half of a
    // UTF-8 character, and "%C0%AF" is a two-byte spelling of "/" that would smuggle a separator
    // into a name. Hex digits may be of either case, as "%e2%82%ac" shows.
    const struct
    {
        const char *text;
        const char *decoded; // nullptr: refused
    } cases[] = {
        {"plain", "plain"}, {"a%20b", "a b"}, {"%C3%A9t%C3%A9", "été"}, {"%e2%82%ac", "€"}, {"100%", nullptr},
        {"%G0", nullptr}, {"%C3", nullptr}, {"%C0%AF", nullptr}, // an overlong "/"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = FileItemParser::strictPercentDecode(QString::fromUtf8(c.text));
        // ASSERT rather than EXPECT, because the value is read below and must exist by then.
        ASSERT_EQ(decoded.has_value(), c.decoded != nullptr);
        if (c.decoded) {
            EXPECT_EQ(*decoded, QString::fromUtf8(c.decoded));
        }
    }
}

namespace {

// What a parse gives, for comparing however the reply was cut.
struct Outcome
{
    bool error = false;
    QStringList names;
    QList<qint64> sizes;
    QList<bool> folders;
    QList<QDateTime> dates;
    qsizetype dropped = 0;

    // Compares all the members, so a field added here takes part in the comparison at once,
    // provided that outcomeOf fills it.
    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(const FileItemParser &parser)
{
    Outcome outcome;
    // The error text is not taken along: outcomes are compared by whether the parse failed, not by
    // the wording.
    outcome.error = parser.hasError();
    outcome.dropped = parser.droppedItems();
    for (const auto &item : parser.items()) {
        outcome.names << item->name;
        outcome.sizes << item->size;
        outcome.folders << item->isDirectory;
        outcome.dates << item->date;
    }
    return outcome;
}

// The cuts are offsets into the reply in rising order, and n cuts make n + 1 pieces: {5} feeds
// bytes 0 to 4 and then the rest.
Outcome parsedInPieces(const QByteArray &reply, const QList<qsizetype> &cuts)
{
    FileItemParser parser(nullptr, photos);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        parser.addData(reply.mid(from, cut - from));
        from = cut;
    }
    parser.addData(reply.mid(from));
    // Needed even after the last byte, since only the end of input shows that an element or a
    // comment was left open.
    parser.finish();
    return outcomeOf(parser);
}

std::string describe(const Outcome &outcome)
{
    // Names only the error state and the items, so a mismatch in size, date or dropped count reads
    // the same on both sides.
    return (outcome.error ? "error, " : "ok, ") + outcome.names.join(QLatin1Char('|')).toStdString();
}

} // namespace

// A reply arrives from the network in arbitrary pieces, so a cut may fall inside a tag, an escape,
// a reference or a multi-byte character. Parsing the whole reply gives the expected outcome, and
// each way of cutting must give the same one, whether the reply is accepted or refused.
TEST(FileItemParser, SameResultWhereverTheReplyIsCut)
{
    const QByteArray folder = apacheEntry("/Photos/", true);
    auto child = [](const QByteArray &href) { return apacheEntry(href, false, 42); };
    auto named = [&](const QByteArray &href) { return multistatus(folder + child(href)); };
    QByteArray crlf = named("/Photos/crlf.jpg");
    crlf.replace("\n", "\r\n");
    QByteArray singleQuotes = named("/Photos/q.jpg");
    // Swaps the quotes of the declaration and of the attributes alike; the replies have no double
    // quotes elsewhere.
    singleQuotes.replace('"', '\'');
    // Must equal the first line that multistatus() writes, because its length is used to cut that
    // line off.
    const QByteArray plainHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

    // References are resolved before the name is taken: "&#x41;&#66;" gives "AB". Inside CDATA
    // nothing is resolved, so "&amp;" stays as five characters. A comment or instruction within a
    // text leaves no gap, and "e", "f" and "g" join to "efg". The refused replies break the rules
    // of XML or UTF-8, or announce another encoding.
    const struct
    {
        const char *label;
        QByteArray reply;
        QStringList children; // names after "."; ignored when the reply is refused
        // For a refused reply the names are not compared with the table, yet each cut must still
        // leave the same items behind as the whole reply did.
        bool error;
    } cases[] = {
        {"Apache listing",
            multistatus(folder + child("/Photos/a%20b.jpg") + child("/Photos/Sub%C3%A9/") +
                child("/Photos/empty.txt")),
            {QStringLiteral("a b.jpg"), QStringLiteral("Subé"), QStringLiteral("empty.txt")}, false},
        {"predefined entities", named("/Photos/&lt;a&amp;b&gt;&quot;&apos;.jpg"),
            {QStringLiteral("<a&b>\"'.jpg")}, false},
        {"character references", named("/Photos/&#x41;&#66;&#xe9;&#x1F600;.jpg"),
            {QString::fromUtf8("AB\xC3\xA9\xF0\x9F\x98\x80.jpg")}, false},
        {"CDATA", named("<![CDATA[/Photos/c<d>&amp;.jpg]]>"), {QStringLiteral("c<d>&amp;.jpg")}, false},
        {"comment and instruction inside a text", named("/Photos/e<!-- - x -->f<?note a?>g.jpg"),
            {QStringLiteral("efg.jpg")}, false},
        {"UTF-8 written out", named("/Photos/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.jpg"),
            {QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.jpg")}, false},
        {"CRLF line ends", crlf, {QStringLiteral("crlf.jpg")}, false},
        {"single quotes", singleQuotes, {QStringLiteral("q.jpg")}, false},
        {"byte order mark", "\xEF\xBB\xBF" + named("/Photos/bom.jpg"), {QStringLiteral("bom.jpg")}, false},
        {"no declaration", named("/Photos/x.jpg").mid(plainHeader.size()), {QStringLiteral("x.jpg")}, false},
        {"namespace by reference, '>' in a value",
            "<D:multistatus xmlns:D=\"DAV&#58;\" xmlns:o='urn:a>b' o:x=\"1 &gt; 0\">" + folder +
                child("/Photos/r.jpg") + "</D:multistatus>",
            {QStringLiteral("r.jpg")}, false},
        {"comment and instruction around the root",
            "<!-- a -->\n<?pi?>" + named("/Photos/m.jpg").mid(plainHeader.size()) + "<!-- b -->\n",
            {QStringLiteral("m.jpg")}, false},
        {"dropped name", named("/Photos/%2E%2E"), {}, false},

        {"invalid UTF-8", named("/Photos/\xC3(.jpg"), {}, true},
        {"overlong UTF-8", named("/Photos/\xC0\xAF.jpg"), {}, true},
        {"encoded surrogate", named("/Photos/\xED\xA0\x80.jpg"), {}, true},
        {"control character", named("/Photos/\x01.jpg"), {}, true},
        {"reference to no XML character", named("/Photos/&#1;.jpg"), {}, true},
        {"undeclared entity", named("/Photos/&nbsp;.jpg"), {}, true},
        {"unfinished reference", named("/Photos/&amp .jpg"), {}, true},
        {"']]>' in text", named("/Photos/a]]>.jpg"), {}, true},
        {"'<' in an attribute",
            QByteArray(named("/Photos/x.jpg")).replace("xmlns:D=\"DAV:\"", "xmlns:D=\"DAV:\" a=\"<\""), {},
            true},
        {"attribute given twice",
            QByteArray(named("/Photos/x.jpg"))
                .replace("xmlns:D=\"DAV:\"", "xmlns:D=\"DAV:\" a=\"1\" a=\"2\""),
            {}, true},
        {"another encoding", QByteArray(named("/Photos/x.jpg")).replace("utf-8", "ISO-8859-1"), {}, true},
        {"declaration not first", "\n" + named("/Photos/x.jpg"), {}, true},
        {"'--' in a comment", named("/Photos/x.jpg") + "<!-- a -- b -->", {}, true},
        {"text after the root", named("/Photos/x.jpg") + "x", {}, true},
        {"second root", named("/Photos/x.jpg") + "<D:multistatus xmlns:D=\"DAV:\"/>", {}, true},
        {"CDATA outside the root", named("/Photos/x.jpg") + "<![CDATA[x]]>", {}, true},
        {"two colons in a name", QByteArray(named("/Photos/x.jpg")).replace("D:href", "D:h:ref"), {}, true},
        {"unclosed comment", named("/Photos/x.jpg") + "<!-- a", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto whole = FileItemParser::parse(c.reply, nullptr, photos);
        ASSERT_TRUE(whole);
        const Outcome expected = outcomeOf(*whole);
        // Stops here if the whole reply is already judged wrongly, since the comparisons below
        // rest on it.
        ASSERT_EQ(expected.error, c.error) << whole->errorString().toStdString();
        if (!c.error) {
            EXPECT_EQ(expected.names, QStringList {QStringLiteral(".")} + c.children);
        }
        // Cut once at every byte, and fed one byte at a time.
        for (qsizetype cut = 1; cut < c.reply.size(); ++cut) {
            // Offsets 0 and size() are left out, as they would only add an empty piece to the
            // whole reply.
            const Outcome pieces = parsedInPieces(c.reply, {cut});
            ASSERT_EQ(pieces, expected) << "cut at " << cut << ": " << describe(pieces);
        }
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < c.reply.size(); ++cut)
            everyByte << cut;
        // Each call now brings a single byte, so the parser can never look ahead and has to carry
        // all its state from call to call.
        EXPECT_EQ(parsedInPieces(c.reply, everyByte), expected);
    }
}

TEST(FileItemParser, TokensLongerThanAPiece)
{
    // A comment, an attribute and a text each far longer than the pieces they come in.
    const QByteArray longName(300 * 1024, 'n');
    // The attribute is filled with ">" characters, so a parser that ended the tag at the first one
    // would fail. The replacement leaves out the tag's own ">", which then closes it as before.
    const QByteArray reply =
        multistatus(apacheEntry("/Photos/", true) + "<!--" + QByteArray(200 * 1024, 'c') + "-->" +
            apacheEntry("/Photos/" + longName, false, 3))
            .replace("<D:multistatus xmlns:D=\"DAV:\"",
                "<D:multistatus xmlns:D=\"DAV:\" a=\"" + QByteArray(200 * 1024, '>') + "\"");
    // In pieces of 7 bytes the name of 307,200 bytes spans almost 44,000 calls, so rescanning a
    // token from its start on each call would become very slow.
    for (const qsizetype piece : {qsizetype(64 * 1024), qsizetype(1000), qsizetype(7)}) {
        SCOPED_TRACE(piece);
        FileItemParser parser(nullptr, photos);
        for (qsizetype i = 0; i < reply.size(); i += piece)
            parser.addData(reply.mid(i, piece));
        parser.finish();
        ASSERT_FALSE(parser.hasError()) << parser.errorString().toStdString();
        ASSERT_EQ(parser.items().size(), 2);
        EXPECT_EQ(parser.items()[1]->name, QString::fromLatin1(longName));
        // The size comes after the long name in the reply, so a right value shows that the parser
        // found its place again.
        EXPECT_EQ(parser.items()[1]->size, 3);
    }
}
