/*
 * Turns a WebDAV multistatus listing into FileItem objects while its bytes arrive. addData() feeds
 * the tokenizer, which reports back through startElement() and endElement(); the bits from
 * classify() tell these which element and parent they are handling. A response start appends an
 * item, its href and properties fill that newest item, and its end drops it if the name is
 * unusable. With a delegate, full batches of finished entries go to the main thread during
 * parsing. Chunks must come in order, and finish() ends the input.
 */
#include "Shared/HTTP/FileItemParser.h"

#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/Setting/Setting.h"
#include "Shared/Setting/Utilities.h"
#include "platform/MainThread.h"

#include <QStringDecoder>

namespace {

// The root path "/" becomes empty. Both sides of the comparison in nameEntry() are cut this way,
// so "/dav" and "/dav/" count as the same folder.
QString withoutFinalSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Shortens the view without copying, so the text behind it must outlive the result.
QStringView withoutFinalSlashes(QStringView path)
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
    // nameEntry() gives "." to the requested item itself, which is accepted for the first response
    // and refused for later ones.
    if (name == QLatin1String("."))
        return isRequestedItem;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Answers 1 to 12, or 0 for an unknown name, which parseLastModified() refuses.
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

// The decimal value of `count` ASCII digits at `from`; -1 when one is not a digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    // There is no bounds check here: the caller must already know that the text reaches from +
    // count.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QDateTime utcDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits can be well formed and still name no real moment, such as 30 February or hour 25;
    // these give a null date.
    if (!date.isValid() || !time.isValid())
        return {};
    // A UTC date needs no time-zone object: two per entry add up in a large folder.
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::unique_ptr<FileItemParser> FileItemParser::parse(
    const QByteArray &data, FileSystemClientDelegate *delegate, const QUrl &url)
{
    // Empty input answers null. A listing over a limit still answers a parser, so a caller has to
    // look at its error state too.
    if (data.isEmpty())
        return nullptr;
    auto parser = std::make_unique<FileItemParser>(delegate, url);
    parser->addData(data);
    parser->finish();
    return parser;
}

FileItemParser::FileItemParser(FileSystemClientDelegate *delegate, const QUrl &url)
    : m_tokenizer(this, KeepsText), m_delegate(delegate), m_url(url)
{
    m_entryLimit = NetworkLimits::listingEntryLimit();
    m_byteLimit = NetworkLimits::listingByteLimit();
    if (m_delegate) {
        m_delegateContext = m_delegate->batchContext();
        // A null pointer later on could mean "never had a context" or "context destroyed"; this
        // flag lets deliverBatch() tell them apart.
        m_hasContext = !m_delegateContext.isNull();
    }
    m_requestedPath = withoutFinalSlashes(m_url.path(QUrl::FullyDecoded));
}

void FileItemParser::addData(const QByteArray &chunk)
{
    if (hasError() || m_finished)
        return;
    // Counted before tokenizing, so the chunk that crosses the limit is refused whole. A listing
    // of exactly the limit passes.
    m_bytes += chunk.size();
    if (m_bytes > m_byteLimit) {
        refuse(QStringLiteral("the listing is larger than %1 bytes").arg(m_byteLimit));
        return;
    }
    m_tokenizer.addData(chunk);
}

void FileItemParser::finish()
{
    if (m_finished)
        return;
    // Makes a second finish() do nothing and addData() ignore later chunks.
    m_finished = true;
    m_tokenizer.finish();
}

void FileItemParser::refuse(const QString &reason)
{
    m_tokenizer.raiseError(reason);
}

quint16 FileItemParser::classify(QByteArrayView namespaceUri, QByteArrayView name)
{
    // The namespace URI is compared and not the prefix, so a server may choose any prefix. Unknown
    // elements get 0, which passes none of the bit tests.
    if (namespaceUri != "DAV:")
        return 0;
    static const struct
    {
        QByteArrayView name;
        quint16 kind;
    } known[] = {
        {"response", IsResponse},
        {"href", IsHref},
        {"prop", IsProp},
        {"multistatus", IsMultistatus},
        {"getcontentlength", IsLength},
        {"creationdate", IsCreated},
        {"getlastmodified", IsModified},
        {"collection", IsCollection},
    };
    for (const auto &entry : known) {
        if (name == entry.name)
            return entry.kind;
    }
    return 0;
}

quint16 FileItemParser::startElement(QByteArrayView namespaceUri, QByteArrayView localName)
{
    const quint16 kind = classify(namespaceUri, localName);
    if (kind & IsResponse) {
        // With a limit of 100, the 101st response is refused before an item is made for it.
        // Entries dropped by endResponse() still count.
        if (++m_responses > m_entryLimit) {
            refuse(QStringLiteral("the listing holds more than %1 entries").arg(m_entryLimit));
            return kind;
        }
        auto item = std::make_shared<FileItem>();
        m_items.append(item);
        // Must be read before m_foundFirstItem is set below. The first response goes into m_items
        // but not into m_segmentItems, so batches leave it out.
        m_currentIsFirst = !m_foundFirstItem;
        if (m_delegate && m_foundFirstItem)
            m_segmentItems.append(item);
        m_foundFirstItem = true;
    } else if ((kind & IsCollection) && !m_items.isEmpty()) {
        m_items.last()->isDirectory = true;
        m_items.last()->filetype = FileTypeFolder;
    }
    return kind;
}

void FileItemParser::endElement(quint16 element, quint16 parent, QStringView text)
{
    // An href names the entry when it sits directly under the response; one nested inside a
    // property is ignored.
    if ((parent & IsResponse) && (element & IsHref)) {
        if (!m_items.isEmpty())
            nameEntry(text.trimmed());
        return;
    }
    if (element & IsResponse) {
        // Runs before deliverBatch() so that an entry with an unusable name is gone before a batch
        // is taken. Batches leave at a response end, when the entry's properties have been read.
        endResponse();
        if (parent & IsMultistatus)
            deliverBatch();
        return;
    }
    if (!(parent & IsProp) || !(element & (IsLength | IsCreated | IsModified)) || m_items.isEmpty())
        return;

    // Property texts hold no escapes as a rule: those are read in place.
    QString decoded;
    QStringView value = text.trimmed();
    if (value.contains(QLatin1Char('%'))) {
        // value is a view into decoded, which is why decoded is declared outside this block. A
        // malformed escape leaves an empty text, and a date read from it is null.
        decoded = strictPercentDecode(text).value_or(QString()).trimmed();
        value = decoded;
    }
    FileItem &item = *m_items.last();
    if (element & IsLength)
        item.size = int64Value(value);
    else if (element & IsCreated)
        item.createdDate = parseCreationDate(value);
    else
        item.date = parseLastModified(value);
}

void FileItemParser::nameEntry(QStringView rawHref)
{
    FileItem &item = *m_items.last();
    // Cleared first, so each early return or refused name below leaves it empty and endResponse()
    // drops the entry.
    item.name.clear();

    // An absolute href names the same tree; only its path matters.
    QString absolutePath;
    QStringView rawPath = rawHref;
    if (rawHref.contains(QLatin1String("://"))) {
        absolutePath = QUrl::fromEncoded(rawHref.toUtf8()).path(QUrl::FullyEncoded);
        rawPath = absolutePath;
    }

    // Most hrefs hold no escapes: those are compared and cut in place, one string made per name.
    bool requested = false;
    if (rawPath.contains(QLatin1Char('%'))) {
        const std::optional<QString> decoded = strictPercentDecode(rawPath);
        if (!decoded)
            return;
        requested = withoutFinalSlashes(QStringView(*decoded)) == m_requestedPath;
    } else {
        requested = withoutFinalSlashes(rawPath) == m_requestedPath;
    }
    // If "/dav/books" was requested, the href "/dav/books/" keeps ".", while
    // "/dav/books/My%20Book.pdf" becomes "My Book.pdf".
    QString name = QStringLiteral(".");
    if (!requested) {
        // The last component is decoded on its own, so an escaped "/" inside it stays visible.
        const QStringView trimmed = withoutFinalSlashes(rawPath);
        // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and takes the whole text.
        // "a%2Fb" decodes to "a/b", which usableName() refuses.
        name =
            strictPercentDecode(trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1)).value_or(QString());
    }
    // A name that could leave its folder is never set, even on an entry a broken reply leaves open.
    if (usableName(name, m_currentIsFirst))
        item.name = name;
}

