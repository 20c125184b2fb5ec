/*
 * Reads an XML reply that arrives in pieces and reports its elements to a handler, keeping only
 * what it cannot read yet. addData() appends to m_buf and process() consumes tokens from its
 * front; a token cut short stays there until more comes, and finish() decides whether the document
 * was complete. Start tags push an element, its name and its namespace bindings; text and CDATA
 * gather in the one m_text; closeElement() undoes the push and hands the text over. The first
 * error is kept and ends the reading.
 */
#include "Shared/HTTP/MultistatusTokenizer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// lookup() gives this for the prefix "xml" without a declaration, and declare() lets no other
// prefix be bound to it.
constexpr QByteArrayView xmlNamespace("http://www.w3.org/XML/1998/namespace");
// A reference longer than this ("&#x0000010FFFF;" is 15) is no reference.
constexpr qsizetype longestReference = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Name characters: ASCII as XML has them, any other character as long as it is UTF-8.
bool isNameStart(char c)
{
    // A plain char may be signed, which would make bytes from 0x80 up negative and fail the
    // comparisons. The colon counts as a name character here; startTag() splits the prefix off
    // later.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

// Returns n when the name reaches the end of the bytes, where it may be cut short; the tag readers
// then run out of input and return Incomplete.
qsizetype nameEnd(const char *d, qsizetype i, qsizetype n)
{
    while (i < n && isNameChar(d[i]))
        ++i;
    return i;
}

bool isXmlChar(char32_t c)
{
    // The gaps leave out most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and
    // 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence at p if it is one XML character; 0 when it is not, -1 when
// the n bytes there are the beginning of one.
int utf8Char(const char *p, qsizetype n)
{
    const auto c = static_cast<unsigned char>(p[0]);
    if (c < 0x80)
        return isXmlChar(c) ? 1 : 0;
    int size = 0;
    char32_t value = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could begin only overlong forms, and bytes above 0xF4 only values beyond
    // 0x10FFFF, so neither is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
        size = 2, value = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        size = 3, value = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        size = 4, value = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (int k = 1; k < size; ++k) {
        if (k >= n)
            return -1;
        const auto next = static_cast<unsigned char>(p[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // A value below `least` was written with more bytes than it needs, such as E0 80 80 for 0.
    // Surrogates, which fit in three bytes, are refused by isXmlChar().
    return value >= least && isXmlChar(value) ? size : 0;
}

// Whether all n bytes are UTF-8 holding XML characters only. Eight bytes at a time while they
// are printable ASCII, which nearly all of a listing is.
bool validChars(const char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            quint64 word;
            memcpy(&word, p + i, 8);
            // A byte from 0x80 up shows its high bit in the word itself. A byte below 0x20 borrows
            // in the subtraction and gets the high bit there: a tab, 0x09, becomes 0xE9. A borrow
            // can disturb the bytes above it, but by then the word has already failed the test. A
            // word that fails is not refused; its next character is checked singly and the fast
            // path is tried again.
            if (((word | (word - 0x2020202020202020ULL)) & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const int size = utf8Char(p + i, n - i);
        // A sequence cut short (-1) counts as invalid too, since callers pass ranges whose end is
        // already known.
        if (size <= 0)
            return false;
        i += size;
    }
    return true;
}

// The character a reference (its text between "&" and ";") stands for: the five predefined
// entities and character references; nothing else is declared.
bool decodeReference(QByteArrayView ref, char32_t &value)
{
    static const struct
    {
        QByteArrayView name;
        char value;
    } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto &entity : predefined) {
        if (ref == entity.name) {
            value = char32_t(entity.value);
            return true;
        }
    }
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    // Only a small "x" marks hexadecimal; in "#X41" the "X" is taken for a decimal digit and
    // refused.
    const bool hex = ref[1] == 'x';
    const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return false;
    value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        // "#x41" gives 4, then 4 * 16 + 1 = 65, the letter "A".
        value = value * (hex ? 16 : 10) + char32_t(digit);
        // Checked after each digit, so a long row of digits is refused before the value can
        // overflow its 32 bits.
        if (value > 0x10FFFF)
            return false;
    }
    // A reference cannot bring in a character that would be refused when written directly, such as
    // "&#0;".
    return isXmlChar(value);
}

void appendUtf8(QByteArray &to, char32_t c)
{
    const QString text = QString::fromUcs4(&c, 1);
    to.append(text.toUtf8());
}

// Where a terminator ("-->", "?>", "]]>") begins at or after `from`; -1 when it does not.
qsizetype findFrom(const char *d, qsizetype from, qsizetype n, QByteArrayView terminator)
{
    // Without this, n - from could be negative and turn into a huge size.
    if (from >= n)
        return -1;
    const void *at = memmem(d + from, size_t(n - from), terminator.data(), size_t(terminator.size()));
    return at ? static_cast<const char *>(at) - d : -1;
}

} // namespace

// The handler is kept as a plain pointer and must outlive the parsing. keptKinds is a bit mask:
// text is gathered for an element when the kind returned by startElement() shares a bit with it.
MultistatusTokenizer::MultistatusTokenizer(Handler *handler, quint16 keptKinds)
    : m_handler(handler), m_keptKinds(keptKinds)
{ }

void MultistatusTokenizer::addData(const QByteArray &chunk)
{
    if (m_hasError || m_finished || chunk.isEmpty())
        return;
    if (m_buf.isEmpty())
        m_buf = chunk; // shared, not copied
    else
        m_buf.append(chunk);
    process(false);
}

// Must be called after the last piece: text held back by heldBackEnd() is delivered only now.
// Whatever is still unread, or a root element not yet closed, means that the document was cut off;
// this also covers a reply with no bytes.
void MultistatusTokenizer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_hasError)
        return;
    process(true);
    if (!m_hasError && (!m_buf.isEmpty() || !m_rootClosed))
        fail(QStringLiteral("Premature end of document."));
}

void MultistatusTokenizer::raiseError(const QString &reason)
{
    // The first reason stays; later ones are mostly consequences of it.
    if (m_hasError)
        return;
    m_hasError = true;
    m_errorString = reason;
}

// Returns Failed so that the token readers can report an error and leave in one statement.
qsizetype MultistatusTokenizer::fail(const QString &reason)
{
    raiseError(reason);
    return Failed;
}

// Consumes as many tokens as m_buf holds. `final` says that no more bytes will come, so nothing is
// held back. The token readers and the handler get views into m_buf, which is therefore changed
// only after the loop.
void MultistatusTokenizer::process(bool final)
{
    const char *d = m_buf.constData();
    const qsizetype n = m_buf.size();
    qsizetype pos = 0;
    if (m_declarationOffset < 0) {
        // A byte order mark may come first, cut like anything else.
        static const char bom[] = "\xEF\xBB\xBF";
        const qsizetype have = std::min<qsizetype>(n, 3);
        // One or two bytes that could begin the mark are not enough to decide; a first byte such
        // as "<" rules it out at once.
        if (have < 3 && !final && memcmp(d, bom, size_t(have)) == 0)
            return;
        if (have == 3 && memcmp(d, bom, 3) == 0)
            pos = 3;
        // The one position where an XML declaration is accepted: 3 after a byte order mark,
        // otherwise 0. Being no longer negative, it also keeps this block from running again.
        m_declarationOffset = pos;
    }
    while (pos < n && !m_hasError) {
        if (d[pos] != '<') {
            const char *lt = static_cast<const char *>(memchr(d + pos, '<', size_t(n - pos)));
            // Text followed by "<" is complete and goes out whole. Without one the piece may end
            // in the middle of something, so a few bytes may have to wait.
            const qsizetype end = lt ? lt - d : (final ? n : heldBackEnd(d, pos, n));
            if (end > pos)
                characters(d + pos, end - pos);
            pos = end;
            if (!lt)
                break;
            continue;
        }
        // An unfinished token was moved to the front of the buffer, so it starts at 0. While it
        // grows, resumeScan() looks for its end in the new bytes, and markup() reads it again only
        // once that end is there; otherwise a long token in many small pieces would be read from
        // its start for each of them.
        const bool resumed = pos == 0 && m_resuming;
        if (resumed) {
            if (resumeScan(d, n) == Incomplete)
                break;
            m_resuming = false;
        }
        const qsizetype end = markup(d, pos, n);
        if (end == Failed)
            break;
        if (end == Incomplete) {
            // resumeScan() has seen the token's end, so more bytes would not complete it, and
            // waiting could go on until the document ends.
            if (resumed) {
                fail(QStringLiteral("malformed markup"));
                break;
            }
            m_resuming = true;
            // 0 means that the search has not begun; it starts below, once the token is at the
            // front of the buffer.
            m_scanned = 0;
            m_scanQuote = 0;
            break;
        }
        pos = end;
    }
    if (pos == n) {
        // An empty buffer lets addData() share the next piece instead of appending it.
        m_buf.clear();
    } else if (pos > 0) {
        m_buf.remove(0, pos);
    }
    // Counts the bytes dropped so far, so m_offset + pos is a position in the whole document.
    m_offset += pos;
    // The search for the unfinished token's end goes on from here when more comes.
    if (m_resuming && m_scanned == 0 && !m_hasError)
        resumeScan(m_buf.constData(), m_buf.size());
}

// Returns where the text that can be delivered now ends; this may be `from` itself, and then
// nothing is consumed.
qsizetype MultistatusTokenizer::heldBackEnd(const char *d, qsizetype from, qsizetype n) const
{
    // Held back for the next piece: a UTF-8 sequence or a reference cut short, and a final "]" or
    // "\r" whose meaning depends on what follows.
    qsizetype end = n;
    // Steps back over up to three continuation bytes to the first byte of the last sequence. For a
    // piece ending in E2 82 it is found at k = 2 and needs 3 bytes, so both wait.
    for (qsizetype k = 1; k <= 3 && end - k >= from; ++k) {
        const auto c = static_cast<unsigned char>(d[end - k]);
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (size > k)
            end -= k;
        break;
    }
    // An "&" with no ";" after it may still become a reference: "a&am" delivers "a". Beyond
    // longestReference bytes it can no longer be one and is left for characters() to refuse.
    for (qsizetype k = end - 1; k >= from && k >= end - longestReference; --k) {
        if (d[k] == ';')
            break;
        if (d[k] == '&') {
            end = k;
            break;
        }
    }
    // Two are enough: "]]" could be completed to "]]>", and "\r" to "\r\n", which must give one
    // line end and not two.
    for (int held = 0; held < 2 && end > from && (d[end - 1] == ']' || d[end - 1] == '\r'); ++held)
        --end;
    return end;
}

void MultistatusTokenizer::appendText(const char *p, qsizetype size, bool ascii)
{
    if (size <= 0)
        return;
    // `ascii` may be true only when no byte is above 0x7F; read as Latin-1, a longer UTF-8
    // sequence would become several wrong characters.
    if (ascii)
        m_text.append(QLatin1String(p, size));
    else
        m_text.append(QString::fromUtf8(p, size));
}

void MultistatusTokenizer::characters(const char *p, qsizetype size)
{
    // Outside the root element only white space may stand, and it is dropped.
    if (m_open.isEmpty()) {
        for (qsizetype i = 0; i < size; ++i) {
            if (!isSpace(p[i])) {
                fail(m_rootClosed ? QStringLiteral("Extra content at end of document.")
                                  : QStringLiteral("Start tag expected."));
                return;
            }
        }
        return;
    }
    // Text that is not kept still goes through all the checks below, so a malformed reply fails
    // wherever the mistake is.
    const bool keep = m_open.last().kind & m_keptKinds;
    qsizetype run = 0; // start of the bytes not yet appended
    bool ascii = true;
    qsizetype i = 0;
    while (i < size) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '>') {
            ++i;
            continue;
        }
        if (c == '>') {
            // The bytes as written are compared, so "]]&gt;" is accepted: the ">" there comes from
            // a reference.
            if (i >= 2 && p[i - 1] == ']' && p[i - 2] == ']') {
                fail(QStringLiteral("Sequence ']]>' not allowed in content."));
                return;
            }
            ++i;
        } else if (c == '&') {
            const qsizetype limit = std::min(size, i + longestReference);
            qsizetype semicolon = i + 1;
            while (semicolon < limit && p[semicolon] != ';')
                ++semicolon;
            char32_t value = 0;
            if (semicolon >= limit || !decodeReference(QByteArrayView(p + i + 1, semicolon - i - 1), value)) {
                fail(QStringLiteral("an undeclared entity or an invalid reference in the listing"));
                return;
            }
            // The bytes before the reference go out first and the next run begins after the ";".
            // In "a&amp;b" that appends "a", then "&", and "b" at the end. A decoded "<" lands
            // directly in m_text and cannot open a tag.
            if (keep) {
                appendText(p + run, i - run, ascii);
                ascii = true;
                m_text.append(QString::fromUcs4(&value, 1));
            }
            i = semicolon + 1;
            run = i;
        } else if (c == '\r') {
            // Line ends read as "\n", whichever way the reply writes them.
            if (keep) {
                appendText(p + run, i - run, ascii);
                ascii = true;
                m_text.append(QLatin1Char('\n'));
            }
            ++i;
            if (i < size && p[i] == '\n')
                ++i;
            run = i;
        } else if (c == '\n' || c == '\t') {
            ++i;
        } else {
            const int length = utf8Char(p + i, size - i);
            // A sequence cut short is an error here: heldBackEnd() has kept back those that could
            // still be completed.
            if (length <= 0) {
                fail(QStringLiteral("Encountered incorrectly encoded content."));
                return;
            }
            ascii = false;
            i += length;
        }
    }
    if (keep)
        appendText(p + run, size - run, ascii);
}

