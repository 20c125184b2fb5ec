#pragma once

#include "Shared/HTTP/MultistatusTokenizer.h"
#include "Shared/Setting/FileItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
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
// order. Elements count by their namespace ("DAV:") and local name, whatever prefix names them.
// Entries whose name a listing cannot use ("", "..", "." other than the requested item, or holding
// "/" or NUL) are dropped. A hostile reply is refused: any DOCTYPE (no entity is ever expanded), more
// entries or more bytes than NetworkLimits allows for one listing.
class FileItemParser : private MultistatusTokenizer::Handler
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
    bool hasError() const { return m_tokenizer.hasError(); }
    QString errorString() const { return m_tokenizer.errorString(); }

    // Percent-decoding that refuses a "%" without two hex digits and bytes that are not UTF-8.
    static std::optional<QString> strictPercentDecode(QStringView text);
    // "2014-08-05T09:01:02Z" (UTC, nothing else); invalid otherwise.
    static QDateTime parseCreationDate(QStringView text);
    // "Tue, 5 Aug 2014 09:01:02 GMT" (English names); invalid otherwise.
    static QDateTime parseLastModified(QStringView text);

private:
    // What an element of the DAV: namespace is to the parser, as bits.
    enum ElementKind : quint16 {
        IsResponse = 1,
        IsHref = 2,
        IsProp = 4,
        IsMultistatus = 8,
        IsLength = 16, // "getcontentlength"
        IsCreated = 32, // "creationdate"
        IsModified = 64, // "getlastmodified"
        IsCollection = 128,
        KeepsText = IsHref | IsLength | IsCreated | IsModified,
    };
    void refuse(const QString &reason);
    static quint16 classify(QByteArrayView namespaceUri, QByteArrayView name);
    quint16 startElement(QByteArrayView namespaceUri, QByteArrayView localName) override;
    void endElement(quint16 element, quint16 parent, QStringView text) override;
    void nameEntry(QStringView rawHref);
    void endResponse();
    void deliverBatch();

    MultistatusTokenizer m_tokenizer;
    FileSystemClientDelegate *m_delegate = nullptr;
    QPointer<const QObject> m_delegateContext;
    bool m_hasContext = false;
    QUrl m_url;
    QString m_requestedPath; // decoded, without a final "/"
    FileItemList m_items;
    FileItemList m_segmentItems;
    bool m_foundFirstItem = false;
    bool m_currentIsFirst = false;
    qsizetype m_droppedItems = 0;
    bool m_finished = false;
    qint64 m_bytes = 0;
    qint64 m_responses = 0;
    qint64 m_entryLimit = 0;
    qint64 m_byteLimit = 0;
};
