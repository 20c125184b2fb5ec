#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// How the document viewer shows a file of a document type. Nothing a document holds runs: PDF is
// drawn by the PDF library, text is only text, a web page is shown without scripts or any request
// besides the page itself, and office files become a PDF first.
enum class DocumentRenderer { Pdf, Text, WebPage, ConvertedPdf, None };

namespace DocumentSource {

// The renderer for a file-type code of `Setting::detectFileType`.
DocumentRenderer rendererFor(int fileType);
// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is dropped), else Latin-1.
QString decodeText(const QByteArray &bytes);
// The Debian package whose converter reads an office file type.
QString converterPackage(int fileType);

} // namespace DocumentSource

// Turns an office document into a PDF with LibreOffice run headless, under a profile of its own and
// with a time limit. Blocking: run it on a worker.
class DocumentConverter
{
public:
    struct Result
    {
        QString pdfPath; // empty on failure
        QString error; // what the user is told on failure
    };

    static constexpr std::chrono::milliseconds defaultLimit {120000};

    // The converter found on PATH ("soffice", then "libreoffice"); empty when none is installed.
    static QString program();
    // Converts `file` into `outDir` (created when missing); the profile lives in `profileDir`.
    static Result convertToPdf(const QString &file, int fileType, const QString &outDir,
        const QString &profileDir, std::chrono::milliseconds limit = defaultLimit);
    // The message for a missing converter, naming what to install.
    static QString missingMessage(int fileType);
};