// Reads the token at pos and returns the position after it, Incomplete or Failed. A reader that
// returns Incomplete must not have changed any state, because the same token is read again from
// its start.
qsizetype MultistatusTokenizer::markup(const char *d, qsizetype pos, qsizetype n)
{
    if (n - pos < 2)
        return Incomplete;
    switch (d[pos + 1]) {
    case '/':
        return endTag(d, pos, n);
    case '?':
        return processingInstruction(d, pos, n);
    case '!':
        return bangMarkup(d, pos, n);
    default:
        return startTag(d, pos, n);
    }
}

// Checks a value and, with `decoded`, appends it with its references resolved. Without a target
// the value is only checked.
bool MultistatusTokenizer::checkAttributeValue(QByteArrayView value, QByteArray *decoded)
{
    if (value.contains('<')) {
        fail(QStringLiteral("'<' in an attribute value"));
        return false;
    }
    if (!decoded && !value.contains('&'))
        return true;
    qsizetype i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c != '&') {
            // White space written directly becomes a blank; a character given by a reference, such
            // as "&#10;", is appended unchanged.
            if (decoded)
                decoded->append(isSpace(c) ? ' ' : c);
            ++i;
            continue;
        }
        const qsizetype semicolon = value.indexOf(';', i);
        char32_t character = 0;
        // The ";" found may belong to later text, so its distance is limited as well.
        if (semicolon < 0 || semicolon - i > longestReference ||
            !decodeReference(value.sliced(i + 1, semicolon - i - 1), character)) {
            fail(QStringLiteral("an undeclared entity or an invalid reference in the listing"));
            return false;
        }
        if (decoded)
            appendUtf8(*decoded, character);
        i = semicolon + 1;
    }
    return true;
}

