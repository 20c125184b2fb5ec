/*
 * Shows one document at a time in a stack of widgets above a toolbar. loadURL records the address
 * and file type and fetches a file that is not local on a background worker; showFile then picks
 * the PDF, text, web page or conversion path by type. The loaded signal follows once a document or
 * a message is up. m_url also identifies background work: a result for any other address is
 * dropped. Web pages go through a request interceptor and a page class, each of which holds the
 * one address allowed to load.
 */
#include "files/ui/document/RichTextView.h"

#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "files/CacheDownload.h"
#include "files/ShownFileDelete.h"
#include "files/ui/FileCommands.h"
#include "files/ui/cells/InfoBarView.h"
#include "platform/AppPaths.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WhiteBackground.h"

#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>

// Lets a web page load itself and nothing else: no script, image, style sheet, frame, form or link
// reaches a server or another file.
class DocumentRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void allow(const QUrl &url) { m_allowed = url; }
    int blocked() const { return m_blocked; }

    // Returning without block() lets a request through. Fragments are stripped before the
    // comparison, so page.html#part2 matches an allowed page.html. A clicked link is refused even
    // when it points back to the page itself, and so is any method other than GET.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().adjusted(QUrl::RemoveFragment) == m_allowed &&
            info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeLink &&
            info.requestMethod() == "GET")
            return;
        ++m_blocked;
        qCInfo(lcFilesScreens) << "Document request refused:" << info.requestMethod()
                               << info.requestUrl().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        info.block(true);
    }

    // DocumentPage calls this for navigations it turns down before they become requests, so both
    // kinds of refusal end up in one count.
    void refuse() { ++m_blocked; }

private:
    QUrl m_allowed;
    std::atomic<int> m_blocked {0};
};

namespace {

// A page that never leaves its document: links, refreshes and frames lead nowhere.
class DocumentPage : public QWebEnginePage
{
public:
    DocumentPage(QWebEngineProfile *profile, DocumentRequestGuard *guard, QObject *parent)
        : QWebEnginePage(profile, parent), m_guard(guard)
    { }

    void allow(const QUrl &url) { m_allowed = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // A frame is refused even for the allowed address, since only the main frame may load it.
        // Returning false drops the navigation, and the page already shown stays.
        if (isMainFrame && type != NavigationTypeLinkClicked &&
            url.adjusted(QUrl::RemoveFragment) == m_allowed)
            return true;
        m_guard->refuse();
        qCInfo(lcFilesScreens) << "Document navigation refused:"
                               << url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        return false;
    }

private:
    DocumentRequestGuard *m_guard;
    QUrl m_allowed;
};

} // namespace

RichTextView::RichTextView(QWidget *parent)
    : QWidget(parent),
      m_stack(new QStackedWidget(this)),
      m_message(new QLabel(m_stack)),
      m_footer(new Toolbar(this))
{
    setWhiteBackground(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(20);
    // The first widget added to a QStackedWidget becomes its current one, so the empty label is
    // showing until loadURL puts something else up.
    m_stack->addWidget(m_message);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack, 1);
    m_footer->setFixedHeight(Toolbar::Height);
    layout->addWidget(m_footer);
    buildToolbar();
}

// The page is a child of the web view and the profile a child of this widget. Deleting the view
// here fixes their order instead of leaving it to the child cleanup in the base destructor.
RichTextView::~RichTextView()
{
    // A page must go before the profile it was made with.
    delete m_webView;
    m_webView = nullptr;
}

void RichTextView::buildToolbar()
{
    // The returned share button is kept because share() later passes it to shareWith.
    m_shareButton = FileCommands::setShareCopyDeleteTools(
        m_footer, this, [this] { share(); }, [this] { copy(); }, [this] { trash(); });
}

// Call this before loadURL, which sets the title only when a controller is present. The QPointer
// turns null if the controller is destroyed first.
void RichTextView::setViewController(ViewController *controller)
{
    m_viewController = controller;
}

// Also returns the progress texts while a document is loading or converting; it is empty once a
// document widget is current.
QString RichTextView::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

// The count runs over the life of the guard and is not reset between documents. It is 0 until the
// first web page creates the guard.
int RichTextView::blockedRequests() const
{
    return m_guard ? m_guard->blocked() : 0;
}

