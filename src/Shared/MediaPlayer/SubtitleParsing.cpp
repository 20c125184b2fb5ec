// The decoding and the SRT and SSA/ASS parsers of the subtitle engine.

#include "Shared/MediaPlayer/SubtitleEngine.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Lines end at every line feed; a lone carriage return does not end one.
template<typename Fn>
void forEachCleanLine(QStringView text, Fn &&fn)
{
    qsizetype from = 0;
    // The equality lets the empty piece after a final line feed through: "a\n" yields "a" and then
    // "". Trimming also removes the carriage return of a "\r\n" ending.
    while (from <= text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        if (!fn(text.sliced(from, end - from).trimmed()))
            return;
        from = end + 1;
    }
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The leading decimal number of a text (after leading whitespace); 0 when there is none.
double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    std::string digits;
    // std::from_chars accepts a leading minus but no plus, so a plus is skipped and not copied.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            digits.push_back('-');
        ++i;
    }
    bool any = false;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i, any = true)
        digits.push_back(char(text[i].unicode()));
    if (i < text.size() && text[i] == u'.') {
        digits.push_back('.');
        for (++i; i < text.size() && isAsciiDigit(text[i]); ++i, any = true)
            digits.push_back(char(text[i].unicode()));
    }
    // A sign or a point without any digit is not a number. With digits, what follows them is
    // ignored: " 12.5x" gives 12.5.
    if (!any)
        return 0;
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// Splits `text` at `separator` into exactly `count` parts; false for any other number of parts.
bool splitExactly(QStringView text, QStringView separator, QStringView *parts, int count)
{
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        // The last part takes the whole rest, and the return below rejects it if it still holds a
        // separator: "1:2:3:4" with count 3 leaves "3:4" and fails. The parts may be partly filled
        // on failure.
        const qsizetype at = i + 1 < count ? text.indexOf(separator, from) : -1;
        if (i + 1 < count && at < 0)
            return false;
        const qsizetype end = at < 0 ? text.size() : at;
        parts[i] = text.sliced(from, end - from);
        from = end + separator.size();
    }
    return !parts[count - 1].contains(separator);
}

// Splits into hours, minutes and seconds, then the seconds at the fraction separator.
// "00:01:02,500" with unit 1000 gives 0 + 60 + 2 + 0.5 = 62.5. The fraction is a count of units,
// not decimal places, so ",5" adds 0.005.
double clockSeconds(QStringView text, QChar fractionSeparator, double fractionUnit)
{
    QStringView clock[3];
    QStringView seconds[2];
    if (!splitExactly(text, u":", clock, 3) ||
        !splitExactly(clock[2], QStringView(&fractionSeparator, 1), seconds, 2))
        return 0;
    const double value = leadingNumber(clock[0]) * 3600 + leadingNumber(clock[1]) * 60 +
        leadingNumber(seconds[0]) + leadingNumber(seconds[1]) / fractionUnit;
    // Absurd digit runs could give infinities, which would leave the cues without an order.
    return std::isfinite(value) ? value : 0;
}

// A decimal number with no other character whose value is `expected`.
bool isCueNumber(QStringView line, qint64 expected)
{
    // toLongLong alone would also take a sign or surrounding spaces. Leading zeros are fine: "007"
    // matches 7.
    if (line.isEmpty() || !std::all_of(line.begin(), line.end(), isAsciiDigit))
        return false;
    bool ok = false;
    const qint64 value = line.toLongLong(&ok);
    return ok && value == expected;
}

void emitCue(SubtitleList &list, const QString &buffer, double start, double end)
{
    list.append({SubtitleEngine::trimFormatInSubtitle(buffer), start, end - start});
}

} // namespace

double SubtitleEngine::secondsForSRTTime(QStringView text)
{
    return clockSeconds(text, u',', 1000);
}

double SubtitleEngine::secondsForSSATime(QStringView text)
{
    return clockSeconds(text, u'.', 100);
}

QString SubtitleEngine::trimFormatInSubtitle(QStringView text)
{
    qsizetype open = text.indexOf(u'{');
    if (open < 0)
        return text.toString();
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (open >= 0) {
        const qsizetype close = text.indexOf(u'}', open + 1);
        // Everything from the unclosed brace is kept by the append after the loop: "a{b}c{d"
        // becomes "ac{d".
        if (close < 0)
            break;
        result.append(text.sliced(from, open - from));
        from = close + 1;
        open = text.indexOf(u'{', from);
    }
    result.append(text.sliced(from));
    return result;
}

// A small state machine: a cue number, then a time line, then text until the next number. Blank
// lines do not end a cue. "1", "00:00:01,000 --> 00:00:02,500", "Hi", "2" emits "Hi" with start 1
// and duration 1.5 when the "2" is reached.
SubtitleList SubtitleEngine::parseSRT(QStringView text)
{
    SubtitleList list;
    qint64 number = 0;
    bool expectingTime = false;
    bool readingText = false;
    double start = 0;
    double end = 0;
    QString buffer;
    forEachCleanLine(text, [&](QStringView line) {
        // Only the successor of the last number opens a cue, beginning with 1; other numeric lines
        // inside a cue count as text. The limit check keeps number + 1 from overflowing.
        if (number < std::numeric_limits<qint64>::max() && isCueNumber(line, number + 1)) {
            // The previous cue is complete only now. One that gathered no text is not emitted.
            if (!buffer.isEmpty()) {
                emitCue(list, buffer, start, end);
                buffer.clear();
            }
            ++number;
            readingText = false;
            expectingTime = true;
        } else if (expectingTime) {
            QStringView times[2];
            // Anything but a time line after a number, even a blank line, ends the parsing. Cues
            // already emitted are kept, and the buffer is empty here because the number line
            // flushed it.
            if (!splitExactly(line, u"-->", times, 2))
                return false;
            expectingTime = false;
            start = secondsForSRTTime(times[0].trimmed());
            end = secondsForSRTTime(times[1].trimmed());
            readingText = true;
        } else if (readingText) {
            if (!line.isEmpty()) {
                if (!buffer.isEmpty())
                    buffer.append(u"\r\n");
                buffer.append(line);
            }
        } else {
            // Reached only before the first cue number, so leading lines are skipped.
            expectingTime = readingText = false;
        }
        return true;
    });
    // No number follows the last cue to flush it.
    if (!buffer.isEmpty())
        emitCue(list, buffer, start, end);
    return list;
}

