#include "Shared/HTTP/FileItemParser.h"

#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "platform/MainThread.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString withoutFinalSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A name the listing can hand on: it must stay one path component of its folder.
bool usableName(const QString &name, bool isRequestedItem)
{
    if (name.isEmpty() || name == QLatin1String(".."))
        return false;
    if (name == QLatin1String("."))
        return isRequestedItem;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

int monthNumber(QStringView month)
{
    static const char *const names[] = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        if (month.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QDateTime utcDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

std::unique_ptr<FileItemParser> FileItemParser::parse(
    const QByteArray &data, FileSystemClientDelegate *delegate, const QUrl &url)
{
    if (data.isEmpty())
        return nullptr;
    auto parser = std::make_unique<FileItemParser>(delegate, url);
    parser->addData(data);
    parser->finish();
    return parser;
}

FileItemParser::FileItemParser(FileSystemClientDelegate *delegate, const QUrl &url)
    : m_delegate(delegate), m_url(url)
{
    // Names are matched as written, prefix included; an undeclared prefix is no reason to fail.
    m_reader.setNamespaceProcessing(false);
    if (m_delegate) {
        m_delegateContext = m_delegate->batchContext();
        m_hasContext = !m_delegateContext.isNull();
    }
    m_requestedPath = withoutFinalSlashes(m_url.path(QUrl::FullyDecoded));
}

void FileItemParser::addData(const QByteArray &chunk)
{
    if (m_hasError || m_finished)
        return;
    m_reader.addData(chunk);
    readAvailable();
}

void FileItemParser::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_hasError)
        return;
    readAvailable();
    if (!m_hasError && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        m_hasError = true;
        m_errorString = m_reader.errorString();
    } else if (!m_hasError && m_reader.tokenType() != QXmlStreamReader::EndDocument) {
        m_hasError = true;
        m_errorString = QStringLiteral("incomplete document");
    }
}

void FileItemParser::readAvailable()
{
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(m_reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            m_cache += m_reader.text();
            break;
        default:
            break;
        }
    }
    if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        m_hasError = true;
        m_errorString = m_reader.errorString();
    }
}

void FileItemParser::startElement(const QString &name)
{
    m_cache.clear();
    m_nodeStack.append(name);
    if (name.endsWith(QLatin1String(":response"))) {
        auto item = std::make_shared<FileItem>();
        m_items.append(item);
        m_currentIsFirst = !m_foundFirstItem;
        if (m_delegate && m_foundFirstItem)
            m_segmentItems.append(item);
        m_foundFirstItem = true;
    } else if (name.endsWith(QLatin1String(":collection")) && !m_items.isEmpty()) {
        m_items.last()->isDirectory = true;
        m_items.last()->filetype = FileTypeFolder;
    }
}

void FileItemParser::endElement()
{
    if (m_nodeStack.isEmpty())
        return;
    const QString element = m_nodeStack.takeLast();
    if (m_nodeStack.isEmpty())
        return;
    const QString &parent = m_nodeStack.last();

    if (parent.endsWith(QLatin1String("response")) && element.endsWith(QLatin1String("href"))) {
        if (!m_items.isEmpty())
            nameEntry(m_cache.trimmed());
        return;
    }
    if (element.endsWith(QLatin1String("response"))) {
        endResponse();
        if (parent.endsWith(QLatin1String("multistatus")))
            deliverBatch();
        return;
    }
    if (!parent.endsWith(QLatin1String("prop")) || m_items.isEmpty())
        return;

    const QString text = strictPercentDecode(m_cache).value_or(QString()).trimmed();
    FileItem &item = *m_items.last();
    if (element.endsWith(QLatin1String("getcontentlength")))
        item.size = int64Value(text);
    else if (element.endsWith(QLatin1String("creationdate")))
        item.createdDate = parseCreationDate(text);
    else if (element.endsWith(QLatin1String("getlastmodified")))
        item.date = parseLastModified(text);
}

void FileItemParser::nameEntry(const QString &rawHref)
{
    FileItem &item = *m_items.last();
    item.name.clear();

    // An absolute href names the same tree; only its path matters.
    QString rawPath = rawHref;
    if (rawHref.contains(QLatin1String("://")))
        rawPath = QUrl::fromEncoded(rawHref.toUtf8()).path(QUrl::FullyEncoded);

    const std::optional<QString> decoded = strictPercentDecode(rawPath);
    if (!decoded)
        return;
    if (withoutFinalSlashes(*decoded) == m_requestedPath) {
        item.name = QStringLiteral(".");
        return;
    }
    // The last component is decoded on its own, so an escaped "/" inside it stays visible.
    const QString trimmed = withoutFinalSlashes(rawPath);
    const QString last = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    item.name = strictPercentDecode(last).value_or(QString());
}

void FileItemParser::endResponse()
{
    if (m_items.isEmpty())
        return;
    const FileItemPtr item = m_items.last();
    if (usableName(item->name, m_currentIsFirst))
        return;
    m_items.removeLast();
    if (!m_segmentItems.isEmpty() && m_segmentItems.last() == item)
        m_segmentItems.removeLast();
}

void FileItemParser::deliverBatch()
{
    if (!m_delegate || m_segmentItems.size() < BatchSize)
        return;
    FileItemList batch = m_segmentItems;
    m_segmentItems.clear();
    FileSystemClientDelegate *delegate = m_delegate;
    QPointer<const QObject> context = m_delegateContext;
    const bool hasContext = m_hasContext;
    runOnMain(
        [delegate, context, hasContext, batch = std::move(batch)] {
            if (hasContext && context.isNull())
                return;
            delegate->fileSystemClientFoundNewItems(batch);
        },
        false);
}

std::optional<QString> FileItemParser::strictPercentDecode(QStringView text)
{
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexValue(QLatin1Char(utf8[i + 1]));
        const int low = hexValue(QLatin1Char(utf8[i + 2]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

QDateTime FileItemParser::parseCreationDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    return utcDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
        m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
}

QDateTime FileItemParser::parseLastModified(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) "
                       "(\\d{2}):(\\d{2}):(\\d{2}) (GMT|UTC)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const int month = monthNumber(m.capturedView(3));
    if (month == 0)
        return {};
    return utcDateTime(m.captured(4).toInt(), month, m.captured(2).toInt(), m.captured(5).toInt(),
        m.captured(6).toInt(), m.captured(7).toInt());
}