void RichTextView::loadURL(const QUrl &url)
{
    // Set before any work starts, because the background callbacks compare their own address with
    // it.
    m_url = url;
    m_fileType = Setting::detectFileType(url.path());
    m_shown = DocumentRenderer::None;
    if (m_viewController) {
        auto *title = new InfoBarView;
        // Full decoding shows a%20b.txt as "a b.txt".
        title->setTitle(url.fileName(QUrl::FullyDecoded));
        title->addTarget(this, [this](InfoBarView *) { showFileInfo(); });
        m_viewController->setTitleView(title);
    }
    // A local file is handled within this call, so loaded may be emitted before loadURL returns.
    // Connect to the signal first.
    if (CacheDownload::isLocal(url)) {
        showFile(url.toLocalFile());
        return;
    }
    m_message->setText(localized("Loading..."));
    m_stack->setCurrentWidget(m_message);
    // The cache download sends the reader's credentials, accepts only a complete 2xx body and leaves
    // no partial copy behind.
    Background::run(
        this,
        [url] {
            // Nothing here sets the flag, so a download that has been overtaken by another loadURL
            // still runs to its end.
            std::atomic<bool> canceled {false};
            CacheDownload download(DownloadActionOpenIn, &canceled, [](const ProgressUpdate &) {});
            return download.run({url}) ? CacheDownload::localCopy(url) : QString();
        },
        [this, url](std::optional<QString> path) {
            // If A is requested and then B, a late result for A must not replace B on screen.
            if (url != m_url)
                return;
            // A missing result and an empty path both count as a failed download.
            if (path.value_or(QString()).isEmpty()) {
                showMessage(localized("The document could not be downloaded."));
                return;
            }
            showFile(*path);
        });
}

// The renderer follows m_fileType, which comes from the requested address and not from localPath.
// Callers must therefore make sure that the file still belongs to m_url.
void RichTextView::showFile(const QString &localPath)
{
    switch (DocumentSource::rendererFor(m_fileType)) {
    case DocumentRenderer::Pdf:
        showPdf(localPath);
        break;
    case DocumentRenderer::Text:
        showText(localPath);
        break;
    case DocumentRenderer::WebPage:
        showWebPage(localPath);
        break;
    case DocumentRenderer::ConvertedPdf:
        convert(localPath);
        break;
    case DocumentRenderer::None:
        showMessage(localized("This document cannot be shown."));
        break;
    }
}

// The common end of every failure. It emits loaded so that a listener is not left waiting, which
// is why the "Loading..." and "Converting..." texts are put on the label directly and not through
// here.
void RichTextView::showMessage(const QString &text)
{
    m_shown = DocumentRenderer::None;
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
    emit loaded();
}

void RichTextView::showPdf(const QString &path)
{
    // The PDF widgets are made for the first PDF and reused afterwards; load() replaces the
    // previous document.
    if (!m_pdf) {
        m_pdf = new QPdfDocument(this);
        m_pdfView = new QPdfView(m_stack);
        m_pdfView->setDocument(m_pdf);
        m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
        m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        m_stack->addWidget(m_pdfView);
    }
    if (m_pdf->load(path) != QPdfDocument::Error::None) {
        showMessage(localized("This document cannot be shown."));
        return;
    }
    m_stack->setCurrentWidget(m_pdfView);
    // Converted files arrive here as well, and m_fileType still describes the source. A
    // FileTypePDF reports Pdf, anything else reports ConvertedPdf.
    m_shown = m_fileType == FileTypePDF ? DocumentRenderer::Pdf : DocumentRenderer::ConvertedPdf;
    emit loaded();
}

void RichTextView::showText(const QString &path)
{
    // The whole file is read into memory and decoded in one go, on the calling thread.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(localized("This document cannot be shown."));
        return;
    }
    if (!m_textView) {
        m_textView = new QPlainTextEdit(m_stack);
        m_textView->setReadOnly(true);
        m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_stack->addWidget(m_textView);
    }
    m_textView->setPlainText(DocumentSource::decodeText(file.readAll()));
    m_stack->setCurrentWidget(m_textView);
    m_shown = DocumentRenderer::Text;
    emit loaded();
}