SubtitleList SubtitleEngine::parseSSA(QStringView text)
{
    static constexpr QStringView dialogue = u"Dialogue: ";
    SubtitleList list;
    forEachCleanLine(text, [&](QStringView line) {
        if (!line.startsWith(dialogue))
            return true;
        // The positions of the first nine commas; the text follows the ninth.
        qsizetype commas[9];
        int found = 0;
        // Stopping at nine commas leaves those in the text alone: "Dialogue:
        // 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hi, you" gives start 1, duration 2.5 and text
        // "Hi, you".
        for (qsizetype at = line.indexOf(u','); at >= 0 && found < 9; at = line.indexOf(u',', at + 1))
            commas[found++] = at;
        // Eight commas are enough for the times; such a line becomes a cue with empty text.
        if (found < 8)
            return true;
        Subtitle cue;
        cue.start = secondsForSSATime(line.sliced(commas[0] + 1, commas[1] - commas[0] - 1));
        cue.duration = secondsForSSATime(line.sliced(commas[1] + 1, commas[2] - commas[1] - 1)) - cue.start;
        if (found == 9 && commas[8] + 1 < line.size()) {
            QStringView body = line.sliced(commas[8] + 1).trimmed();
            if (body.startsWith(u'{')) {
                const qsizetype close = body.indexOf(u'}');
                if (close >= 0)
                    body = body.sliced(close + 1);
            }
            cue.text = trimFormatInSubtitle(body);
            // The two characters backslash and N mark a line break in SSA; a lower-case "\n" is
            // left as it is.
            cue.text.replace(QLatin1String("\\N"), QLatin1String("\n"));
        }
        list.append(std::move(cue));
        return true;
    });
    return list;
}

std::optional<QString> SubtitleEngine::decodeSubtitleData(const QByteArray &data)
{
    // Positions past the end read as 0xFF, so short data cannot match the zero-byte patterns
    // below.
    const auto byte = [&](qsizetype i) { return i < data.size() ? uchar(data[i]) : uchar(0xFF); };
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype mark = 0;
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        mark = 3;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        encoding = QStringConverter::Utf16BE;
        mark = 2;
    } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
        encoding = QStringConverter::Utf16LE;
        mark = 2;
    } else if (byte(0) == 0 && byte(2) == 0 && byte(4) == 0) {
        // Without a mark, ASCII text shows its zero high bytes: "1\r\n" is 00 31 00 0D 00 0A in
        // big-endian order, and the zeros move to the odd positions in little-endian order.
        encoding = QStringConverter::Utf16BE;
    } else if (byte(1) == 0 && byte(3) == 0 && byte(5) == 0) {
        encoding = QStringConverter::Utf16LE;
    }
    // The mark is dropped here, so a second one would stay in the text as it is.
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // A single byte 0xFE matches the big-endian mark because the missing second byte reads as
    // 0xFF, so the mark can be longer than the data.
    const QByteArrayView body = QByteArrayView(data).sliced(std::min(mark, data.size()));
    const bool utf16 = encoding != QStringConverter::Utf8;
    // Qt's UTF-16 decoder accepts half a unit and lone surrogates; neither is text.
    if (utf16 && body.size() % 2 != 0)
        return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError() || (utf16 && !QStringView(text).isValidUtf16()))
        return std::nullopt;
    return text;
}

void SubtitleEngine::sortSubtitles(SubtitleList &list)
{
    // Stable, so cues with equal starts keep their file order, which decides the one findSubtitle
    // returns.
    std::stable_sort(
        list.begin(), list.end(), [](const Subtitle &a, const Subtitle &b) { return a.start < b.start; });
}

SubtitleList SubtitleEngine::parseSubtitleData(const QByteArray &data, const QString &fileName)
{
    if (data.size() < 10)
        return {};
    // Only the last suffix counts, in any case: "film.en.SRT" gives "srt".
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const bool srt = extension == QLatin1String("srt");
    if (!srt && extension != QLatin1String("ssa") && extension != QLatin1String("ass"))
        return {};
    const std::optional<QString> text = decodeSubtitleData(data);
    if (!text || text->isEmpty())
        return {};
    SubtitleList list = srt ? parseSRT(*text) : parseSSA(*text);
    sortSubtitles(list);
    return list;
}

std::optional<Subtitle> SubtitleEngine::findSubtitle(const SubtitleList &list, double time)
{
    // In a sorted list the earlier cue wins an overlap. With cues from 10 to 12 and from 12.1 on,
    // time 11.95 fits both and gives the first; 12.05 gives the second.
    for (const Subtitle &cue : list) {
        if (cue.start - 0.2 <= time && time <= cue.start + cue.duration)
            return cue;
    }
    return std::nullopt;
}
