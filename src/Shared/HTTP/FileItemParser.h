#pragma once

#include "Shared/Setting/FileItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <memory>
#include <optional>

// Receives the entries of a folder listing in batches while the reply is parsed.
class FileSystemClientDelegate
{
public:
    virtual ~FileSystemClientDelegate() = default;

    // Called on the main thread with a new list holding the parser's own entries.
    virtual void fileSystemClientFoundNewItems(const FileItemList &items) { Q_UNUSED(items) }

    // Batches still queued for the main thread are dropped once this object is gone.
    // nullptr: the delegate outlives every batch by itself.
    virtual const QObject *batchContext() const { return nullptr; }
};

// Turns a WebDAV multistatus reply into FileItem entries, one per "response" element, in document
// order. Element names are matched by their ending as written (any prefix), so a reply that uses a
// default namespace only yields no entries. Entries whose name a listing cannot use ("", "..",
// "." other than the requested item, or holding "/" or NUL) are dropped.
class FileItemParser
{
public:
    static constexpr qsizetype BatchSize = 101;

    // Parses a whole reply. nullptr when there is no body.
    static std::unique_ptr<FileItemParser> parse(
        const QByteArray &data, FileSystemClientDelegate *delegate, const QUrl &url);

    // Incremental use: feed the reply as it arrives, then finish().
    FileItemParser(FileSystemClientDelegate *delegate, const QUrl &url);
    void addData(const QByteArray &chunk);
    // The reply has ended; a document that is not complete counts as malformed.
    void finish();

    const FileItemList &items() const { return m_items; }
    // Entries of the reply that were left out because their names cannot be used.
    qsizetype droppedItems() const { return m_droppedItems; }
    bool hasError() const { return m_hasError; }
    QString errorString() const { return m_errorString; }

    // Percent-decoding that refuses a "%" without two hex digits and bytes that are not UTF-8.
    static std::optional<QString> strictPercentDecode(QStringView text);
    // "2014-08-05T09:01:02Z" (UTC, nothing else); invalid otherwise.
    static QDateTime parseCreationDate(const QString &text);
    // "Tue, 5 Aug 2014 09:01:02 GMT" (English names); invalid otherwise.
    static QDateTime parseLastModified(const QString &text);

private:
    void readAvailable();
    // What an element's name ending makes of it, as bits.
    enum ElementKind : quint16 {
        StartsEntry = 1, // ":response"
        EndsResponse = 2, // "response"
        EndsHref = 4,
        EndsProp = 8,
        EndsMultistatus = 16,
        EndsLength = 32, // "getcontentlength"
        EndsCreated = 64, // "creationdate"
        EndsModified = 128, // "getlastmodified"
        MarksFolder = 256, // ":collection"
        KeepsText = EndsHref | EndsLength | EndsCreated | EndsModified,
    };
    static quint16 classify(QStringView name);
    void startElement(QStringView name);
    void endElement();
    void nameEntry(const QString &rawHref);
    void endResponse();
    void deliverBatch();

    QXmlStreamReader m_reader;
    FileSystemClientDelegate *m_delegate = nullptr;
    QPointer<const QObject> m_delegateContext;
    bool m_hasContext = false;
    QUrl m_url;
    QString m_requestedPath; // decoded, without a final "/"
    FileItemList m_items;
    FileItemList m_segmentItems;
    QString m_cache;
    QVarLengthArray<quint16, 16> m_nodeStack;
    bool m_foundFirstItem = false;
    bool m_currentIsFirst = false;
    qsizetype m_droppedItems = 0;
    bool m_hasError = false;
    bool m_finished = false;
    QString m_errorString;
};