void FileItemParser::endResponse()
{
    if (m_items.isEmpty())
        return;
    // A copy and not a reference, because removeLast() destroys the list's element before the
    // comparison below.
    const FileItemPtr item = m_items.last();
    if (usableName(item->name, m_currentIsFirst))
        return;
    m_items.removeLast();
    ++m_droppedItems;
    // The first response is not in m_segmentItems, so its last element may be another entry;
    // comparing the pointers keeps that one.
    if (!m_segmentItems.isEmpty() && m_segmentItems.last() == item)
        m_segmentItems.removeLast();
}

void FileItemParser::deliverBatch()
{
    // A rest smaller than BatchSize stays in m_segmentItems; finish() does not send it.
    if (!m_delegate || m_segmentItems.size() < BatchSize)
        return;
    FileItemList batch = m_segmentItems;
    m_segmentItems.clear();
    // The lambda gets copies of the members and not the parser, so it does not depend on the
    // parser's lifetime.
    FileSystemClientDelegate *delegate = m_delegate;
    QPointer<const QObject> context = m_delegateContext;
    const bool hasContext = m_hasContext;
    runOnMain(
        [delegate, context, hasContext, batch = std::move(batch)] {
            // The delegate is a raw pointer. If it named a context object that has since been
            // destroyed, the batch is discarded; without a context it must itself outlive the
            // call.
            if (hasContext && context.isNull())
                return;
            delegate->fileSystemClientFoundNewItems(batch);
        },
        false);
}