// Sets uri to what the prefix is bound to and returns false for an undeclared one. The view points
// into m_arena and holds until that changes, so startTag() looks names up after its declarations
// are stored.
bool MultistatusTokenizer::lookup(QByteArrayView prefix, QByteArrayView &uri) const
{
    // Searched from the newest binding back, so an inner declaration hides an outer one of the
    // same prefix. An inner xmlns="" hides an outer default namespace this way, with an empty uri.
    for (qsizetype k = m_bindings.size() - 1; k >= 0; --k) {
        const Binding &binding = m_bindings[k];
        if (QByteArrayView(m_arena.constData() + binding.prefixStart, binding.prefixSize) == prefix) {
            uri = QByteArrayView(
                m_arena.constData() + binding.prefixStart + binding.prefixSize, binding.uriSize);
            return true;
        }
    }
    if (prefix == "xml") {
        uri = xmlNamespace;
        return true;
    }
    uri = {};
    return prefix.isEmpty(); // no default namespace: none
}

// First collects the whole tag without touching any member, since it may turn out to be
// incomplete; then checks it, binds its namespaces, pushes the element and tells the handler.
qsizetype MultistatusTokenizer::startTag(const char *d, qsizetype pos, qsizetype n)
{
    qsizetype i = pos + 1;
    if (!isNameStart(d[i]))
        return fail(QStringLiteral("invalid start tag"));
    i = nameEnd(d, i + 1, n);
    const QByteArrayView qualifiedName(d + pos + 1, i - pos - 1);

    struct Attribute
    {
        QByteArrayView name;
        QByteArrayView value;
    };
    QVarLengthArray<Attribute, 8> attributes;
    bool empty = false;
    for (;;) {
        const qsizetype spaceStart = i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return Incomplete;
        if (d[i] == '>') {
            ++i;
            break;
        }
        if (d[i] == '/') {
            if (i + 1 >= n)
                return Incomplete;
            if (d[i + 1] != '>')
                return fail(QStringLiteral("invalid start tag"));
            i += 2;
            empty = true;
            break;
        }
        // An attribute needs white space before it: a="1"b="2" is refused at the "b".
        if (i == spaceStart || !isNameStart(d[i]))
            return fail(QStringLiteral("invalid attribute"));
        const qsizetype nameStart = i;
        i = nameEnd(d, i + 1, n);
        const QByteArrayView name(d + nameStart, i - nameStart);
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return Incomplete;
        if (d[i] != '=')
            return fail(QStringLiteral("invalid attribute"));
        ++i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return Incomplete;
        const char quote = d[i];
        if (quote != '"' && quote != '\'')
            return fail(QStringLiteral("invalid attribute"));
        // Searching for the quote first lets a value contain ">" without ending the tag.
        const char *close = static_cast<const char *>(memchr(d + i + 1, quote, size_t(n - i - 1)));
        if (!close)
            return Incomplete;
        attributes.append({name, QByteArrayView(d + i + 1, close - (d + i + 1))});
        i = close - d + 1;
    }
    // Names were accepted with any byte from 0x80 up; here the whole tag is checked, before a name
    // reaches the handler.
    if (!validChars(d + pos, i - pos))
        return fail(QStringLiteral("Encountered incorrectly encoded content."));
    if (m_open.isEmpty() && m_rootClosed)
        return fail(QStringLiteral("Extra content at end of document."));

    // Declarations first: they hold for the element's own name and attributes, in any order.
    const qsizetype bindingsBefore = m_bindings.size();
    for (const Attribute &attribute : attributes) {
        if (attribute.name == "xmlns" || attribute.name.startsWith("xmlns:")) {
            // "xmlns" has 5 characters and declares the default namespace, kept under an empty
            // prefix; "xmlns:D" declares "D".
            if (!declare(attribute.name.size() == 5 ? QByteArrayView() : attribute.name.sliced(6),
                    attribute.value))
                return Failed;
        } else if (!checkAttributeValue(attribute.value, nullptr)) {
            return Failed;
        }
    }
    if (attributes.size() > 1) {
        bool repeated = false;
        // Up to 8 attributes need at most 28 comparisons. For more, sorting puts equal names side
        // by side, so a tag with thousands of attributes does not cost the square of their number.
        if (attributes.size() <= 8) {
            for (qsizetype a = 0; a < attributes.size() && !repeated; ++a) {
                for (qsizetype b = a + 1; b < attributes.size() && !repeated; ++b)
                    repeated = attributes[a].name == attributes[b].name;
            }
        } else {
            std::vector<QByteArrayView> names;
            names.reserve(size_t(attributes.size()));
            for (const Attribute &attribute : attributes)
                names.push_back(attribute.name);
            std::sort(names.begin(), names.end());
            repeated = std::adjacent_find(names.begin(), names.end()) != names.end();
        }
        if (repeated)
            return fail(QStringLiteral("an attribute given twice"));
    }

    QByteArrayView prefix;
    QByteArrayView localName = qualifiedName;
    const qsizetype colon = qualifiedName.indexOf(':');
    if (colon >= 0) {
        prefix = qualifiedName.first(colon);
        localName = qualifiedName.sliced(colon + 1);
        // Refuses ":a", "a:" and "a:b:c".
        if (prefix.isEmpty() || localName.isEmpty() || localName.contains(':'))
            return fail(QStringLiteral("invalid qualified name"));
    }
    QByteArrayView namespaceUri;
    if (!lookup(prefix, namespaceUri))
        return fail(QStringLiteral("Namespace prefix %1 not declared").arg(QString::fromUtf8(prefix)));
    for (const Attribute &attribute : attributes) {
        const qsizetype attributeColon = attribute.name.indexOf(':');
        // An attribute without a prefix is in no namespace, so there is nothing to look up.
        // Attributes are checked but not passed to the handler.
        if (attributeColon < 0 || attribute.name.startsWith("xmlns:"))
            continue;
        const QByteArrayView attributePrefix = attribute.name.first(attributeColon);
        QByteArrayView ignored;
        if (attributePrefix.isEmpty() || attribute.name.size() == attributeColon + 1 ||
            attribute.name.sliced(attributeColon + 1).contains(':') || !lookup(attributePrefix, ignored))
            return fail(QStringLiteral("invalid or undeclared attribute prefix"));
    }

    m_open.append({0, m_names.size(), bindingsBefore});
    // m_names holds the written names of the open elements end to end: inside <a><bc> it is "abc",
    // with the starts 0 and 1.
    m_names.append(qualifiedName);
    // One buffer serves every element, so text standing before a child element is gone once the
    // child starts.
    m_text.resize(0); // keeps its capacity for the next text
    // Both views are valid only during the call. The element is already on the stack, with kind 0
    // until the handler returns the real one.
    const quint16 kind = m_handler->startElement(namespaceUri, localName);
    m_open.last().kind = kind;
    // <a/> is reported as a start and an end, with empty text.
    if (empty && !m_hasError)
        closeElement();
    return m_hasError ? Failed : i;
}

