/*
 * Exercises the document viewer screen from loading to deletion, with real PDF, text, web and
 * office files. Each test writes a file locally or serves it from an Apache, pushes a viewer
 * through open(), and then looks at which renderer was chosen and what it holds. Alerts, sheets,
 * mail and the router are recorded, so menus are answered in code and no real hand-over takes
 * place. open() returns only after the viewer reports that it has loaded, which it also does when
 * all it has to show is a message.
 */
#include "support/PushedScreenTest.h"
#include "support/RecordingRouter.h"
#include "support/RecordingServices.h"
#include "support/RecordingSheetPresenter.h"
#include "support/TestSupport.h"

#include "Shared/Setting/Setting.h"
#include "files/CacheDownload.h"
#include "files/DestinationChooser.h"
#include "files/DocumentSource.h"
#include "files/FileHandle.h"
#include "files/ui/cells/InfoBarView.h"
#include "files/ui/document/Phone_RichTextVC.h"
#include "files/ui/document/RichTextView.h"
#include "platform/Background.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/services/ShareTargets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

// The web engine's own code frees some objects through a base of another size, which the address
// sanitizer reports when it is linked into this test; the check stays on for every other test.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime calls this by name at start-up and reads the string as its defaults;
    // ASAN_OPTIONS in the environment still overrides them.
    return "new_delete_type_mismatch=0";
}

using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// A PDF of `pages` pages, each with one line of text.
bool writePdf(const QString &path, int pages)
{
    // QPdfWriter does not create missing folders.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QPdfWriter writer(path);
    QPainter painter(&writer);
    // The painter is inactive when the writer could not open its file.
    if (!painter.isActive())
        return false;
    for (int page = 0; page < pages; ++page) {
        // The writer starts on its first page, so a new one is asked for from the second on: three
        // pages take two calls.
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Page %1").arg(page + 1));
    }
    // Ending the painter finishes the document, which has to happen before a test opens it.
    return painter.end();
}

} // namespace

// The viewer pushed over a root screen in a shown window, with recorded alerts, menus and hand-overs.
class DocumentViewerTest : public PushedScreenTest
{
protected:
    static void SetUpTestSuite()
    {
        // The web engine refuses to start as root with its sandbox on; tests run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    void SetUp() override
    {
        PushedScreenTest::SetUp();
        // The settle time is static and outlives the test, so TearDown puts the default back.
        CacheDownload::setSettleTime(std::chrono::milliseconds(0));
        showRoot(QSize(768, 600));
    }
    void TearDown() override
    {
        // The window closes before the file handles are reset, while the fixture's base is still
        // set up.
        closeWindow();
        FileHandle::resetForTesting();
        CacheDownload::setSettleTime(CacheDownload::defaultSettleTime);
        PushedScreenTest::TearDown();
    }

    // Pushes a viewer on `url` and waits until its document or message is on screen.
    RichTextView &open(const QUrl &url, int waitMs = 20000)
    {
        // An earlier viewer is popped first so that one viewer at a time sits above the root.
        // Popping may destroy it, so a reference from an earlier open() is not to be used
        // afterwards.
        if (m_vc)
            m_nav->popToRootViewController(false);
        m_vc = new Phone_RichTextVC;
        m_vc->setUrl(url);
        m_nav->pushViewController(m_vc, false);
        // The spy is attached before load() because a document may finish inside that call. wait()
        // sees just signals that come later, hence the check for one already recorded.
        QSignalSpy loaded(m_vc->richTextView(), &RichTextView::loaded);
        m_vc->load();
        EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(waitMs)) << url.toDisplayString().toStdString();
        return *m_vc->richTextView();
    }
    QUrl docUrl(const QString &name) const { return QUrl::fromLocalFile(m_docs + QLatin1Char('/') + name); }

    // The web page's text as its DOM holds it now.
    static QString pageText(QWebEngineView *view)
    {
        QString text;
        bool done = false;
        // The page answers through a callback once the event loop runs, so the text is empty until
        // done is set.
        view->page()->toPlainText([&](const QString &result) {
            text = result;
            done = true;
        });
        waitUntil([&] { return done; });
        return text;
    }

    // Reads null once the controller is deleted, which open() relies on when it decides whether to
    // pop.
    QPointer<Phone_RichTextVC> m_vc;
};

// Valid UTF-8 is decoded as such and a leading byte order mark is dropped. One invalid sequence
// turns the whole text to Latin-1, where each byte is the character of the same number: E9 becomes
// é, and a lone C3 at the end becomes U+00C3.
TEST(DocumentSourceTest, TextIsUtf8WhenValidAndLatin1Otherwise)
{
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it and would swallow the b of bom.
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"caf\xc3\xa9", QStringLiteral("café")},
        {"\xef\xbb\xbf"
         "bom",
            QStringLiteral("bom")},
        {"caf\xe9 cr\xe8me", QStringLiteral("café crème")},
        // A cut-off UTF-8 sequence at the end is not UTF-8.
        {"ab\xc3", QStringLiteral("ab") + QChar(0xC3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentSource::decodeText(c.bytes), c.text) << c.bytes.toHex().constData();
}