// Answers nothing for a cut-off escape, a non-hex digit or bytes that are not UTF-8, instead of
// passing damaged text on.
std::optional<QString> FileItemParser::strictPercentDecode(QStringView text)
{
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    // Works on bytes because one character can span several escapes: "%C3%A9" is two bytes but the
    // single letter "é".
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must exist: in "a%4" the escape starts at 1 and index 3 is past the end.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexDigitValue(QLatin1Char(utf8[i + 1]));
        const int low = hexDigitValue(QLatin1Char(utf8[i + 2]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        // Skips the two digits, so decoded output is not read again: "%2541" becomes "%41" and not
        // "A".
        i += 2;
    }
    // Stateless makes a UTF-8 sequence cut off at the end an error instead of being held back for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to a QString, so hasError() is meaningful
    // only after this line.
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

// The exact length is tested first, which keeps the fixed positions below in range.
// "2024-03-09T08:05:00Z" is read; fractions of a second or a numeric offset give a null date.
QDateTime FileItemParser::parseCreationDate(QStringView text)
{
    // yyyy-MM-dd'T'HH:mm:ss'Z'
    if (text.size() != 20 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') ||
        text[10] != QLatin1Char('T') || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') ||
        text[19] != QLatin1Char('Z'))
        return {};
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    return utcDateTime(year, month, day, hour, minute, second);
}

QDateTime FileItemParser::parseLastModified(QStringView text)
{
    // EEE, d MMM yyyy HH:mm:ss z  (English names; the zone GMT or UTC)
    static const char *const days[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    // The length is 28 with a one-digit day and 29 with two; testing it first keeps the indexes
    // below in range.
    if (text.size() < 28 || text.size() > 29 || text[3] != QLatin1Char(',') || text[4] != QLatin1Char(' '))
        return {};
    bool knownDay = false;
    for (const char *day : days)
        knownDay = knownDay || text.left(3).compare(QLatin1String(day), Qt::CaseInsensitive) == 0;
    // The weekday has to be a known name but is not checked against the date.
    if (!knownDay)
        return {};
    // "Sat, 9 Mar 2024 08:05:00 GMT" has 28 characters, so the day has 1 digit and at is 6, the
    // space after it. The month then starts at 7, the year at 11 and the zone at 25. A two-digit
    // day shifts these by one.
    const qsizetype dayDigits = text.size() - 28 + 1;
    const int day = digits(text, 5, dayDigits);
    qsizetype at = 5 + dayDigits;
    if (day < 0 || text[at] != QLatin1Char(' ') || text[at + 4] != QLatin1Char(' ') ||
        text[at + 9] != QLatin1Char(' ') || text[at + 12] != QLatin1Char(':') ||
        text[at + 15] != QLatin1Char(':') || text[at + 18] != QLatin1Char(' '))
        return {};
    const int month = monthNumber(text.mid(at + 1, 3));
    const int year = digits(text, at + 5, 4);
    const int hour = digits(text, at + 10, 2);
    const int minute = digits(text, at + 13, 2);
    const int second = digits(text, at + 16, 2);
    const QStringView zone = text.mid(at + 19);
    // This catches texts that are not numbers or names; values out of range, such as minute 75,
    // are left to utcDateTime().
    if (month == 0 || year < 0 || hour < 0 || minute < 0 || second < 0 ||
        (zone.compare(QLatin1String("GMT"), Qt::CaseInsensitive) != 0 &&
            zone.compare(QLatin1String("UTC"), Qt::CaseInsensitive) != 0))
        return {};
    return utcDateTime(year, month, day, hour, minute, second);
}
