/*
 * Runs mail, open-in and social hand-offs against local HTTP servers, with menus, alerts, progress
 * and launched programs recorded instead of shown. A file on the reader is downloaded into the
 * file cache first, and for mail and open-in a copy in the hand-off folder is what the program
 * receives; a local file needs no download. The work goes on in the background, so a test starts
 * it, waits for a recorded event or for the download to end, and then reads the recorders and the
 * cache. The fixture installs the recorders for the whole process and removes them again in
 * TearDown.
 */
#include "HandOffTestSupport.h"
#include "TransferTestSupport.h"

#include "Shared/SNS/SNSClient.h"
#include "Shared/Setting/Setting.h"
#include "files/CacheDownload.h"
#include "files/HandOff.h"
#include "files/HandOffFolder.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <filesystem>

using HttpTestSupport::patternData;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Three times the 100000-byte limit that the mail size test sets.
const QByteArray photoBytes = patternData(300000, 7);

} // namespace

// Hand-offs of files on an Apache reader: "Open in" with a recorded desktop, mail through a fake
// xdg-email that records its arguments.
class HandOffApacheTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        // A static setting that outlives the test, so TearDown puts the default back.
        CacheDownload::setSettleTime(std::chrono::milliseconds(0));
        m_alerts.install();
        m_sheetsScope.emplace(&m_sheets);
        m_progressScope.emplace(&m_progress);
        m_appsScope.emplace(&m_apps);
        ASSERT_TRUE(m_programs.add(QStringLiteral("xdg-email")));
        // m_observer serves as the key for removing the callback again. The callback writes to
        // this fixture, so it must not stay registered after the test.
        NotificationCenter::defaultCenter()->addObserver(
            &m_observer, Notifications::EditingFinished, [this](const QVariant &) { ++m_editingFinished; });
    }
    void TearDown() override
    {
        // The callback goes first because it uses the fixture. HandOff goes before the scopes, so
        // that it no longer exists when the recorders it reports to are uninstalled; the scopes
        // then end in reverse order of their set-up.
        NotificationCenter::defaultCenter()->removeObserver(&m_observer);
        m_handOff.reset();
        m_appsScope.reset();
        m_progressScope.reset();
        m_sheetsScope.reset();
        AlertPresenter::setCurrent(nullptr);
        CacheDownload::setSettleTime(CacheDownload::defaultSettleTime);
        HttpTest::TearDown();
    }

    // Files are added before the server starts, and HandOff is made once the reader's address is
    // set. A test that brings its own server does not call this and makes its own HandOff, because
    // m_handOff is empty until here.
    void startReader(const QList<QPair<QString, QByteArray>> &files)
    {
        for (const auto &file : files)
            ASSERT_TRUE(m_reader.addFile(file.first, file.second));
        ASSERT_TRUE(m_reader.start()) << m_reader.error().toStdString();
        useReader(m_reader.baseUrl());
        m_handOff = std::make_unique<HandOff>();
    }
    QString cacheOf(const QString &path) const
    {
        // Gives the path whether or not a file is there, so tests can check for absence and also
        // plant a copy.
        return Setting::sharedInstance()->getFileCachePath(itemUrl(path));
    }
    // Covers the download alone; a menu or alert that comes without one needs its own wait.
    // Returns false after a minute.
    bool waitIdle()
    {
        return waitUntil([this] { return !m_handOff->isDownloading(); }, 60000);
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &alert : m_alerts.alerts())
            texts << alert.title + QStringLiteral(": ") + alert.message;
        return texts;
    }
    // The attachment paths of the composed mail, in order.
    static QStringList attachments(const QStringList &arguments)
    {
        QStringList paths;
        // The bound leaves out the last argument, so an "--attach" with no path behind it is
        // skipped instead of read past the end.
        for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments.at(i) == QLatin1String("--attach"))
                paths << arguments.at(i + 1);
        }
        return paths;
    }

    ApacheServer m_reader;
    RecordingAlertPresenter m_alerts;
    RecordingSheets m_sheets;
    RecordingProgress m_progress;
    FakeDesktopApps m_apps;
    FakePrograms m_programs;
    // Declared after the recorders they point to, so destruction of the members would end the
    // scopes first as well.
    std::optional<ActionSheetPresenter::Scoped> m_sheetsScope;
    std::optional<ProgressAlert::Scoped> m_progressScope;
    std::optional<DesktopApps::Scoped> m_appsScope;
    std::unique_ptr<HandOff> m_handOff;
    QObject m_observer;
    int m_editingFinished = 0;
};

