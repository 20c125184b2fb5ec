#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// A streaming XML reader made for listing replies, which can run to many megabytes: it reads the
// UTF-8 bytes in place, resolves each element's namespace and hands on only elements and the
// texts its handler keeps. It checks what a well-formed namespaced document needs (matched tags,
// declared prefixes, unique attributes, UTF-8 and XML characters, references, one root element)
// and refuses any DOCTYPE, so no entity is ever declared, let alone expanded. Data may be cut at
// any byte; a token left unfinished waits for the next piece and is never searched twice.
class MultistatusTokenizer
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // An element opens. The kind returned comes back at its end and says whether its text is kept.
        virtual quint16 startElement(QByteArrayView namespaceUri, QByteArrayView localName) = 0;
        // `text` is the element's text after its last child start tag, when its kind is one of the
        // kept kinds (empty otherwise); the document's root has parent kind 0.
        virtual void endElement(quint16 kind, quint16 parentKind, QStringView text) = 0;
    };

    MultistatusTokenizer(Handler *handler, quint16 keptKinds);

    void addData(const QByteArray &chunk);
    // No more data comes: anything unfinished is an error.
    void finish();
    // Stops reading with this reason (the first reason stays).
    void raiseError(const QString &reason);

    bool hasError() const { return m_hasError; }
    const QString &errorString() const { return m_errorString; }

private:
    static constexpr qsizetype Incomplete = -1;
    static constexpr qsizetype Failed = -2;

    void process(bool final);
    qsizetype fail(const QString &reason);
    qsizetype heldBackEnd(const char *d, qsizetype from, qsizetype n) const;
    void characters(const char *p, qsizetype size);
    void appendText(const char *p, qsizetype size, bool ascii);
    qsizetype markup(const char *d, qsizetype pos, qsizetype n);
    qsizetype startTag(const char *d, qsizetype pos, qsizetype n);
    qsizetype endTag(const char *d, qsizetype pos, qsizetype n);
    qsizetype processingInstruction(const char *d, qsizetype pos, qsizetype n);
    qsizetype bangMarkup(const char *d, qsizetype pos, qsizetype n);
    bool xmlDeclaration(QByteArrayView content);
    bool checkAttributeValue(QByteArrayView value, QByteArray *decoded);
    bool declare(QByteArrayView prefix, QByteArrayView uri);
    bool lookup(QByteArrayView prefix, QByteArrayView &uri) const;
    void closeElement();
    // Where the unfinished token at the start of the buffer ends; Incomplete while it does not.
    qsizetype resumeScan(const char *d, qsizetype n);

    Handler *m_handler;
    quint16 m_keptKinds;
    QByteArray m_buf;
    qint64 m_offset = 0; // of m_buf[0] in the document
    qint64 m_declarationOffset = -1; // where an XML declaration may stand; -1 until the BOM is known
    bool m_resuming = false;
    qsizetype m_scanned = 0; // bytes of the unfinished token already searched
    char m_scanQuote = 0;
    bool m_rootClosed = false;
    bool m_hasError = false;
    bool m_finished = false;
    QString m_errorString;
    QString m_text;

    struct Open
    {
        quint16 kind;
        qsizetype nameStart; // in m_names
        qsizetype bindings; // m_bindings.size() before its declarations
    };
    struct Binding
    {
        qsizetype prefixStart; // in m_arena, followed by the URI
        qsizetype prefixSize;
        qsizetype uriSize;
    };
    QVarLengthArray<Open, 32> m_open;
    QByteArray m_names;
    QVarLengthArray<Binding, 32> m_bindings;
    QByteArray m_arena;
};