bool MultistatusTokenizer::declare(QByteArrayView prefix, QByteArrayView value)
{
    if (prefix.contains(':') || prefix == "xmlns") {
        fail(QStringLiteral("Illegal namespace declaration."));
        return false;
    }
    // Prefix and decoded uri are stored side by side in m_arena, and a binding keeps offsets, as
    // the array may move when it grows. With an empty arena, xmlns:D="DAV:" stores "DDAV:" and the
    // binding {0, 1, 4}.
    const qsizetype start = m_arena.size();
    m_arena.append(prefix);
    if (!checkAttributeValue(value, &m_arena))
        return false;
    const qsizetype uriSize = m_arena.size() - start - prefix.size();
    const QByteArrayView uri(m_arena.constData() + start + prefix.size(), uriSize);
    // A prefix cannot be undeclared, and "xml" stays what it is.
    if ((!prefix.isEmpty() && uriSize == 0) || ((prefix == "xml") != (uri == xmlNamespace))) {
        fail(QStringLiteral("Illegal namespace declaration."));
        return false;
    }
    m_bindings.append({start, prefix.size(), uriSize});
    return true;
}

void MultistatusTokenizer::closeElement()
{
    const Open top = m_open.last();
    m_open.removeLast();
    m_names.truncate(top.nameStart);
    // An element without declarations has no binding at top.bindings, so the index would be out of
    // range. Otherwise the arena is cut where the element's first prefix began, which ends the
    // scope of all its declarations.
    if (m_bindings.size() > top.bindings) {
        m_arena.truncate(m_bindings[top.bindings].prefixStart);
        m_bindings.resize(top.bindings);
    }
    const quint16 parent = m_open.isEmpty() ? 0 : m_open.last().kind;
    if (m_open.isEmpty())
        m_rootClosed = true;
    // The element is already off the stack; parent is 0 for the root. The text is a view into
    // m_text, which the next start tag empties, so a handler that needs it longer has to copy it.
    m_handler->endElement(top.kind, parent, (top.kind & m_keptKinds) ? QStringView(m_text) : QStringView());
}