// Page 0 is the first page and carries the text Page 1, so finding it shows that real content was
// parsed and not just a page count.
TEST_F(DocumentViewerTest, APdfIsDrawnByThePdfViewAndTheTitleOpensTheFileInformation)
{
    const QString path = m_docs + QStringLiteral("/Docs/report.pdf");
    ASSERT_TRUE(writePdf(path, 3));
    RichTextView &view = open(QUrl::fromLocalFile(path));
    EXPECT_EQ(view.shownRenderer(), DocumentRenderer::Pdf);
    ASSERT_NE(view.pdfDocument(), nullptr);
    EXPECT_EQ(view.pdfDocument()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(view.pdfDocument()->pageCount(), 3);
    EXPECT_TRUE(view.pdfDocument()->getAllText(0).text().contains(QStringLiteral("Page 1")));

    auto *title = qobject_cast<InfoBarView *>(m_vc->titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), QStringLiteral("report.pdf"));
    // Called directly in place of a click on the bar.
    title->tapped();
    ASSERT_TRUE(waitUntil([&] { return m_router->count(RecordingRouter::Screen::FileInfo) == 1; }));
    EXPECT_EQ(m_router->last(RecordingRouter::Screen::FileInfo).url, QUrl::fromLocalFile(path));
}

TEST_F(DocumentViewerTest, AReaderTextFileIsDownloadedFirstAndAFailedDownloadSaysSo)
{
    ApacheServer reader;
    // These bytes are Latin-1 and invalid as UTF-8, so the check on the shown text covers the
    // download and the decoding together.
    ASSERT_TRUE(reader.addFile(QStringLiteral("Docs/menu.txt"), "caf\xe9 cr\xe8me"));
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    useReader(reader.baseUrl());

    const QUrl url = itemUrl(QStringLiteral("/Docs/menu.txt"));
    RichTextView &view = open(url);
    EXPECT_EQ(view.shownRenderer(), DocumentRenderer::Text);
    ASSERT_NE(view.textView(), nullptr);
    EXPECT_EQ(view.textView()->toPlainText(), QStringLiteral("café crème"));
    EXPECT_TRUE(view.textView()->isReadOnly());
    EXPECT_FALSE(CacheDownload::localCopy(url).isEmpty()) << "shown from the cached copy";

    // The server has no such file, so the download fails. The viewer still reports loaded, with no
    // renderer and a message in place of the document.
    RichTextView &missing = open(itemUrl(QStringLiteral("/Docs/gone.txt")));
    EXPECT_EQ(missing.shownRenderer(), DocumentRenderer::None);
    EXPECT_EQ(missing.message(), QStringLiteral("The document could not be downloaded."));
}