TEST_F(HandOffApacheTest, CacheDownloadKeepsOnlyCompleteFilesAndReusesANonEmptyCopy)
{
    startReader(
        {{QStringLiteral("Docs/photo.bin"), photoBytes}, {QStringLiteral("Docs/stale.txt"), "fresh"}});
    std::atomic<bool> canceled {false};
    QStringList statuses;
    // The download keeps a pointer to the flag, so raising canceled further down affects this same
    // object.
    CacheDownload download(
        DownloadActionOpenIn, &canceled, [&](const ProgressUpdate &u) { statuses << u.status; });

    // A file is downloaded whole and the progress names it with a percentage.
    bool ok = false;
    // ok is read on the next line, which relies on onWorker returning after run has finished.
    HttpTestSupport::onWorker([&] { ok = download.run({itemUrl(QStringLiteral("/Docs/photo.bin"))}); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(cacheOf(QStringLiteral("/Docs/photo.bin"))), photoBytes);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("Opening photo.bin 100.0% ..."));

    // A missing file answers 404: no cached copy is left, not even an empty one.
    HttpTestSupport::onWorker([&] { ok = download.run({itemUrl(QStringLiteral("/Docs/gone.txt"))}); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/Docs/gone.txt"))));

    // A non-empty cached copy is used as it is; an empty one is downloaded again.
    ASSERT_TRUE(writeFile(cacheOf(QStringLiteral("/Docs/stale.txt")), "stale"));
    // The cached text differs from the reader's "fresh", so the content read back tells whether
    // the copy was reused or downloaded.
    HttpTestSupport::onWorker([&] { ok = download.run({itemUrl(QStringLiteral("/Docs/stale.txt"))}); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(cacheOf(QStringLiteral("/Docs/stale.txt"))), QByteArray("stale"));
    ASSERT_TRUE(writeFile(cacheOf(QStringLiteral("/Docs/stale.txt")), ""));
    HttpTestSupport::onWorker([&] { ok = download.run({itemUrl(QStringLiteral("/Docs/stale.txt"))}); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(cacheOf(QStringLiteral("/Docs/stale.txt"))), QByteArray("fresh"));

    // A raised cancel keeps nothing.
    canceled = true;
    // The copy from the first step must go, because a non-empty cached file would be used without
    // any download to cancel.
    QFile::remove(cacheOf(QStringLiteral("/Docs/photo.bin")));
    HttpTestSupport::onWorker([&] { ok = download.run({itemUrl(QStringLiteral("/Docs/photo.bin"))}); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/Docs/photo.bin"))));
}

TEST_F(HandOffApacheTest, MailOfThreeFilesWhoseSecondFailsComposesNothing)
{
    // b.txt is left out on purpose, so the second of the three downloads fails.
    startReader({{QStringLiteral("a.txt"), "first"}, {QStringLiteral("c.txt"), "third"}});
    m_handOff->mailFiles({itemUrl(QStringLiteral("/a.txt")), itemUrl(QStringLiteral("/b.txt")),
        itemUrl(QStringLiteral("/c.txt"))});
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m_programs.ran(QStringLiteral("xdg-email")));
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/b.txt"))));
    // The third is never asked for.
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/c.txt"))));
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    // The progress opens before any file is named and is dismissed on failure too; no alert takes
    // its place.
    EXPECT_EQ(m_progress.events.first(), QStringLiteral("show:Opening ..."));
    EXPECT_EQ(m_progress.events.last(), QStringLiteral("dismiss"));
}

TEST_F(HandOffApacheTest, MailAttachesCopiesByPathWithTheSubject)
{
    const QByteArray local = patternData(5000, 3);
    // Both kinds of quote, spaces and a dash in the name show that the path reaches the program as
    // a single argument, without a shell splitting it.
    const QString localPath = Setting::sharedInstance()->docPath + QStringLiteral("/it's \"mine\" -x.bin");
    ASSERT_TRUE(writeFile(localPath, local));
    startReader({{QStringLiteral("Docs/two words.txt"), "remote"}});

    m_handOff->mailFiles({itemUrl(QStringLiteral("/Docs/two words.txt")), QUrl::fromLocalFile(localPath)});
    const QStringList arguments = m_programs.argumentsOf(QStringLiteral("xdg-email"));
    ASSERT_GE(arguments.size(), 3) << arguments.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(arguments.mid(0, 3),
        (QStringList {QStringLiteral("--utf8"), QStringLiteral("--subject"),
            QStringLiteral("Email from ") + Setting::localizedAppName()}));
    // Attachments keep the order of the URLs: the reader's file first, then the local one.
    const QStringList paths = attachments(arguments);
    ASSERT_EQ(paths.size(), 2) << arguments.join(QLatin1Char('|')).toStdString();
    // Each file goes as a copy of its own in the hand-off folder, under its own name.
    EXPECT_EQ(QFileInfo(paths.at(0)).fileName(), QStringLiteral("two words.txt"));
    EXPECT_EQ(readFile(paths.at(0)), QByteArray("remote"));
    EXPECT_EQ(QFileInfo(paths.at(1)).fileName(), QFileInfo(localPath).fileName());
    EXPECT_EQ(readFile(paths.at(1)), local);
    for (const QString &path : paths) {
        EXPECT_TRUE(path.startsWith(HandOffFolder::root() + QLatin1Char('/'))) << path.toStdString();
        // The copy lies in a subfolder, not in the root itself, which lets two files of the same
        // name be handed over side by side.
        EXPECT_NE(QFileInfo(path).absolutePath(), HandOffFolder::root());
    }
    // In Qt's permission flags the two low hex digits belong to the group and to others, so zero
    // means that just the owner has access.
    EXPECT_EQ(QFileInfo(HandOffFolder::root()).permissions() & 0x0077, 0);
    EXPECT_GE(m_editingFinished, 1);
}

TEST_F(HandOffApacheTest, MailSizeLimitStopsAReaderFileButNotALocalOne)
{
    // Lowered so that small files can cross it: the reader's file has 300000 bytes and the local
    // one 200000, both past the limit.
    Setting::sharedInstance()->maxAttachmentSize = 100000;
    const QString localPath = Setting::sharedInstance()->docPath + QStringLiteral("/big.bin");
    ASSERT_TRUE(writeFile(localPath, patternData(200000, 4)));
    startReader({{QStringLiteral("big.bin"), photoBytes}});

    m_handOff->mailFiles({itemUrl(QStringLiteral("/big.bin"))});
    ASSERT_TRUE(waitIdle());
    // The figure in the message is fixed text; the limit at work here is the 100000 bytes set
    // above.
    EXPECT_EQ(messages(),
        QStringList {QStringLiteral("Error: Failed to send attachment, the size is larger than 25 MB.")});
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/big.bin"))));
    // Checked before the next call, because that one does run the program.
    EXPECT_FALSE(m_programs.ran(QStringLiteral("xdg-email")));

    m_handOff->mailFiles({QUrl::fromLocalFile(localPath)});
    EXPECT_EQ(attachments(m_programs.argumentsOf(QStringLiteral("xdg-email"))).size(), 1);
}

TEST_F(HandOffApacheTest, MailWithoutAComposerSaysSoAndDownloadsNothingMore)
{
    startReader({{QStringLiteral("a.txt"), "first"}});
    // Replaced once the reader is up, so that the mail step alone finds no program.
    qputenv("PATH", QByteArray("/nonexistent"));
    m_handOff->mailFiles({itemUrl(QStringLiteral("/a.txt"))});
    ASSERT_TRUE(waitUntil([&] { return m_alerts.count() > 0; }, 30000));
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Error"));
    EXPECT_EQ(m_alerts.last().message, QStringLiteral("Please setup an Email account at first."));
    EXPECT_EQ(m_alerts.last().buttons, QStringList {QStringLiteral("Cancel")});
}

TEST_F(HandOffApacheTest, OpenInShowsTheMenuFirstAndHandsOverTheWholeFile)
{
    const QByteArray notes = patternData(150000, 9);
    // lost.txt exists when the server starts and is deleted later, between the two halves of the
    // test.
    startReader({{QStringLiteral("Docs/notes.txt"), notes}, {QStringLiteral("Docs/lost.txt"), "x"}});
    QObject anchor;
    m_handOff->openIn(itemUrl(QStringLiteral("/Docs/notes.txt")), &anchor, QRect(1, 2, 3, 4));
    ASSERT_TRUE(waitUntil([&] { return m_sheets.shown() == 1; }));
    EXPECT_EQ(
        m_sheets.sheet().buttonTitles, (QStringList {QStringLiteral("Viewer"), QStringLiteral("Editor")}));
    EXPECT_EQ(m_sheets.sheet().cancelButtonTitle, QStringLiteral("Cancel"));
    EXPECT_EQ(m_sheets.sheet().anchor, &anchor);
    EXPECT_EQ(m_sheets.sheet().rect, QRect(1, 2, 3, 4));
    // Nothing is downloaded before a program is chosen.
    EXPECT_TRUE(m_handOff->needDownload());
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/Docs/notes.txt"))));

    // Index 1 is the second title, "Editor", which must lead to editor.desktop and not to the
    // first program.
    ASSERT_TRUE(m_sheets.choose(1));
    ASSERT_TRUE(waitUntil([&] { return !m_apps.launched.isEmpty(); }, 30000));
    EXPECT_EQ(m_apps.launched.first().id, QStringLiteral("editor.desktop"));
    EXPECT_EQ(m_apps.launched.first().contents, notes);
    // The program gets a copy from the hand-off folder, not the cached file's own path.
    EXPECT_TRUE(m_apps.launched.first().path.startsWith(HandOffFolder::root()));
    EXPECT_TRUE(m_progress.events.contains(QStringLiteral("update:Opening notes.txt 100.0% ...")))
        << m_progress.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(m_handOff->needDownload());

    // A file that is gone by the time it is chosen opens nothing and is not kept.
    ASSERT_TRUE(QFile::remove(m_reader.pathOf(QStringLiteral("Docs/lost.txt"))));
    m_handOff->openIn(itemUrl(QStringLiteral("/Docs/lost.txt")), &anchor, {});
    // The recorder counts menus over the whole test, so the second one is number 2.
    ASSERT_TRUE(waitUntil([&] { return m_sheets.shown() == 2; }));
    ASSERT_TRUE(m_sheets.choose(0));
    ASSERT_TRUE(waitIdle());
    // Still the one launch from the first half.
    EXPECT_EQ(m_apps.launched.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/Docs/lost.txt"))));
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HandOffApacheTest, OpenInClosedWithoutAChoiceDownloadsNothing)
{
    startReader({{QStringLiteral("notes.txt"), "text"}, {QStringLiteral("song.xyz"), "?"}});
    m_handOff->openIn(itemUrl(QStringLiteral("/notes.txt")), nullptr, {});
    ASSERT_TRUE(waitUntil([&] { return m_sheets.shown() == 1; }));
    // Compared with the count before the choice, so that one closed menu is seen to send exactly
    // one notification.
    const int before = m_editingFinished;
    ASSERT_TRUE(m_sheets.choose(m_sheets.sheet().cancelButtonIndex));
    EXPECT_EQ(m_editingFinished, before + 1);
    // Closing the menu also drops the owed download, so nothing is left to fetch later.
    EXPECT_FALSE(m_handOff->needDownload());
    EXPECT_TRUE(m_progress.events.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/notes.txt"))));

    // A type no program opens says so and shows no menu.
    m_handOff->openIn(itemUrl(QStringLiteral("/song.xyz")), nullptr, {});
    ASSERT_TRUE(waitUntil([&] { return m_alerts.count() == 1; }));
    EXPECT_EQ(
        messages(), QStringList {QStringLiteral("Error: There is no application to open this document.")});
    // The count from the first half has not moved, so this call opened no menu.
    EXPECT_EQ(m_sheets.shown(), 1);
}

TEST_F(HandOffApacheTest, OpenInOfALargeFileDownloadsBeforeTheMenu)
{
    // Sparse files: exactly the limit, and one byte more.
    ASSERT_TRUE(m_reader.addFile(QStringLiteral("edge.bin"), {}));
    ASSERT_TRUE(m_reader.addFile(QStringLiteral("large.bin"), {}));
    // The limit itself still counts as small: edge.bin gets its menu without any progress, while
    // one byte more makes large.bin download first. Resizing extends the files without writing
    // their content.
    ASSERT_TRUE(QFile::resize(m_reader.pathOf(QStringLiteral("edge.bin")), HandOff::largeFileSize));
    ASSERT_TRUE(QFile::resize(m_reader.pathOf(QStringLiteral("large.bin")), HandOff::largeFileSize + 1));
    startReader({});

    m_handOff->openIn(itemUrl(QStringLiteral("/edge.bin")), nullptr, {});
    ASSERT_TRUE(waitUntil([&] { return m_sheets.shown() == 1; }, 30000));
    EXPECT_TRUE(m_progress.events.isEmpty());
    // Closes the first menu without a download, so that the first progress event below belongs to
    // large.bin.
    ASSERT_TRUE(m_sheets.choose(m_sheets.sheet().cancelButtonIndex));

    m_handOff->openIn(itemUrl(QStringLiteral("/large.bin")), nullptr, {});
    ASSERT_TRUE(waitUntil([&] { return m_sheets.shown() == 2; }, 60000));
    EXPECT_EQ(m_progress.events.first(), QStringLiteral("show:Opening ..."));
    // The whole file is in the cache although nothing has been chosen yet.
    EXPECT_EQ(QFileInfo(cacheOf(QStringLiteral("/large.bin"))).size(), HandOff::largeFileSize + 1);
    // The menu now offers the cached copy: choosing hands it over at once.
    ASSERT_TRUE(m_sheets.choose(0));
    // Checked without a wait, because no download stands between the choice and the launch.
    ASSERT_EQ(m_apps.launched.size(), 1);
    EXPECT_EQ(QFileInfo(m_apps.launched.first().path).size(), HandOff::largeFileSize + 1);
}

TEST_F(HandOffApacheTest, HandOffFolderClearsOnlyOldHandOffs)
{
    startReader({});
    const QString source = localPath(QStringLiteral("source.txt"));
    ASSERT_TRUE(writeFile(source, "data"));
    // The same source is placed twice, and each call must return a path of its own, or ageing one
    // copy would age the other.
    const QString old = HandOffFolder::place(source);
    const QString recent = HandOffFolder::place(source);
    ASSERT_FALSE(old.isEmpty());
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_NE(old, recent);
    // Back-date the first hand-off's folder past the age limit.
    std::error_code error;
    // The age is read from the folder around the copy, so that folder's time is moved back 48
    // hours and the file's is left alone. The error_code overload reports failure instead of
    // throwing.
    std::filesystem::last_write_time(QFile::encodeName(QFileInfo(old).absolutePath()).toStdString(),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(48), error);
    ASSERT_FALSE(error) << error.message();

    // Placing a file is also what clears: the aged copy disappears during this call, while the
    // recent one and the new one remain.
    const QString next = HandOffFolder::place(source);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_EQ(readFile(next), QByteArray("data"));
    // Emptying the file cache leaves the hand-offs alone.
    Setting::sharedInstance()->clearCache();
    EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST_F(HandOffApacheTest, MailOfABodyOfUnknownLengthCountsWhatArrives)
{
    Setting::sharedInstance()->maxAttachmentSize = 100000;
    // The refused case comes first because the recorded programs are not cleared between rounds;
    // after a mailed round, the check that xdg-email has not run would fail.
    const struct
    {
        const char *label;
        qsizetype size;
        bool mailed;
    } cases[] = {
        {"past the limit", 200000, false},
        {"under the limit", 5000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray body = patternData(c.size, 5);
        // No length is announced: the body ends with the connection, and the listing gives its size.
        ScriptedServer server([body](const ScriptedServer::Request &request) {
            if (request.method != "PROPFIND")
                return ScriptedServer::Reply {ScriptedServer::response(200, body, {}, false)};
            // The listing repeats the requested path as its href, so one handler can answer for
            // whatever file is asked about.
            return ScriptedServer::Reply {ScriptedServer::response(207,
                "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
                    request.target + "</D:href><D:propstat><D:prop><D:getcontentlength>" +
                    QByteArray::number(body.size()) +
                    "</D:getcontentlength><D:resourcetype/></D:prop></D:propstat></D:response></"
                    "D:multistatus>")};
        });
        ASSERT_TRUE(server.isListening());
        useReader(server.baseUrl());
        // The first round leaves an alert behind, and the second expects none.
        m_alerts.clear();
        HandOff handOff;
        handOff.mailFiles({itemUrl(QStringLiteral("/stream.bin"))});
        ASSERT_TRUE(waitUntil([&] { return !handOff.isDownloading(); }, 60000));
        if (c.mailed) {
            const QStringList paths = attachments(m_programs.argumentsOf(QStringLiteral("xdg-email")));
            ASSERT_EQ(paths.size(), 1);
            // With no announced length, a body cut short could look complete, so the content is
            // compared and not just the file's presence.
            EXPECT_EQ(readFile(paths.first()), body);
            EXPECT_TRUE(m_alerts.alerts().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(messages(),
                QStringList {
                    QStringLiteral("Error: Failed to send attachment, the size is larger than 25 MB.")});
            EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/stream.bin"))));
            EXPECT_FALSE(m_programs.ran(QStringLiteral("xdg-email")));
        }
    }
}

TEST_F(HandOffApacheTest, CancelStopsTheDownloadAndWhatWouldHaveFollowed)
{
    // At 4096 bytes every 50 ms, 400000 bytes take 98 pieces, or nearly five seconds, which leaves
    // time to cancel.
    const QByteArray body = patternData(400000, 6);
    // A slow reader: the download is still running when the user cancels.
    ScriptedServer server([body](const ScriptedServer::Request &) {
        ScriptedServer::Reply reply {ScriptedServer::response(200, body)};
        reply.dripBytes = 4096;
        reply.dripIntervalMs = 50;
        return reply;
    });
    ASSERT_TRUE(server.isListening());
    useReader(server.baseUrl());
    HandOff handOff;
    handOff.mailFiles({itemUrl(QStringLiteral("/slow.bin"))});
    // The first event opens the progress; a second one shows that the work has moved on, so the
    // cancel falls into a running download.
    ASSERT_TRUE(waitUntil([&] { return m_progress.events.size() >= 2; }));
    m_progress.cancel();
    ASSERT_TRUE(waitUntil([&] { return !handOff.isDownloading(); }, 30000));
    EXPECT_FALSE(m_programs.ran(QStringLiteral("xdg-email")));
    EXPECT_FALSE(QFileInfo::exists(cacheOf(QStringLiteral("/slow.bin"))));
    // A cancel by the user is not reported as an error.
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_progress.events.last(), QStringLiteral("dismiss"));
}

TEST_F(HandOffApacheTest, TweetOfAReaderPhotoDownloadsItFirstAndAFailedOneEndsSilently)
{
    // A real PNG is needed because the composer is expected to receive one decoded image. The
    // inner block closes the buffer before the bytes are used.
    QByteArray png;
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    startReader({{QStringLiteral("DCIM/photo.png"), png}});
    RecordingNetwork network;
    const SocialNetwork::Scoped installed(&network);
    // On a phone the composer comes up over the navigation controller.
    Setting::sharedInstance()->deviceIsiPad = false;
    QObject navigation;
    // The function refers to the local navigation object, so the presenters are cleared at the end
    // of the test, before that object goes.
    SNSClient::defaultClient()->setPresenters({[&]() -> QObject * { return &navigation; }, nullptr});

    m_handOff->tweet(itemUrl(QStringLiteral("/DCIM/photo.png")));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m_progress.events.contains(QStringLiteral("update:Opening photo.png 100.0% ...")))
        << m_progress.events.join(QLatin1Char('\n')).toStdString();
    // Exactly one call, carrying the one photo.
    EXPECT_EQ(network.calls, QStringList {QStringLiteral("composer \"\" 1 images")});
    EXPECT_EQ(network.presentedFrom, &navigation);

    network.calls.clear();
    m_handOff->facebook(itemUrl(QStringLiteral("/DCIM/gone.png")));
    // The tweet already dismissed the progress once, so the second dismissal marks the end of this
    // failed download.
    ASSERT_TRUE(waitUntil([&] { return m_progress.events.count(QStringLiteral("dismiss")) == 2; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(network.calls.isEmpty()) << network.calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    SNSClient::defaultClient()->setPresenters({});
}