qsizetype MultistatusTokenizer::endTag(const char *d, qsizetype pos, qsizetype n)
{
    const qsizetype start = pos + 2;
    if (start >= n)
        return Incomplete;
    if (!isNameStart(d[start]))
        return fail(QStringLiteral("invalid end tag"));
    const qsizetype end = nameEnd(d, start + 1, n);
    qsizetype i = end;
    while (i < n && isSpace(d[i]))
        ++i;
    if (i >= n)
        return Incomplete;
    if (d[i] != '>')
        return fail(QStringLiteral("invalid end tag"));
    if (m_open.isEmpty())
        return fail(QStringLiteral("an end tag without its start tag"));
    // The innermost open name reaches to the end of m_names. Names are compared as written, prefix
    // included, so no namespace lookup is needed.
    if (QByteArrayView(d + start, end - start) != QByteArrayView(m_names).sliced(m_open.last().nameStart))
        return fail(QStringLiteral("Opening and ending tag mismatch."));
    closeElement();
    return m_hasError ? Failed : i + 1;
}

qsizetype MultistatusTokenizer::processingInstruction(const char *d, qsizetype pos, qsizetype n)
{
    // The search begins after "<?", so the "?" of "<?>" does not count as part of the end.
    const qsizetype close = findFrom(d, pos + 2, n, "?>");
    if (close < 0)
        return Incomplete;
    const qsizetype targetStart = pos + 2;
    if (targetStart >= close || !isNameStart(d[targetStart]))
        return fail(QStringLiteral("invalid processing instruction"));
    const qsizetype targetEnd = nameEnd(d, targetStart + 1, close);
    if (targetEnd < close && !isSpace(d[targetEnd]))
        return fail(QStringLiteral("invalid processing instruction"));
    if (!validChars(d + pos, close - pos))
        return fail(QStringLiteral("Encountered incorrectly encoded content."));
    const QByteArrayView target(d + targetStart, targetEnd - targetStart);
    // The target is reserved in any mix of cases, but just "xml" in small letters is a
    // declaration. "xml-stylesheet" is another name and is skipped like other instructions.
    if (target.compare("xml", Qt::CaseInsensitive) == 0) {
        if (target != "xml" || m_offset + pos != m_declarationOffset)
            return fail(QStringLiteral("XML declaration not at start of document."));
        if (!xmlDeclaration(QByteArrayView(d + targetEnd, close - targetEnd)))
            return Failed;
    }
    return close + 2;
}

