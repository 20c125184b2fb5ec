#pragma once

#include "files/DocumentSource.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class BarButtonItem;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QStackedWidget;
class QTemporaryDir;
class QWebEngineView;
class Toolbar;
class ViewController;
class DocumentRequestGuard;

// The document viewer: the document above a toolbar for sharing, copying and deleting it. A reader
// file is downloaded into the cache first and the local copy is shown.
class RichTextView : public QWidget
{
    Q_OBJECT
public:
    explicit RichTextView(QWidget *parent = nullptr);
    ~RichTextView() override;

    void setViewController(ViewController *controller);

    void loadURL(const QUrl &url);
    void showFileInfo();
    void share();
    void copy();
    void trash();
    void confirmDelete();

    QUrl url() const { return m_url; }
    // What is on screen, for tests: the renderer used (None while loading or after a failure), the
    // message shown instead of a document, and the parts.
    DocumentRenderer shownRenderer() const { return m_shown; }
    QString message() const;
    QPdfDocument *pdfDocument() const { return m_pdf; }
    QPdfView *pdfView() const { return m_pdfView; }
    QPlainTextEdit *textView() const { return m_textView; }
    QWebEngineView *webView() const { return m_webView; }
    Toolbar *footer() const { return m_footer; }
    // Requests a web page made beyond itself, all refused.
    int blockedRequests() const;

signals:
    // The document is on screen, or its message is.
    void loaded();
    // The item was deleted: the screen closes.
    void deleted();

private:
    void buildToolbar();
    void showFile(const QString &localPath);
    void showPdf(const QString &path);
    void showText(const QString &path);
    void showWebPage(const QString &path);
    void convert(const QString &path);
    void showMessage(const QString &text);
    QWebEngineView *makeWebView();

    QUrl m_url;
    int m_fileType = 0;
    DocumentRenderer m_shown = DocumentRenderer::None;
    QPointer<ViewController> m_viewController;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QPdfDocument *m_pdf = nullptr;
    QPdfView *m_pdfView = nullptr;
    QPlainTextEdit *m_textView = nullptr;
    QWebEngineView *m_webView = nullptr;
    DocumentRequestGuard *m_guard = nullptr;
    Toolbar *m_footer = nullptr;
    BarButtonItem *m_shareButton = nullptr;
    std::unique_ptr<QTemporaryDir> m_converted;
};