// The script would change both the title and the paragraph. Checking both shows that the page was
// displayed with its own content and that the script had no effect.
TEST_F(DocumentViewerTest, AWebPageRunsNoScript)
{
    const QString path = m_docs + QStringLiteral("/Docs/page.html");
    ASSERT_TRUE(writeFile(path,
        "<html><head><title>Before</title></head><body><p id=w>static words</p>"
        "<script>document.title='Ran';document.getElementById('w').textContent='script ran';</script>"
        "</body></html>"));
    RichTextView &view = open(QUrl::fromLocalFile(path));
    EXPECT_EQ(view.shownRenderer(), DocumentRenderer::WebPage);
    ASSERT_NE(view.webView(), nullptr);
    EXPECT_EQ(view.webView()->title(), QStringLiteral("Before"));
    const QString text = pageText(view.webView());
    EXPECT_TRUE(text.contains(QStringLiteral("static words"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("script ran")));
}

TEST_F(DocumentViewerTest, AWebPageFromTheReaderReachesNothingOnTheReader)
{
    ApacheServer reader;
    ASSERT_TRUE(reader.addFile(QStringLiteral("keep.txt"), "precious"));
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    // The page is shown from a local copy, so it must name the server by its full address.
    const QString victim = reader.baseUrl() + QStringLiteral("/keep.txt");
    const QByteArray page = "<html><head><title>Page</title>"
                            "<meta http-equiv=\"refresh\" content=\"0;url=" +
        victim.toUtf8() +
        "?go\">"
        "</head><body>words"
        "<img src=\"" +
        victim.toUtf8() +
        "?img\">"
        "<iframe src=\"" +
        victim.toUtf8() +
        "?frame\"></iframe>"
        "<script>var x = new XMLHttpRequest(); x.open('DELETE', '" +
        victim.toUtf8() + "'); x.send();</script></body></html>";
    // The page contains the server's address, so it is added after start(). Its refresh, image,
    // frame and DELETE request all aim at keep.txt.
    ASSERT_TRUE(reader.addFile(QStringLiteral("Docs/attack.html"), page));
    useReader(reader.baseUrl());

    RichTextView &view = open(itemUrl(QStringLiteral("/Docs/attack.html")));
    EXPECT_EQ(view.shownRenderer(), DocumentRenderer::WebPage);
    // The frame and the refresh are refused (a remote image is not even asked for from a local page).
    EXPECT_TRUE(waitUntil([&] { return view.blockedRequests() >= 2; }));
    // Gives a late request time to arrive before the file and the title are checked.
    QTest::qWait(500);
    EXPECT_TRUE(QFile::exists(reader.pathOf(QStringLiteral("keep.txt"))));
    EXPECT_EQ(view.webView()->title(), QStringLiteral("Page")) << "still the document itself";
}

TEST_F(DocumentViewerTest, AnOfficeFileIsShownAsAConvertedPdfOrNamesWhatToInstall)
{
    const QString path = m_docs + QStringLiteral("/Docs/letter.rtf");
    ASSERT_TRUE(writeFile(path, "{\\rtf1\\ansi Dear reader, converted words.\\par}"));

    // Without a converter on the path the user is told which package brings it.
    const QByteArray pathVariable = qgetenv("PATH");
    // The test's own folder holds no converter, so the lookup finds none. PATH is put back as soon
    // as open() returns, by when the viewer has already settled on its message.
    qputenv("PATH", m_dir.path().toUtf8());
    RichTextView &without = open(QUrl::fromLocalFile(path));
    qputenv("PATH", pathVariable);
    EXPECT_EQ(without.shownRenderer(), DocumentRenderer::None);
    EXPECT_TRUE(without.message().contains(QStringLiteral("libreoffice-writer-nogui")))
        << without.message().toStdString();

    // The first half has run by now; what follows needs a real converter.
    if (DocumentConverter::program().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // Conversion starts an office program, so the wait is 150 s and not the usual 20 s.
    RichTextView &view = open(QUrl::fromLocalFile(path), 150000);
    ASSERT_EQ(view.shownRenderer(), DocumentRenderer::ConvertedPdf) << view.message().toStdString();
    ASSERT_GE(view.pdfDocument()->pageCount(), 1);
    EXPECT_TRUE(view.pdfDocument()->getAllText(0).text().contains(QStringLiteral("converted words")));
}

TEST_F(DocumentViewerTest, ToolbarSharesCopiesToLocalOnlyAndDeletes)
{
    RecordingChooser chooser;
    RecordingMail mail;
    QList<QVariant> refreshed;
    QObject observer;
    // Collects the object of each refresh notification, so the test can tell that a failed delete
    // sends none.
    NotificationCenter::defaultCenter()->addObserver(&observer, Notifications::RefreshContentOfDirectory,
        [&](const QVariant &object) { refreshed << object; });

    const QString path = m_docs + QStringLiteral("/Docs/notes.txt");
    ASSERT_TRUE(writeFile(path, "notes"));
    const QUrl url = QUrl::fromLocalFile(path);
    RichTextView &view = open(url);

    // A single text file offers two targets, and choosing Email passes on exactly this URL.
    view.share();
    ASSERT_EQ(m_sheets.shown(), 1);
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Share to"));
    EXPECT_EQ(
        m_sheets.sheet().buttonTitles, (QStringList {QStringLiteral("Open in"), QStringLiteral("Email")}));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Email")));
    EXPECT_EQ(mail.mailed, (QList<QList<QUrl>> {{url}}));

    view.copy();
    ASSERT_EQ(chooser.tasks.size(), 1);
    EXPECT_EQ(chooser.localOnly, true) << "a copy from the viewer offers no move";
    EXPECT_EQ(chooser.tasks.first()->items, QList<QUrl> {url});

    // A file that has gone already cannot be deleted: the user hears it and the screen stays.
    ASSERT_TRUE(QFile::remove(path));
    view.trash();
    EXPECT_EQ(m_sheets.sheet().title, QStringLiteral("Are you sure?"));
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return !m_alerts.alerts().isEmpty(); }));
    EXPECT_EQ(m_alerts.alerts().last().message, QStringLiteral("The file could not be deleted."));
    EXPECT_EQ(m_nav->topViewController(), m_vc.data());
    EXPECT_TRUE(refreshed.isEmpty());

    // A file that is there: removed, its folder refreshed and the screen popped.
    ASSERT_TRUE(writeFile(path, "notes"));
    view.trash();
    ASSERT_TRUE(m_sheets.choose(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return m_nav->topViewController() == m_root.data(); }));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(refreshed.size(), 1);
    // The notification carries the URL of the deleted file, not that of its folder.
    EXPECT_EQ(refreshed.first().toUrl(), url);
    // Still the one alert from the failed attempt: a delete that works raises none.
    EXPECT_EQ(m_alerts.alerts().size(), 1);
}