bool MultistatusTokenizer::xmlDeclaration(QByteArrayView content)
{
    // version="1.x" [encoding="UTF-8"] [standalone="yes|no"], in that order.
    static const QByteArrayView names[] = {"version", "encoding", "standalone"};
    auto refuse = [this](const QString &reason) {
        fail(reason);
        return false;
    };
    qsizetype i = 0;
    int next = 0;
    for (;;) {
        const qsizetype spaceStart = i;
        while (i < content.size() && isSpace(content[i]))
            ++i;
        if (i == content.size())
            break;
        qsizetype nameStop = i;
        while (nameStop < content.size() && content[nameStop] >= 'a' && content[nameStop] <= 'z')
            ++nameStop;
        const QByteArrayView name = content.sliced(i, nameStop - i);
        // The search starts at the first name still allowed, which rules out repeats and a wrong
        // order: after "standalone" next is 3, so a following "encoding" is not found.
        int which = next;
        while (which < 3 && names[which] != name)
            ++which;
        i = nameStop;
        while (i < content.size() && isSpace(content[i]))
            ++i;
        if (i == spaceStart || which == 3 || (which > 0 && next == 0) || i >= content.size() ||
            content[i] != '=')
            return refuse(QStringLiteral("invalid XML declaration"));
        ++i;
        while (i < content.size() && isSpace(content[i]))
            ++i;
        // 0 at the end of the content matches neither quote and is refused below.
        const char quote = i < content.size() ? content[i] : 0;
        const qsizetype close = quote == '"' || quote == '\'' ? content.indexOf(quote, i + 1) : -1;
        if (close < 0)
            return refuse(QStringLiteral("invalid XML declaration"));
        const QByteArrayView value = content.sliced(i + 1, close - i - 1);
        i = close + 1;
        next = which + 1;
        if (which == 0 && (!value.startsWith("1.") || value.size() < 3))
            return refuse(QStringLiteral("unsupported XML version"));
        // The bytes are read as UTF-8; a listing in another encoding would read wrongly.
        if (which == 1 && value.compare("UTF-8", Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("the listing is not in UTF-8"));
        if (which == 2 && value != "yes" && value != "no")
            return refuse(QStringLiteral("invalid XML declaration"));
    }
    // "<?xml?>" has no version and is refused.
    if (next == 0)
        return refuse(QStringLiteral("invalid XML declaration"));
    return true;
}

qsizetype MultistatusTokenizer::bangMarkup(const char *d, qsizetype pos, qsizetype n)
{
    // 1: the token begins so; 0: it does not; -1: too few bytes to tell.
    auto begins = [&](QByteArrayView word) {
        const qsizetype have = std::min(n - pos, word.size());
        if (memcmp(d + pos, word.data(), size_t(have)) != 0)
            return 0;
        return have == word.size() ? 1 : -1;
    };
    // "<!" gives -1 for all three words; "<!D" leaves only the DOCTYPE possible.
    const int doctype = begins("<!DOCTYPE");
    const int comment = begins("<!--");
    const int cdata = begins("<![CDATA[");
    if (doctype == 1) {
        // Entities are where a small reply becomes a huge one; a multistatus needs none.
        return fail(QStringLiteral("a listing with a DOCTYPE is refused"));
    }
    if (comment == 1) {
        const qsizetype close = findFrom(d, pos + 4, n, "-->");
        if (close < 0)
            return Incomplete;
        const QByteArrayView body(d + pos + 4, close - pos - 4);
        // The second test refuses "--->", where the body ends in "-" just before the terminator.
        if (body.contains("--") || body.endsWith('-'))
            return fail(QStringLiteral("'--' in a comment"));
        if (!validChars(body.data(), body.size()))
            return fail(QStringLiteral("Encountered incorrectly encoded content."));
        return close + 3;
    }
    if (cdata == 1) {
        if (m_open.isEmpty())
            return fail(QStringLiteral("CDATA outside the root element"));
        const qsizetype close = findFrom(d, pos + 9, n, "]]>");
        if (close < 0)
            return Incomplete;
        const char *body = d + pos + 9;
        const qsizetype size = close - pos - 9;
        if (!validChars(body, size))
            return fail(QStringLiteral("Encountered incorrectly encoded content."));
        // References are not decoded in CDATA: "&amp;" stays five characters. Line ends still
        // become "\n", as in characters().
        if (m_open.last().kind & m_keptKinds) {
            qsizetype run = 0;
            for (qsizetype k = 0; k < size; ++k) {
                if (body[k] != '\r')
                    continue;
                appendText(body + run, k - run, false);
                m_text.append(QLatin1Char('\n'));
                if (k + 1 < size && body[k + 1] == '\n')
                    ++k;
                run = k + 1;
            }
            appendText(body + run, size - run, false);
        }
        return close + 3;
    }
    // Reached when no word matched fully; one that still could must wait for more bytes.
    if (doctype < 0 || comment < 0 || cdata < 0)
        return Incomplete;
    return fail(QStringLiteral("invalid markup"));
}

// Looks for the end of the unfinished token at the front of the buffer and returns the position
// after it, or Incomplete. It only finds the end; whether the token is well formed is left to
// markup().
qsizetype MultistatusTokenizer::resumeScan(const char *d, qsizetype n)
{
    if (n < 2)
        return Incomplete;
    QByteArrayView terminator;
    qsizetype from = 0;
    if (d[1] == '?') {
        terminator = "?>", from = 2;
    } else if (d[1] == '!') {
        if (n >= 4 && memcmp(d, "<!--", 4) == 0)
            terminator = "-->", from = 4;
        else if (n >= 9 && memcmp(d, "<![CDATA[", 9) == 0)
            terminator = "]]>", from = 9;
        else
            return n < 9 ? Incomplete : n; // too short to tell, or for markup() to refuse
    } else {
        // A tag ends at the first ">" outside a quoted value.
        char quote = m_scanQuote;
        // Goes on where the last search stopped, with the quote that was open then. After <a b="x>
        // 8 bytes are searched and the quote is open; with y"> added, the quote closes at 9 and
        // the tag ends at 10, so 11 is returned.
        for (qsizetype i = std::max<qsizetype>(1, m_scanned); i < n; ++i) {
            const char c = d[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '>') {
                return i + 1;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
        }
        m_scanned = n;
        m_scanQuote = quote;
        return Incomplete;
    }
    // The terminator may have begun in the bytes searched last time.
    const qsizetype at = findFrom(d, std::max(from, m_scanned - terminator.size() + 1), n, terminator);
    if (at >= 0)
        return at + terminator.size();
    // After 20 bytes without "-->" the next search starts at 18, so two of the old bytes are
    // looked at again.
    m_scanned = n;
    return Incomplete;
}
