/*
 * Decides how a document is shown and prepares its content. Each file type maps to a renderer;
 * text is decoded here, and office formats are converted to PDF by a LibreOffice process run
 * without a window. Conversion needs an installed program, so the same file type also picks the
 * package named in the message when none is found.
 */
#include "files/DocumentSource.h"

#include "Shared/Setting/Setting.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

namespace DocumentSource {

DocumentRenderer rendererFor(int fileType)
{
    switch (fileType) {
    case FileTypePDF:
        return DocumentRenderer::Pdf;
    case FileTypeText:
        return DocumentRenderer::Text;
    case FileTypeWebPage:
        return DocumentRenderer::WebPage;
    case FileTypeRichText:
    case FileTypeWord:
    case FileTypeExcel:
    case FileTypePowerPoint:
    case FileTypeKeynote:
    case FileTypePages:
    case FileTypeNumbers:
        return DocumentRenderer::ConvertedPdf;
    default:
        return DocumentRenderer::None;
    }
}

// Never fails: bytes that are not valid UTF-8 are read again as Latin-1, where every byte is a
// character. A lone E9 byte thus becomes "é".
QString decodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString converterPackage(int fileType)
{
    switch (fileType) {
    case FileTypeExcel:
    case FileTypeNumbers:
        return QStringLiteral("libreoffice-calc-nogui");
    case FileTypePowerPoint:
    case FileTypeKeynote:
        return QStringLiteral("libreoffice-impress-nogui");
    // Covers the Word, rich text and Pages types, and any type not named above.
    default:
        return QStringLiteral("libreoffice-writer-nogui");
    }
}

} // namespace DocumentSource

QString DocumentConverter::program()
{
    // The first name found on the search path wins; an empty result means that neither is
    // installed.
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString DocumentConverter::missingMessage(int fileType)
{
    return QStringLiteral("This document needs LibreOffice to be shown. Install the package %1.")
        .arg(DocumentSource::converterPackage(fileType));
}

// Blocks until the conversion ends. The result holds either the PDF's path or a message for the
// user. The limit applies to starting and to finishing separately, so the call can last about
// twice as long.
DocumentConverter::Result DocumentConverter::convertToPdf(const QString &file, int fileType,
    const QString &outDir, const QString &profileDir, std::chrono::milliseconds limit)
{
    const QString soffice = program();
    if (soffice.isEmpty())
        return {{}, missingMessage(fileType)};
    if (!QDir().mkpath(outDir) || !QDir().mkpath(profileDir))
        return {{}, QStringLiteral("The document could not be converted.")};

    QProcess process;
    // Error output is merged in, so the failure log below shows both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory of its own keeps this run apart from a LibreOffice the user has open,
    // which could otherwise take over the request or lock the profile.
    process.start(soffice,
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
            QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, file});
    if (!process.waitForStarted(int(limit.count())))
        return {{}, QStringLiteral("The document could not be converted.")};
    if (!process.waitForFinished(int(limit.count()))) {
        process.kill();
        // Gives the killed process up to five seconds to end before the QProcess goes out of
        // scope.
        process.waitForFinished(5000);
        qCWarning(lcFiles) << "Document conversion timed out:" << file;
        return {{}, QStringLiteral("The document took too long to convert.")};
    }
    // LibreOffice names its output after the input, replacing only the last suffix: "a.b.docx"
    // becomes "a.b.pdf".
    const QString pdf =
        outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
    // The file is checked as well as the exit code, because LibreOffice can exit with 0 without
    // having written anything.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(pdf).isFile()) {
        qCWarning(lcFiles) << "Document conversion failed:" << file << process.readAll().left(2000);
        return {{}, QStringLiteral("The document could not be converted.")};
    }
    return {pdf, {}};
}