QWebEngineView *RichTextView::makeWebView()
{
    // A profile of its own, kept in memory only, so that a page shares no storage with anything.
    auto *profile = new QWebEngineProfile(this);
    // The profile owns the guard, so m_guard stays valid as long as the profile does.
    m_guard = new DocumentRequestGuard(profile);
    profile->setUrlRequestInterceptor(m_guard);
    auto *view = new QWebEngineView(m_stack);
    view->setPage(new DocumentPage(profile, m_guard, view));
    // settings() belongs to the current page, so the attributes must be set after setPage; set
    // earlier, they would go to the page being replaced.
    QWebEngineSettings *settings = view->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // The success flag is ignored, so a failed page load reports loaded too. The check against the
    // current widget keeps quiet a page that finishes after another document or message has taken
    // its place. m_webView is assigned only after this function returns, but the lambda reads it
    // when a load ends.
    connect(view, &QWebEngineView::loadFinished, this, [this](bool) {
        if (m_stack->currentWidget() == m_webView)
            emit loaded();
    });
    m_stack->addWidget(view);
    return view;
}

void RichTextView::showWebPage(const QString &path)
{
    if (!m_webView)
        m_webView = makeWebView();
    const QUrl page = QUrl::fromLocalFile(path);
    // Both the guard and the page must know the new address before load(). Otherwise they would
    // compare it with the previous document and refuse it.
    m_guard->allow(page);
    // The cast holds because makeWebView is the only place that sets this view's page, and it sets
    // a DocumentPage.
    static_cast<DocumentPage *>(m_webView->page())->allow(page);
    m_stack->setCurrentWidget(m_webView);
    // Set as soon as the load is requested; loaded comes later, from loadFinished.
    m_shown = DocumentRenderer::WebPage;
    m_webView->load(page);
}

void RichTextView::convert(const QString &path)
{
    if (DocumentConverter::program().isEmpty()) {
        showMessage(DocumentConverter::missingMessage(m_fileType));
        return;
    }
    m_message->setText(localized("Converting..."));
    m_stack->setCurrentWidget(m_message);
    // QTemporaryDir cannot be copied, so a shared pointer lets the completion lambda hold it. If
    // the result is dropped or failed, the last reference removes the folder with its contents.
    auto folder =
        std::make_shared<QTemporaryDir>(AppPaths::temporaryPath() + QStringLiteral("/document-XXXXXX"));
    if (!folder->isValid()) {
        showMessage(localized("The document could not be converted."));
        return;
    }
    const QUrl url = m_url;
    const int fileType = m_fileType;
    const QString out = folder->path();
    Background::run(
        this,
        [path, fileType, out] {
            return DocumentConverter::convertToPdf(
                path, fileType, out + QStringLiteral("/pdf"), out + QStringLiteral("/profile"));
        },
        [this, url, folder](std::optional<DocumentConverter::Result> result) {
            if (url != m_url)
                return;
            if (!result || result->pdfPath.isEmpty()) {
                // A result without a path carries its own error text; no result at all gets the
                // general message.
                showMessage(result ? result->error : localized("The document could not be converted."));
                return;
            }
            // The folder must outlive this callback, because the PDF shown lies inside it.
            // Assigning it deletes the folder of the previous conversion.
            m_converted = std::make_unique<QTemporaryDir>(std::move(*folder));
            showPdf(result->pdfPath);
        });
}

void RichTextView::showFileInfo()
{
    ViewController *from = m_viewController;
    if (!from)
        return;
    // A tablet gets a 320 by 420 popover at the title; other devices pass a default anchor.
    const PopoverAnchor anchor = Setting::sharedInstance()->deviceIsiPad
        ? PopoverAnchor::atTitle(from, QSize(320, 420))
        : PopoverAnchor();
    ScreenRouter::current()->showFileInfo(from, {}, m_url, anchor);
}

void RichTextView::share()
{
    // The address is copied now, so the menu entries act on the document that was open when the
    // menu appeared, even if loadURL runs before one is chosen.
    const QUrl item = m_url;
    ActionItemList entries;
    for (ShareEntry entry : {ShareEntry::OpenIn, ShareEntry::Email}) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this,
            [this, entry, item](QObject *) { shareWith(entry, {item}, m_shareButton); });
    }
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {}, entries, localized("Share to"));
}

void RichTextView::copy()
{
    FileCommands::copyToPhone({m_url});
}

void RichTextView::trash()
{
    // Nothing is deleted here: confirmDelete is handed over as the callback and does the work.
    FileCommands::askToDelete(m_footer, this, [this] { confirmDelete(); });
}

void RichTextView::confirmDelete()
{
    // A document that is still there stays on screen, and the user hears why.
    deleteShownFile(this, m_url, [this] { emit deleted(); });
}
